/*
 * Picks and starts the notification settings program that fits the desktop. The desktop names
 * select a list of candidate commands, the resolver turns the first installed one into a path, and
 * the launcher starts it. Both helpers are passed in as functions; the default constructor
 * supplies the environment's desktop and the real process launcher. Only the desktop string is
 * fixed at construction: the program is looked up again for each question and each opening.
 */
#include "Platform/Desktop/DesktopNotificationSettingsOpener.h"

#include "Platform/DetachedProcessLauncher.h"

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <utility>

namespace velquin {

namespace {

std::string currentDesktopFromEnvironment()
{
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable may be unset, and a std::string must not be built from a null pointer.
    return desktop ? desktop : "";
}

} // namespace

DesktopNotificationSettingsOpener::DesktopNotificationSettingsOpener()
    : DesktopNotificationSettingsOpener(
          currentDesktopFromEnvironment(), &DetachedProcessLauncher::resolveExecutable,
          [](const std::vector<std::string> &command) { return DetachedProcessLauncher().launch(command).has_value(); })
{
}

DesktopNotificationSettingsOpener::DesktopNotificationSettingsOpener(std::string currentDesktop, Resolve resolve,
                                                                     Launch launch)
    : m_currentDesktop(std::move(currentDesktop)), m_resolve(std::move(resolve)), m_launch(std::move(launch))
{
}

std::vector<std::vector<std::string>>
DesktopNotificationSettingsOpener::candidateCommands(std::string_view currentDesktop)
{
    const QStringList desktops = QString::fromUtf8(currentDesktop.data(), static_cast<qsizetype>(currentDesktop.size()))
                                     .toUpper()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The first known name decides and later ones are not merged in. "ubuntu:GNOME" becomes UBUNTU
    // and GNOME; the first matches nothing, the second gives the GNOME command.
    for (const QString &desktop : desktops) {
        const QString name = desktop.trimmed();
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY"))
            return {{"gnome-control-center", "notifications"}};
        // Two program names for one desktop: the second is tried only when the first does not
        // resolve.
        if (name == QLatin1String("KDE"))
            return {{"systemsettings", "kcm_notifications"}, {"systemsettings5", "kcm_notifications"}};
        if (name == QLatin1String("XFCE"))
            return {{"xfce4-notifyd-config"}};
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON"))
            return {{"cinnamon-settings", "notifications"}};
        if (name == QLatin1String("MATE"))
            return {{"mate-notification-properties"}};
        if (name == QLatin1String("LXQT"))
            return {{"lxqt-config-notificationd"}};
    }
    return {};
}

std::optional<std::vector<std::string>> DesktopNotificationSettingsOpener::command() const
{
    for (std::vector<std::string> candidate : candidateCommands(m_currentDesktop)) {
        // Without a resolver no candidate counts as installed, so nothing is offered.
        const std::optional<std::string> program = m_resolve ? m_resolve(candidate.front()) : std::nullopt;
        if (!program)
            continue;
        // Only the program name is replaced by its path; the arguments after it, such as the page
        // to open, stay.
        candidate.front() = *program;
        return candidate;
    }
    return std::nullopt;
}

bool DesktopNotificationSettingsOpener::canOpenNotificationSettings() const { return command().has_value(); }

void DesktopNotificationSettingsOpener::openNotificationSettings()
{
    // The lookup may find nothing even if an earlier check did, and then nothing happens. The
    // launcher's result is dropped, so a failed start is not reported to the caller.
    if (const std::optional<std::vector<std::string>> found = command(); found && m_launch)
        (void)m_launch(*found);
}

} // namespace velquin
