#pragma once

#include <QPointer>

#include <functional>
#include <memory>

namespace velquin {

class LoginItemControlling;
class Settings;

// The login item as the setup wizard and the permissions page see it.
enum class LoginItemStatus {
    off,
    on,
    requiresApproval, // registered, waiting for the user's approval (never on this desktop)
    unavailable,      // no login item can be made here
};

// The onboarding model's view of the login item: its status read afresh, switching it, and
// showing where the user manages it.
class SetupLoginItemControlling {
public:
    virtual ~SetupLoginItemControlling() = default;
    virtual LoginItemStatus status() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void openLoginItemsSettings() = 0;
};

// The login item behind the launchAtLogin preference: switching goes through the settings, which
// save the preference and write or remove the autostart entry.
class SystemLoginItem final : public SetupLoginItemControlling {
public:
    // `loginItem` absent: unavailable. `openSettings` shows where autostart entries live.
    SystemLoginItem(Settings *settings, std::shared_ptr<LoginItemControlling> loginItem,
                    std::function<void()> openSettings);

    LoginItemStatus status() const override;
    void setEnabled(bool enabled) override;
    void openLoginItemsSettings() override;

private:
    QPointer<Settings> m_settings;
    std::shared_ptr<LoginItemControlling> m_loginItem;
    std::function<void()> m_openSettings;
};

} // namespace velquin
