/*
 * Reads the login item's state from the platform object but switches it through the settings, so
 * status() does not depend on the saved preference; each of the three collaborators may be absent.
 */
#include "VelquinApp/Onboarding/SetupLoginItem.h"

#include "Platform/Desktop/LoginItemControlling.h"
#include "VelquinApp/Settings/Settings.h"

namespace velquin {

SystemLoginItem::SystemLoginItem(Settings *settings, std::shared_ptr<LoginItemControlling> loginItem,
                                 std::function<void()> openSettings)
    : m_settings(settings), m_loginItem(std::move(loginItem)), m_openSettings(std::move(openSettings))
{
}

LoginItemStatus SystemLoginItem::status() const
{
    if (!m_loginItem)
        return LoginItemStatus::unavailable;
    return m_loginItem->isEnabled() ? LoginItemStatus::on : LoginItemStatus::off;
}

void SystemLoginItem::setEnabled(bool enabled)
{
    // The QPointer becomes null once the settings object is destroyed, and switching then does
    // nothing.
    if (m_settings)
        m_settings->setLaunchAtLogin(enabled);
}

void SystemLoginItem::openLoginItemsSettings()
{
    if (m_openSettings)
        m_openSettings();
}

} // namespace velquin
