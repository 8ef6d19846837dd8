#pragma once

#include "Platform/Desktop/NotificationSettingsOpening.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Starts the desktop's own notification settings program: GNOME's and KDE Plasma's settings on
// their notifications page, the notification settings programs of Xfce, Cinnamon, MATE and LXQt.
// The desktop is the one XDG_CURRENT_DESKTOP names, the program the first of its candidates found
// where programs are looked for; on any other desktop nothing is offered.
class DesktopNotificationSettingsOpener final : public NotificationSettingsOpening {
public:
    // A program's path, or none when it is not installed.
    using Resolve = std::function<std::optional<std::string>(const std::string &name)>;
    // Starts an argument vector as a detached child; false when it could not be started.
    using Launch = std::function<bool(const std::vector<std::string> &command)>;

    // Reads XDG_CURRENT_DESKTOP, looks programs up where DetachedProcessLauncher does and starts
    // them through it.
    DesktopNotificationSettingsOpener();
    DesktopNotificationSettingsOpener(std::string currentDesktop, Resolve resolve, Launch launch);

    bool canOpenNotificationSettings() const override;
    void openNotificationSettings() override;

    // The commands to try in order for XDG_CURRENT_DESKTOP (a ":"-separated list, any case);
    // empty for a desktop without a known settings program.
    static std::vector<std::vector<std::string>> candidateCommands(std::string_view currentDesktop);

    // The first candidate whose program is installed, its program as a path; none without one.
    std::optional<std::vector<std::string>> command() const;

private:
    std::string m_currentDesktop;
    Resolve m_resolve;
    Launch m_launch;
};

} // namespace velquin
