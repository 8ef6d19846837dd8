/*
 * Starts or queries a screen saver by trying command-line tools in order and then the session bus,
 * ending at the first way that works. activate() and probe() differ only in the tool arguments and
 * the bus method they hand to runChain(). That coroutine awaits each step, logs each failure, and
 * joins the failed ways into one closing sentence. openSettings() stands apart: it hands the first
 * settings program found to the launch callback.
 */
#include "Platform/Desktop/DesktopScreenSaverActivator.h"

#include "HerdrClient/Sessions/AsyncCommandRunning.h"
#include "HerdrClient/Sessions/CommandFailure.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "Platform/Desktop/DBusCall.h"
#include "Platform/DetachedProcessLauncher.h"

#include <QDBusMessage>
#include <QPointer>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <utility>

namespace velquin {

namespace {

const QString busService = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr const char *busAnswer = "the desktop's screen-saver service";
// The bus step, named as the person and the log read it.
constexpr const char *busWay = "org.freedesktop.ScreenSaver on the session bus";

// Without a line break find() gives npos, so substr() takes the whole text. The limit counts
// bytes: a line of 201 is cut to 200 plus the ellipsis.
std::string firstLine(const std::string &text)
{
    const std::size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    constexpr std::size_t longest = 200;
    if (line.size() > longest)
        line = line.substr(0, longest) + "…";
    return line;
}

std::string baseName(const std::string &path)
{
    // "/usr/bin/xdg-screensaver" becomes "xdg-screensaver"; a path without a slash comes back
    // whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a", "a or b", "a, b or c".
std::string listed(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            text += index + 1 == names.size() ? " or " : ", ";
        text += names[index];
    }
    return text;
}

void logToStandardError(const std::string &line) { std::cerr << ("velquin: " + line + '\n') << std::flush; }

} // namespace

DesktopScreenSaverActivator::Options DesktopScreenSaverActivator::Options::forProcess()
{
    Options options;
    // getenv() gives null when PATH is unset, and no string may be built from that. searchPath
    // then stays empty and findProgram() finds nothing.
    if (const char *path = std::getenv("PATH"))
        options.searchPath = path;
    options.runner = std::make_shared<ProcessCommandRunner>();
    options.bus = QDBusConnection::sessionBus();
    options.launchDetached = [](const std::vector<std::string> &command) {
        return DetachedProcessLauncher().launch(command).has_value();
    };
    return options;
}

DesktopScreenSaverActivator::DesktopScreenSaverActivator(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // One run at a time is all a caller asks for; a second thread keeps a probe from waiting on a start.
    m_pool.setMaxThreadCount(2);
}

// Running commands still use this object's pool, so destruction waits for them and can take as
// long as they do.
DesktopScreenSaverActivator::~DesktopScreenSaverActivator() { m_pool.waitForDone(); }

std::optional<std::string> DesktopScreenSaverActivator::findProgram(const std::string &name,
                                                                    const std::string &searchPath)
{
    std::size_t start = 0;
    // The <= also admits the empty rest after a trailing colon: for "/a:" the second round starts
    // at 3, the size, finds an empty folder and ends the loop.
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        // An empty entry would mean the current folder: never a place we run programs from.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + name;
            if (ExecutableLocator::isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Task<ScreenSaverActivation> DesktopScreenSaverActivator::activate()
{
    // The order is the preference: a tool that succeeds ends the chain before the next one is
    // looked up.
    std::vector<Step> steps{{"xdg-screensaver", {"activate"}}, {"xscreensaver-command", {"-activate"}}};
    Task<ScreenSaverActivation> chain = runChain(std::move(steps), QStringLiteral("SetActive"));
    ScreenSaverActivation result = co_await chain;
    co_return result;
}

Task<ScreenSaverActivation> DesktopScreenSaverActivator::probe()
{
    // These arguments only ask for the state, as GetActive does, so a probe does not blank the
    // screen. Success means that something answered, not that a saver is showing.
    std::vector<Step> steps{{"xdg-screensaver", {"status"}}, {"xscreensaver-command", {"-time"}}};
    Task<ScreenSaverActivation> chain = runChain(std::move(steps), QStringLiteral("GetActive"));
    ScreenSaverActivation result = co_await chain;
    co_return result;
}

Task<ScreenSaverActivation> DesktopScreenSaverActivator::runChain(std::vector<Step> steps, QString busMethod)
{
    // The activator may be destroyed while a step is awaited. What later steps need is therefore
    // copied out of m_options here, and self must be checked after each await before a member is
    // touched.
    const QPointer<DesktopScreenSaverActivator> self(this);
    const std::string searchPath = m_options.searchPath;
    const std::shared_ptr<CommandRunning> runner = m_options.runner;
    const std::optional<QDBusConnection> bus = m_options.bus;
    const std::chrono::milliseconds timeLimit = m_options.timeLimit;
    const std::function<void(const std::string &)> log = m_options.log ? m_options.log : logToStandardError;
    const bool starting = busMethod == QLatin1String("SetActive");

    // What was tried, for the one sentence the person reads; each way's own words go to the log.
    std::vector<std::string> tried;
    bool toolFound = false;
    for (Step &step : steps) {
        const std::optional<std::string> program = findProgram(step.program, searchPath);
        // Without a runner a tool counts as not found, so the closing advice speaks of installing
        // one.
        if (!program || !runner)
            continue;
        toolFound = true;
        std::optional<CommandOutput> output;
        std::string failure;
        try {
            Task<CommandOutput> running = runCommandAsync(&m_pool, runner, *program, step.arguments, timeLimit);
            CommandOutput finished = co_await running;
            output = std::move(finished);
        } catch (const CommandFailure &error) {
            // Only a CommandFailure counts as a failed try; another exception leaves the coroutine
            // and ends the chain.
            failure = error.description() + ".";
        }
        if (!self)
            co_return ScreenSaverActivation{ScreenSaverActivation::Outcome::failed, {}};
        if (output && output->isSuccess())
            co_return ScreenSaverActivation::success(step.program);
        // The command ran but reported failure. With status 1 and nothing on standard error the
        // log reads "xdg-screensaver could not reach the screen saver (exit status 1)."
        if (output) {
            const std::string detail = firstLine(output->errorMessage());
            failure = baseName(*program) + " could not reach the screen saver" +
                      (detail.empty() ? " (exit status " + std::to_string(output->status) + ")." : ": " + detail);
        }
        tried.push_back(baseName(*program));
        log(failure);
    }

    if (bus && bus->isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                           busService, busMethod);
        // SetActive takes a boolean, true to switch the saver on; GetActive takes no argument.
        if (busMethod == QLatin1String("SetActive"))
            call << true;
        Task<QDBusMessage> calling = callDBus(*bus, call, timeLimit);
        const QDBusMessage reply = co_await calling;
        if (!self)
            co_return ScreenSaverActivation{ScreenSaverActivation::Outcome::failed, {}};
        // A reply that is not an error is enough; the boolean it carries is not read.
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return ScreenSaverActivation::success(busAnswer);
        // A refusal has its own outcome, because advice to install or start something would not
        // help here.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            co_return ScreenSaverActivation{ScreenSaverActivation::Outcome::denied,
                                            "The desktop refused to let Velquin control the screen saver."};
        // Asked, even when no program provides the service (the bus says so): it was tried.
        tried.push_back(busWay);
        const std::string detail = firstLine(reply.errorMessage().toStdString());
        log(std::string(busWay) + " could not reach the screen saver" +
            (detail.empty() ? " (" + reply.errorName().toStdString() + ")." : ": " + detail));
    }

    // A tool that was found but failed suggests that no saver is running; none found suggests that
    // one must be installed.
    const std::string advice = toolFound ? "start xscreensaver (or your desktop's screen saver) and try again."
                                         : "install xscreensaver, or xdg-utils for your desktop's own.";
    // Reached only when no tool was run and the bus was not asked.
    if (tried.empty())
        co_return ScreenSaverActivation{ScreenSaverActivation::Outcome::failed, "No screen saver was found: " + advice};
    const std::string what = starting ? "start a screen saver with " : "reach a screen saver through ";
    co_return ScreenSaverActivation{ScreenSaverActivation::Outcome::failed,
                                    "Velquin could not " + what + listed(tried) + ": " + advice};
}

bool DesktopScreenSaverActivator::openSettings()
{
    // Calling an empty std::function would throw.
    if (!m_options.launchDetached)
        return false;
    // The first program found decides: if its launch fails, the second name is not tried.
    for (const char *name : {"xscreensaver-settings", "xscreensaver-demo"})
        if (const std::optional<std::string> program = findProgram(name, m_options.searchPath))
            return m_options.launchDetached({*program});
    return false;
}

} // namespace velquin
