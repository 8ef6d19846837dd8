#pragma once

#include <string_view>

namespace velquin {

// Brings up the desktop's own notification settings, where the desktop has a known program for
// them; otherwise does nothing.
class NotificationSettingsOpening {
public:
    // Where the setting lives on a desktop without a program to open, in place of the button.
    static constexpr std::string_view elsewhereSentence =
        "This desktop has no notification settings Velquin can open: your notification service's own "
        "configuration decides how banners show (for dunst, ~/.config/dunst/dunstrc), and \"Agent "
        "notifications\" in Velquin's settings turns them off.";

    virtual ~NotificationSettingsOpening() = default;
    // Whether this desktop has a settings program that openNotificationSettings() starts; without
    // one no button is offered.
    virtual bool canOpenNotificationSettings() const = 0;
    virtual void openNotificationSettings() = 0;
};

} // namespace velquin
