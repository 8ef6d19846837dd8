#pragma once

#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"

#include <QPointer>

#include <memory>

namespace velquin {

class ScreenSaverHotKeyRegistrar;
class ScreenSaverInstaller;
class SystemScreenSaverAutomation;

// The screen-saver section's model over the real services: a settings window's own installer (kept
// here, refreshed once now), and the application's screen-saver starter and shortcut registrar,
// which may go before it. Main thread only.
class ScreenSaverSectionAdapter final : public ScreenSaverSectionModel {
    Q_OBJECT
public:
    ScreenSaverSectionAdapter(std::unique_ptr<ScreenSaverInstaller> installer, SystemScreenSaverAutomation *automation,
                              ScreenSaverHotKeyRegistrar *registrar, QObject *parent = nullptr);
    ~ScreenSaverSectionAdapter() override;

    ScreenSaverInstaller &installer() const { return *m_installer; }

    ScreenSaverSectionState sectionState() const override;
    void windowShown(bool checkScreenSaver) override;
    void install() override;
    void reloadInstalledSaver() override;
    void openScreenSaverSettings() override;
    void startScreenSaver() override;
    void requestPermission() override;
    void openAutomationSettings() override;

private:
    std::unique_ptr<ScreenSaverInstaller> m_installer;
    QPointer<SystemScreenSaverAutomation> m_automation;
    QPointer<ScreenSaverHotKeyRegistrar> m_registrar;
};

} // namespace velquin
