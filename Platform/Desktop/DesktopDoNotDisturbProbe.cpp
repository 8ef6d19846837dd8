/*
 * Answers whether Do Not Disturb is on from a kept value, while a detached coroutine renews that
 * value. One read asks the notification service over D-Bus, then dunstctl, then gsettings, and
 * goes on only while the answer is unknown. The m_reading flag keeps reads from overlapping. The
 * programs run on the probe's own pool, and the read checks after each wait that the probe still
 * exists before it touches a member.
 */
#include "Platform/Desktop/DesktopDoNotDisturbProbe.h"

#include "Platform/Desktop/DBusCall.h"

#include "HerdrClient/Sessions/AsyncCommandRunning.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QStandardPaths>

#include <utility>

namespace velquin {
namespace {

Task<QDBusMessage> getInhibited(QDBusConnection connection)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Properties.Get takes the interface name first, then the property name.
    call << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("Inhibited");
    Task<QDBusMessage> answer =
        callDBus(std::move(connection), std::move(call), DesktopDoNotDisturbProbe::commandTimeLimit);
    co_return co_await answer;
}

std::string programOnPath(const char *name)
{
    // findExecutable gives an empty string for a program that is not found, which runProgram takes
    // as a step to skip.
    return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

} // namespace

DesktopDoNotDisturbProbe::Programs DesktopDoNotDisturbProbe::Programs::fromPath()
{
    return {programOnPath("dunstctl"), programOnPath("gsettings")};
}

DesktopDoNotDisturbProbe::DesktopDoNotDisturbProbe(QDBusConnection connection, std::shared_ptr<CommandRunning> runner,
                                                   Programs programs, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_runner(std::move(runner)), m_programs(std::move(programs))
{
    // A read asks one program at a time and reads do not overlap, so one thread is enough.
    m_pool.setMaxThreadCount(1);
}

DesktopDoNotDisturbProbe::~DesktopDoNotDisturbProbe()
{
    // A program still running ends within its time limit; the read that waits for it finds us gone.
    m_pool.waitForDone();
}

bool DesktopDoNotDisturbProbe::doNotDisturbEnabled() const
{
    // Answering must not wait; the next alert sees what this read finds.
    const_cast<DesktopDoNotDisturbProbe *>(this)->refresh();
    // False until a first read has finished, because m_enabled starts that way.
    return m_enabled;
}

void DesktopDoNotDisturbProbe::refresh()
{
    if (m_reading)
        return;
    // Set before the read starts: a read that finished without suspending would clear the flag
    // first, and setting it afterwards would block every later refresh.
    m_reading = true;
    detach(read(), "Reading Do Not Disturb");
}

std::optional<bool> DesktopDoNotDisturbProbe::dunstPaused(const std::string &output)
{
    const std::string answer = text::trimmedFully(output);
    if (answer == "true")
        return true;
    if (answer == "false")
        return false;
    // Unknown is kept apart from false, so that the read can go on to its next source.
    return std::nullopt;
}

std::optional<bool> DesktopDoNotDisturbProbe::gnomeBannersHidden(const std::string &output)
{
    // The setting has the opposite sense: "false\n" is trimmed to "false" and means Do Not Disturb
    // is on.
    const std::string answer = text::trimmedFully(output);
    if (answer == "false")
        return true;
    if (answer == "true")
        return false;
    return std::nullopt;
}

Task<std::optional<bool>> DesktopDoNotDisturbProbe::readInhibited()
{
    Task<QDBusMessage> calling = getInhibited(m_connection);
    const QDBusMessage reply = co_await calling;
    // The emptiness check must come before constFirst(), which needs an element.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // Get wraps the property in a D-Bus variant. An argument of another type casts to an empty
    // one, which then fails the Bool check and counts as unknown.
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    if (value.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value.toBool();
}

Task<std::optional<std::string>> DesktopDoNotDisturbProbe::runProgram(std::string executable,
                                                                      std::vector<std::string> arguments)
{
    if (executable.empty())
        co_return std::nullopt;
    // A failed start, an exception and an unsuccessful exit all become "no output", so the caller
    // has one case to handle.
    try {
        Task<CommandOutput> running =
            runCommandAsync(&m_pool, m_runner, std::move(executable), std::move(arguments), commandTimeLimit);
        // Nothing after this wait uses a member, so the coroutine may resume when the probe is
        // already gone.
        const CommandOutput output = co_await running;
        if (!output.isSuccess())
            co_return std::nullopt;
        co_return output.standardOutput;
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<> DesktopDoNotDisturbProbe::read()
{
    // The probe can be destroyed during any of the waits below; the pointer then turns null and
    // the read ends without touching the object.
    const QPointer<DesktopDoNotDisturbProbe> self(this);
    Task<std::optional<bool>> readingService = readInhibited();
    std::optional<bool> enabled = co_await readingService;
    if (!self)
        co_return;
    // Tests whether there is an answer, not whether it is true: a service that reports false
    // settles the read and no program is started.
    if (!enabled) {
        std::vector<std::string> arguments{"is-paused"};
        Task<std::optional<std::string>> askingDunst = runProgram(m_programs.dunstctl, std::move(arguments));
        const std::optional<std::string> output = co_await askingDunst;
        if (!self)
            co_return;
        if (output)
            enabled = dunstPaused(*output);
    }
    if (!enabled) {
        std::vector<std::string> arguments{"get", "org.gnome.desktop.notifications", "show-banners"};
        Task<std::optional<std::string>> askingGnome = runProgram(m_programs.gsettings, std::move(arguments));
        const std::optional<std::string> output = co_await askingGnome;
        if (!self)
            co_return;
        if (output)
            enabled = gnomeBannersHidden(*output);
    }
    // When no source could be read, an earlier true is replaced by false as well.
    m_enabled = enabled.value_or(false);
    // Cleared before the signal, so a slot that calls refresh() can start the next read.
    m_reading = false;
    emit readFinished();
}

} // namespace velquin
