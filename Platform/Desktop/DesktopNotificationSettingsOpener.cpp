#include "Platform/Desktop/DesktopNotificationSettingsOpener.h"

#include "Platform/DetachedProcessLauncher.h"

#include <QString>
#include <QStringList>

#include <cstdlib>

namespace velquin {

std::vector<std::vector<std::string>>
DesktopNotificationSettingsOpener::candidateCommands(std::string_view currentDesktop)
{
    const QStringList desktops = QString::fromUtf8(currentDesktop.data(), static_cast<qsizetype>(currentDesktop.size()))
                                     .toUpper()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        const QString name = desktop.trimmed();
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY"))
            return {{"gnome-control-center", "notifications"}};
        if (name == QLatin1String("KDE"))
            return {{"systemsettings", "kcm_notifications"}, {"systemsettings5", "kcm_notifications"}};
    }
    return {};
}

void DesktopNotificationSettingsOpener::openNotificationSettings()
{
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    for (std::vector<std::string> command : candidateCommands(desktop ? desktop : "")) {
        const std::optional<std::string> program = DetachedProcessLauncher::resolveExecutable(command.front());
        if (!program)
            continue;
        command.front() = *program;
        DetachedProcessLauncher launcher;
        (void)launcher.launch(command);
        return;
    }
}

} // namespace velquin
