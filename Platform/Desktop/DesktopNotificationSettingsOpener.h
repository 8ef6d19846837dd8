#pragma once

#include "Platform/Desktop/NotificationSettingsOpening.h"

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Starts the desktop's settings program on its notifications page, for GNOME and KDE Plasma;
// on any other desktop nothing happens.
class DesktopNotificationSettingsOpener final : public NotificationSettingsOpening {
public:
    void openNotificationSettings() override;

    // The commands to try in order for XDG_CURRENT_DESKTOP (a ":"-separated list, any case);
    // empty for a desktop without a known settings program.
    static std::vector<std::vector<std::string>> candidateCommands(std::string_view currentDesktop);
};

} // namespace velquin
