#pragma once

namespace velquin {

// Brings up the desktop's own notification settings, where the desktop has a known program for
// them; otherwise does nothing.
class NotificationSettingsOpening {
public:
    virtual ~NotificationSettingsOpening() = default;
    virtual void openNotificationSettings() = 0;
};

} // namespace velquin
