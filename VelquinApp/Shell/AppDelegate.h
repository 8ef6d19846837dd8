#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "Platform/Desktop/GlobalHotKeyGrabbing.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Shell/AppLaunchMode.h"
#include "VelquinApp/Shell/ResourceBundle.h"
#include "VelquinApp/Shell/UITestHooking.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class AgentNotificationController;
class AgentNotificationScheduling;
class ChimePlayback;
class ChimeSoundEngine;
class ClipboardWriting;
class DesktopReduceMotion;
class DoNotDisturbProbing;
class LoginItemControlling;
class MenuBarController;
class OnboardingModel;
class OnboardingWindowController;
class PiExtensionInstalling;
class QtScreenProvider;
class QtViewTimers;
class ScreenSaveSnapshotPublisher;
class ScreenSaveWindowController;
class ScreenSaverActivating;
class ScreenSaverHotKeyRegistrar;
class Settings;
class SystemScreenSaverAutomation;
class UpdateChecker;
class UserDefaultsStore;
class VadozWindowController;
class X11DesktopWindows;
class X11OutsideClickMonitor;

// The one owner of every application-wide object: builds them in a fixed order at start-up, wires
// their callbacks to one another and tears them down in a fixed order at shut-down. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // What start-up builds on; every empty field gets the production default.
    struct Dependencies {
        SocketPath::Environment environment = SocketPath::processEnvironment();
        // The preferences; by default Settings::storeForEnvironment(environment).
        std::shared_ptr<UserDefaultsStore> store;
        // By default the XDG autostart entry.
        std::shared_ptr<LoginItemControlling> loginItem;
        VadozViewModel::Options viewModel;
        // By default freedesktop notifications on the session bus.
        std::shared_ptr<AgentNotificationScheduling> notificationScheduler;
        // By default the compiled-in chime through Qt Multimedia.
        std::shared_ptr<ChimePlayback> chime;
        // By default the desktop's Do Not Disturb, read in the background.
        std::shared_ptr<DoNotDisturbProbing> doNotDisturb;
        // By default X11 key grabs on the application's display (unavailable without one).
        std::shared_ptr<GlobalHotKeyGrabbing> hotKeyGrabs;
        // By default xdg-screensaver, xscreensaver-command and the session bus.
        std::shared_ptr<ScreenSaverActivating> screenSaverActivator;
        // No panel shown, no tray icon, no windows opened.
        bool headless = false;
        // The UI-automation hooks, set only by a build with VELQUIN_UI_HOOKS. Left empty, the
        // automation switches of the environment mean nothing.
        UITestHooksFactory uiTestHooks;
        // Puts an icon in the tray, now or whenever a tray appears later.
        bool trayIcon = false;
        // Where the shipped files and the screen-saver program are looked for: beside this
        // executable, and in the build output folder of a development build.
        ResourceBundle::Locations programLocations = ResourceBundle::Locations::current();
        // Hears each step of start-up and shut-down by name, in order.
        std::function<void(std::string_view)> journal;
    };

    AppDelegate(AppLaunchMode launchMode, Dependencies dependencies, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Runs once; later calls do nothing.
    void applicationWillTerminate();

    const AppLaunchMode &launchMode() const { return m_launchMode; }
    Settings *settings() const { return m_settings.get(); }
    VadozViewModel *viewModel() const { return m_viewModel.get(); }
    UpdateChecker *updateChecker() const { return m_updateChecker.get(); }
    AgentNotificationController *agentNotifications() const { return m_agentNotifications.get(); }
    VadozWindowController *vadozController() const { return m_vadozController.get(); }
    MenuBarController *menuBar() const { return m_menuBar.get(); }
    AgentHotKeys *agentHotKeys() const { return m_agentHotKeys.get(); }
    // Starts the desktop's screen saver; the settings window shows its state.
    SystemScreenSaverAutomation *screenSaverAutomation() const { return m_screenSaverAutomation.get(); }
    const std::shared_ptr<ScreenSaverActivating> &screenSaverActivator() const { return m_screenSaverActivator; }
    // The screen-saver shortcut's grab.
    ScreenSaverHotKeyRegistrar *screenSaverHotKeys() const { return m_screenSaverHotKeys.get(); }
    UITestHooking *uiTestHooks() const { return m_uiTestHooks.get(); }
    // None when the shipped extension file could not be read.
    const std::shared_ptr<PiExtensionInstalling> &piExtensionInstaller() const { return m_piExtensionInstaller; }
    // The one onboarding model, built at start-up; lives as long as the delegate.
    OnboardingModel *onboarding() const { return m_onboarding.get(); }
    // The setup wizard's, the permissions page's and the upgrade notice's windows.
    OnboardingWindowController *onboardingWindows() const { return m_onboardingWindows.get(); }
    // A new onboarding model over this delegate's real services (what start-up builds its one with).
    std::unique_ptr<OnboardingModel> makeOnboardingModel() const;
    // No panel, tray icon or window of our own: asked by the caller or by the automation hooks.
    bool isHeadless() const { return m_headless; }
    // The preference keys that existed before this run wrote any.
    const std::vector<std::string> &existingKeys() const { return m_existingKeys; }

    // Marks the view model and puts the full-screen screen save up, unless one is up already.
    void startScreenSave();
    // The screen save while it is up; none otherwise.
    ScreenSaveWindowController *screenSaveController() const { return m_screenSaveController.get(); }

signals:
    // The menu's Quit.
    void quitRequested();

private:
    void note(std::string_view step) const;
    void applyIgnoredSessions();
    void observeHotKeyNeed();
    void refreshHotKeys();
    void sessionDidChange();
    void makeScreenSavePublisher();
    void finishScreenSave();

    AppLaunchMode m_launchMode;
    Dependencies m_dependencies;
    std::vector<std::string> m_existingKeys;
    bool m_terminated = false;
    bool m_headless = false;
    ChangeCoalescer m_ignoredApply{this, [this] { applyIgnoredSessions(); }};
    ChangeCoalescer m_hotKeyRefresh{this, [this] { refreshHotKeys(); }};

    // Declared in the order they are built, so the destructor ends them in reverse.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<VadozViewModel> m_viewModel;
    std::shared_ptr<ChimeSoundEngine> m_soundEngine;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::shared_ptr<ScreenSaverActivating> m_screenSaverActivator;
    std::unique_ptr<SystemScreenSaverAutomation> m_screenSaverAutomation;
    std::unique_ptr<UITestHooking> m_uiTestHooks;
    std::unique_ptr<AgentNotificationController> m_agentNotifications;
    std::unique_ptr<QtScreenProvider> m_screens;
    std::unique_ptr<X11DesktopWindows> m_windows;
    std::unique_ptr<DesktopReduceMotion> m_reduceMotion;
    std::unique_ptr<X11OutsideClickMonitor> m_clicks;
    std::unique_ptr<QtViewTimers> m_timers;
    std::shared_ptr<ClipboardWriting> m_clipboard;
    std::unique_ptr<VadozWindowController> m_vadozController;
    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<AgentHotKeys> m_agentHotKeys;
    std::unique_ptr<ScreenSaverHotKeyRegistrar> m_screenSaverHotKeys;
    std::shared_ptr<LoginItemControlling> m_loginItem;
    std::shared_ptr<PiExtensionInstalling> m_piExtensionInstaller;
    std::unique_ptr<OnboardingModel> m_onboarding;
    // After the model: its windows read it, so they go first.
    std::unique_ptr<OnboardingWindowController> m_onboardingWindows;
    std::unique_ptr<ScreenSaveSnapshotPublisher> m_screenSavePublisher;
    std::unique_ptr<ScreenSaveWindowController> m_screenSaveController;
};

} // namespace velquin
