#include "VelquinApp/Shell/AppDelegate.h"

#include "HerdrClient/Actions/TerminalProfile.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "Platform/Desktop/DesktopDoNotDisturbProbe.h"
#include "Platform/Desktop/DesktopNotificationSettingsOpener.h"
#include "Platform/Desktop/DesktopReduceMotion.h"
#include "Platform/Desktop/DesktopScreenSaverActivator.h"
#include "Platform/Desktop/DesktopURLOpener.h"
#include "Platform/Desktop/DesktopWallpaperLocators.h"
#include "Platform/Desktop/FreedesktopNotificationScheduler.h"
#include "Platform/Desktop/QtChimePlayback.h"
#include "Platform/Desktop/QtClipboardWriter.h"
#include "Platform/Desktop/QtScreenProvider.h"
#include "Platform/Desktop/XDGAutostartLoginItem.h"
#include "Platform/SystemTerminalPresenter.h"
#include "Platform/X11/X11DesktopWindows.h"
#include "Platform/X11/X11HotKeyService.h"
#include "Platform/X11/X11OutsideClickMonitor.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/Alerts/AgentNotificationController.h"
#include "VelquinApp/Alerts/ChimeSoundEngine.h"
#include "VelquinApp/Alerts/GrabbingAgentHotKeyBackend.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/ScreenSave/GrabbingScreenSaverHotKeyBackend.h"
#include "VelquinApp/ScreenSave/ScreenSaveSnapshotPublisher.h"
#include "VelquinApp/ScreenSave/ScreenSaveWindowController.h"
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrar.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "VelquinApp/ScreenSave/SystemScreenSaverAutomation.h"
#include "VelquinApp/Settings/PinnedSessionError.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Shell/FirstRunDecision.h"
#include "VelquinApp/Shell/MenuBarController.h"
#include "VelquinApp/Shell/OnboardingFactory.h"
#include "VelquinApp/Shell/PiExtensionInstallerAdapter.h"
#include "VelquinApp/Shell/ScreenSaverInstallerFactory.h"
#include "VelquinApp/Shell/ScreenSaverSectionAdapter.h"
#include "VelquinApp/Shell/VelquinPiExtension.h"
#include "VelquinApp/UpdateFeed/UpdateChecker.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "VelquinBuildInfo.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QOperatingSystemVersion>
#include <QPointer>

#include <iostream>
#include <set>

namespace velquin {

namespace {

// The pinned session, or none when nothing is pinned or its name was refused; a refusal's sentence
// goes to `refusal` so that the registry watches nothing rather than every session.
std::optional<ResolvedSession> pinnedSessionOrNone(const Settings &settings, std::optional<std::string> &refusal)
{
    refusal.reset();
    try {
        return settings.resolvedSession();
    } catch (const PinnedSessionError &error) {
        refusal = error.userMessage();
        std::cerr << "velquin: " << *refusal << "\n";
        return std::nullopt;
    }
}

// The folder of the screen-saver program's files, as this run's environment names it.
std::filesystem::path screenSaveSupportFolder(const SocketPath::Environment &environment)
{
    return ScreenSaveSnapshotLocation::directoryURL(environment);
}

bool isDevelopmentBuild() { return VelquinBuildInfo::dirty || *VelquinBuildInfo::sourcePath != '\0'; }

} // namespace

AppDelegate::AppDelegate(AppLaunchMode launchMode, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_launchMode(std::move(launchMode)), m_dependencies(std::move(dependencies))
{
}

AppDelegate::~AppDelegate() { applicationWillTerminate(); }

void AppDelegate::note(std::string_view step) const
{
    if (m_dependencies.journal)
        m_dependencies.journal(step);
}

void AppDelegate::applicationDidFinishLaunching()
{
    Dependencies &deps = m_dependencies;
    m_headless = deps.headless;
    // 1. The keys the store held before anything wrote to it: a fresh install has none.
    std::shared_ptr<UserDefaultsStore> store = deps.store;
    if (!store) {
        // Without the hooks built in, the automation's preferences suite is ignored like every
        // other automation switch.
        SocketPath::Environment storeEnvironment = deps.environment;
        if (!deps.uiTestHooks)
            storeEnvironment.erase("VELQUIN_PI_UI_HOOKS");
        store = Settings::storeForEnvironment(storeEnvironment);
    }
    m_existingKeys = store->keys();
    note("existingKeys");

    // 2. Settings.
    std::shared_ptr<LoginItemControlling> loginItem = deps.loginItem;
    if (!loginItem)
        loginItem = std::make_shared<XDGAutostartLoginItem>(
            XDGAutostartLoginItem::defaultEntryPath(deps.environment),
            XDGAutostartLoginItem::programPath(deps.environment,
                                               QCoreApplication::applicationFilePath().toStdString()));
    m_loginItem = loginItem;
    m_settings = std::make_unique<Settings>(std::move(store), std::move(loginItem));
    // The entry may be missing (preferences copied from another machine), point at an older copy
    // of the program, or have been switched off by the desktop meanwhile.
    m_settings->applyLaunchAtLogin();
    if (FirstRunDecision::isFreshInstall(m_existingKeys))
        m_settings->setSetupCompleted(false);
    note("settings");

    // 3. The view model, watching the pinned session or discovering.
    VadozViewModel::Options modelOptions = deps.viewModel;
    if (!modelOptions.clipboard)
        modelOptions.clipboard = std::make_shared<QtClipboardWriter>();
    if (!modelOptions.urlOpener)
        modelOptions.urlOpener = std::make_shared<DesktopURLOpener>();
    if (!modelOptions.notificationSettingsOpener)
        modelOptions.notificationSettingsOpener = std::make_shared<DesktopNotificationSettingsOpener>();
    if (!modelOptions.makeTerminalPresenter)
        modelOptions.makeTerminalPresenter = [](TerminalActivator::Selection selection) {
            return makeSystemTerminalPresenter(std::move(selection));
        };
    if (!modelOptions.registry.runtimeServices.terminal)
        modelOptions.registry.runtimeServices.terminal =
            makeSystemTerminalPresenter(TerminalActivator::Selection::automatic(TerminalProfile::supported()), {},
                                        modelOptions.registry.runtimeServices.sleeper);
    std::optional<std::string> refusal;
    std::optional<ResolvedSession> pinned = pinnedSessionOrNone(*m_settings, refusal);
    m_viewModel = std::make_unique<VadozViewModel>(std::move(pinned), std::move(modelOptions));
    m_viewModel->registry().setPinnedSessionRefusal(std::move(refusal));
    note("viewModel");

    // 4. The chime.
    std::shared_ptr<ChimePlayback> chime = deps.chime ? deps.chime : std::make_shared<QtChimePlayback>();
    std::shared_ptr<DoNotDisturbProbing> doNotDisturb = deps.doNotDisturb;
    if (!doNotDisturb) {
        auto probe = std::make_shared<DesktopDoNotDisturbProbe>(QDBusConnection::sessionBus(),
                                                                std::make_shared<ProcessCommandRunner>(),
                                                                DesktopDoNotDisturbProbe::Programs::fromPath());
        probe->refresh();
        doNotDisturb = std::move(probe);
    }
    m_soundEngine = std::make_shared<ChimeSoundEngine>(m_settings.get(), std::move(chime), std::move(doNotDisturb));
    note("soundEngine");

    // 5. The update checker, with checks switched off.
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    m_updateChecker = std::make_unique<UpdateChecker>(
        m_settings.get(), AppVersion::current(), InstallOrigins::resolve(isDevelopmentBuild(), deps.environment),
        AppVersion::currentSystem(std::max(system.majorVersion(), 0), std::max(system.minorVersion(), 0),
                                  std::max(system.microVersion(), 0)),
        deps.environment, false, deps.viewModel.clock);
    note("updateChecker");

    // 6. The screen-saver starter; its hot key comes with the agent hot keys' grabs below.
    m_screenSaverActivator = deps.screenSaverActivator;
    if (!m_screenSaverActivator)
        m_screenSaverActivator =
            std::make_shared<DesktopScreenSaverActivator>(DesktopScreenSaverActivator::Options::forProcess());
    m_screenSaverAutomation = std::make_unique<SystemScreenSaverAutomation>(m_screenSaverActivator);

    // 8. Hand the settings, the chime and the update state to the view model.
    m_viewModel->setSettings(m_settings.get());
    m_viewModel->setSoundEngine(m_soundEngine);
    m_viewModel->setUpdateChecker(m_updateChecker.get());
    note("handOff");

    // 9. UI-automation hooks, when built in and switched on. Their first dump is written now.
    if (deps.uiTestHooks) {
        m_uiTestHooks = deps.uiTestHooks(*m_viewModel, deps.environment);
        if (m_uiTestHooks) {
            m_headless = m_headless || m_uiTestHooks->isHeadless();
            note("uiTestHooks");
        }
    }

    // 10, 11. The screen-save launch mode: the screen save, the model and the files, nothing else;
    // no chime plays behind it.
    if (m_launchMode.kind() == AppLaunchMode::Kind::screenSave) {
        m_viewModel->setSoundEngine(nullptr);
        m_screens = std::make_unique<QtScreenProvider>();
        m_reduceMotion = std::make_unique<DesktopReduceMotion>();
        makeScreenSavePublisher();
        startScreenSave();
        note("startScreenSave");
        m_viewModel->start();
        note("viewModelStart");
        m_screenSavePublisher->start();
        note("screenSavePublisher");
        return;
    }

    // 12. Notifications.
    std::shared_ptr<AgentNotificationScheduling> scheduler = deps.notificationScheduler;
    if (!scheduler)
        scheduler = std::make_shared<FreedesktopNotificationScheduler>();
    m_agentNotifications = std::make_unique<AgentNotificationController>(m_settings.get(), std::move(scheduler));
    m_viewModel->setNotificationController(m_agentNotifications.get());
    const QPointer<VadozViewModel> model(m_viewModel.get());
    m_agentNotifications->setActionHandler([model](const AgentRef &agent) {
        if (model)
            model->handleNotificationJump(agent);
    });
    m_agentNotifications->start();
    connect(m_settings.get(), &Settings::notificationsEnabledChanged, m_agentNotifications.get(),
            &AgentNotificationController::settingsDidChange);
    note("notifications");

    // 13. The vadoz window.
    m_screens = std::make_unique<QtScreenProvider>();
    m_windows = std::make_unique<X11DesktopWindows>();
    m_reduceMotion = std::make_unique<DesktopReduceMotion>();
    m_clicks = std::make_unique<X11OutsideClickMonitor>();
    m_timers = std::make_unique<QtViewTimers>();
    m_clipboard = std::make_shared<QtClipboardWriter>();
    m_vadozController = std::make_unique<VadozWindowController>(
        *m_viewModel, *m_viewModel, *m_settings,
        VadozWindowController::Services{m_screens.get(), m_windows.get(), m_reduceMotion.get(), m_clicks.get(),
                                        m_timers.get()});
    m_vadozController->rootView()->setExpandedSurface(new ExpandedVadozSurface(
        *m_viewModel, m_viewModel->commands(), m_vadozController->surfaceState(), *m_timers, m_clipboard.get()));
    if (!m_headless) {
        // A person's presses and hot keys answer only what the panel has put on the screen.
        m_viewModel->setAnswersFollowPaintedFrames(true);
        m_vadozController->applyPresentation();
        m_vadozController->showPanel();
        // Where presses cannot be watched directly, the panel losing activation stands in for them.
        m_clicks->setWatchedWindow(m_vadozController->panel()->windowHandle());
        m_vadozController->observePresentation();
        m_vadozController->observeScreenChanges();
        m_vadozController->observeAccessibilityOptions();
        m_vadozController->observeMouseClicks();
        m_vadozController->configureScreenPolling();
    }
    note("vadozWindow");

    // 14. Start watching herdr.
    m_viewModel->start();
    note("viewModelStart");

    // The screen-saver program's files; written only while the extra is on or this run is the screen save.
    makeScreenSavePublisher();
    m_screenSavePublisher->start();
    note("screenSavePublisher");

    // 15. Agent hot keys. Nothing is grabbed yet: the first registration follows the first change
    // of what the hot keys depend on.
    {
        std::shared_ptr<GlobalHotKeyGrabbing> grabs = m_dependencies.hotKeyGrabs;
        // Only a caller's headless run goes without grabs; the automation's headless run keeps
        // the hot keys, as the person's run it stands for would.
        if (!grabs)
            grabs = deps.headless ? std::make_shared<UnavailableHotKeyGrabbing>() : X11HotKeyService::forApplication();
        const QPointer<VadozViewModel> weakModel(m_viewModel.get());
        m_agentHotKeys = std::make_unique<AgentHotKeys>(
            m_settings.get(),
            [weakModel] {
                if (!weakModel)
                    return false;
                return weakModel->selected().has_value() || !weakModel->needsYouRefs().empty();
            },
            [weakModel](AgentHotKey::Action action) {
                if (weakModel)
                    weakModel->performHotKey(action);
            },
            std::make_unique<GrabbingAgentHotKeyBackend>(grabs));
        observeHotKeyNeed();
        if (m_uiTestHooks)
            m_uiTestHooks->setAgentHotKeys(m_agentHotKeys.get());

        // 7. The screen-saver shortcut: a second owner in the same grab registry.
        const QPointer<SystemScreenSaverAutomation> automation(m_screenSaverAutomation.get());
        m_screenSaverHotKeys = std::make_unique<ScreenSaverHotKeyRegistrar>(
            *m_settings,
            [automation] {
                if (automation)
                    automation->start();
            },
            std::make_unique<GrabbingScreenSaverHotKeyBackend>(std::move(grabs)));
        if (m_launchMode.kind() != AppLaunchMode::Kind::screenSave)
            m_screenSaverHotKeys->start();
    }
    note("agentHotKeys");

    // 16. Ignored sessions: applied now, then again on every change.
    applyIgnoredSessions();
    connect(m_settings.get(), &Settings::ignoredSessionNamesChanged, this, [this] { m_ignoredApply.schedule(); });
    note("ignoredSessions");

    // 17. The tray icon and its menu.
    const QPointer<AppDelegate> self(this);
    MenuBarController::Callbacks callbacks;
    callbacks.onToggleVadoz = [model] {
        if (model)
            model->toggle();
    };
    callbacks.onSessionChange = [self] {
        if (self)
            self->sessionDidChange();
    };
    callbacks.onRemoteHostsChange = [model] {
        if (model)
            model->remoteHostsDidChange();
    };
    callbacks.onPreviewScreenSave = [self] {
        if (self)
            self->startScreenSave();
    };
    callbacks.quit = [self] {
        if (self)
            emit self->quitRequested();
    };
    callbacks.makeScreenSaverSection = [self, environment = deps.environment,
                                        locations =
                                            deps.programLocations]() -> std::shared_ptr<ScreenSaverSectionModel> {
        if (!self)
            return nullptr;
        return std::make_shared<ScreenSaverSectionAdapter>(
            makeScreenSaverInstaller(environment, self->screenSaverActivator(), locations),
            self->screenSaverAutomation(), self->screenSaverHotKeys());
    };
    MenuBarController::BuildFacts facts;
    if (const std::optional<AppVersion> version = AppVersion::current())
        facts.version = version->rawValue();
    facts.revision = VelquinBuildInfo::revision;
    facts.dirty = VelquinBuildInfo::dirty;
    if (*VelquinBuildInfo::sourcePath != '\0')
        facts.sourcePath = VelquinBuildInfo::sourcePath;
    m_menuBar = std::make_unique<MenuBarController>(*m_viewModel, *m_updateChecker, m_clipboard,
                                                    std::make_shared<DesktopURLOpener>(), callbacks, facts);
    if (!m_headless)
        m_menuBar->install(deps.trayIcon, m_vadozController->rootView());
    note("menuBar");

    // 18. The pi-extension installer, over the shipped file; none when it cannot be read.
    if (const std::optional<QUrl> shipped = VelquinPiExtension::url(deps.programLocations))
        m_piExtensionInstaller =
            PiExtensionInstallerAdapter::forShippedFile(shipped->toLocalFile().toStdString(), deps.environment);
    note("piExtensionInstaller");

    // 19. The onboarding model.
    m_onboarding = makeOnboardingModel();
    note("onboarding");

    // 20. Its windows; the menu's "Setup & permissions…" opens the page.
    const QPointer<MenuBarController> menuBar(m_menuBar.get());
    m_onboardingWindows = std::make_unique<OnboardingWindowController>(*m_onboarding, [menuBar] {
        if (menuBar)
            menuBar->openSettings();
    });
    const QPointer<OnboardingWindowController> windows(m_onboardingWindows.get());
    m_menuBar->setOnOpenSetup([windows] {
        if (windows)
            windows->showPermissions();
    });
    m_menuBar->setWindowsAvailable(true, true);
    if (m_uiTestHooks)
        m_uiTestHooks->setOnboarding(windows);
    // The vadoz stands over every window: the wizard keeps its heading and buttons clear of it.
    if (m_vadozController)
        m_onboardingWindows->stayClearOf(m_vadozController->panel());
    note("onboardingWindows");

    // 21. First run.
    const FirstRunDecision decision = FirstRunDecision::decide(
        m_existingKeys, m_settings->setupCompleted(), m_settings->accessibilityUpgradeNoticeShown(), m_headless);
    if (decision.showSetup)
        m_onboardingWindows->showSetup();
    // No earlier build on this desktop put Velquin in a permissions list, so start-up never shows
    // the upgrade notice; an install from before the wizard is still marked as set up.
    if (decision.markSetupCompleted)
        m_settings->setSetupCompleted(true);
    note("firstRunDecision");
}

std::unique_ptr<OnboardingModel> AppDelegate::makeOnboardingModel() const
{
    OnboardingParts parts;
    parts.settings = m_settings.get();
    parts.viewModel = m_viewModel.get();
    parts.installer = m_piExtensionInstaller;
    // The automation's simulated permission stands in for the desktop's when it has one.
    NotificationAuthorizing *substitute = m_uiTestHooks ? m_uiTestHooks->notificationAuthorizer() : nullptr;
    parts.notifications = substitute ? substitute : static_cast<NotificationAuthorizing *>(m_agentNotifications.get());
    parts.loginItem = m_loginItem;
    parts.hotkeys = m_agentHotKeys.get();
    parts.urlOpener = std::make_shared<DesktopURLOpener>();
    parts.clipboard = m_clipboard;
    parts.environment = m_dependencies.environment;
    return velquin::makeOnboardingModel(std::move(parts));
}

void AppDelegate::applyIgnoredSessions()
{
    if (!m_viewModel || !m_settings)
        return;
    const std::vector<std::string> &names = m_settings->ignoredSessionNames();
    // The registry applies the current sessions again only when the set changed.
    m_viewModel->registry().setIgnoredLocalSessionNames(std::set<std::string>(names.begin(), names.end()));
}

void AppDelegate::sessionDidChange()
{
    if (!m_viewModel || !m_settings)
        return;
    std::optional<std::string> refusal;
    std::optional<ResolvedSession> pinned = pinnedSessionOrNone(*m_settings, refusal);
    m_viewModel->stop();
    m_viewModel->setPinnedSession(std::move(pinned));
    m_viewModel->registry().setPinnedSessionRefusal(std::move(refusal));
    m_viewModel->registry().apply({});
    m_viewModel->start();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // 1. The agent hot keys let go of their grabs.
    if (m_agentHotKeys) {
        m_agentHotKeys->stop();
        note("stop agentHotKeys");
    }
    if (m_updateChecker) {
        m_updateChecker->cancelLoop();
        note("stop updateLoop");
    }
    if (m_screenSavePublisher) {
        m_screenSavePublisher->stop();
        note("stop screenSavePublisher");
    }
    if (m_agentNotifications) {
        m_agentNotifications->stop();
        note("stop notifications");
    }
    if (m_viewModel) {
        m_viewModel->stop();
        note("stop viewModel");
    }
    if (m_menuBar) {
        m_menuBar->removeStatusItem();
        note("remove statusItem");
    }
    if (m_vadozController) {
        m_vadozController->tearDown();
        note("tearDown vadozWindow");
    }
    if (m_screenSaveController) {
        m_screenSaveController->tearDown();
        m_screenSaveController.reset();
        note("tearDown screenSave");
    }
    // The screen-saver shortcut lets go of its grab; the starter has nothing to end.
    if (m_screenSaverHotKeys)
        m_screenSaverHotKeys->stop();
}

void AppDelegate::makeScreenSavePublisher()
{
    const Dependencies &deps = m_dependencies;
    ScreenSaveSnapshotPublisher::Services services;
    services.source = std::make_shared<VadozScreenSaveSnapshotSource>(m_viewModel.get());
    services.settings = m_settings.get();
    services.screens = m_screens.get();
    services.wallpapers = makeDesktopWallpaperLocator(deps.environment, std::make_shared<ProcessCommandRunner>(),
                                                      ScreenSaveSnapshotLocation::homeDirectory(deps.environment));
    services.clock = std::make_shared<SystemClock>();
    services.sleeper = std::make_shared<TimerSleeper>();
    m_screenSavePublisher =
        std::make_unique<ScreenSaveSnapshotPublisher>(std::move(services), screenSaveSupportFolder(deps.environment),
                                                      m_launchMode.kind() == AppLaunchMode::Kind::screenSave);
}

void AppDelegate::startScreenSave()
{
    if (m_terminated || m_screenSaveController || !m_viewModel || !m_settings)
        return;
    m_viewModel->setScreenSaveVisible(true);
    ScreenSaveWindowController::Services services;
    services.snapshots = std::make_shared<VadozScreenSaveSnapshotSource>(m_viewModel.get());
    services.screens = m_screens.get();
    services.clock = m_dependencies.viewModel.clock;
    services.reduceMotion = m_reduceMotion.get();
    services.supportDirectory = screenSaveSupportFolder(m_dependencies.environment);
    const QPointer<AppDelegate> self(this);
    m_screenSaveController =
        std::make_unique<ScreenSaveWindowController>(m_settings.get(), std::move(services), [self] {
            if (self)
                self->finishScreenSave();
        });
    m_screenSaveController->show();
}

void AppDelegate::finishScreenSave()
{
    // Called from inside one of the controller's windows: it goes once control is back in the loop.
    if (ScreenSaveWindowController *controller = m_screenSaveController.release()) {
        controller->tearDown();
        controller->deleteLater();
    }
    if (m_viewModel)
        m_viewModel->setScreenSaveVisible(false);
    if (m_launchMode.kind() == AppLaunchMode::Kind::screenSave)
        emit quitRequested();
}

// The hot keys follow the waiting card and the shortcut preferences.
void AppDelegate::observeHotKeyNeed()
{
    const auto schedule = [this] { m_hotKeyRefresh.schedule(); };
    connect(m_viewModel.get(), &VadozViewModel::changed, this, schedule);
    connect(m_settings.get(), &Settings::hotkeyModifierChanged, this, schedule);
    connect(m_settings.get(), &Settings::agentGlobalHotkeysEnabledChanged, this, schedule);
    connect(m_settings.get(), &Settings::shortcutOverridesChanged, this, schedule);
    connect(m_settings.get(), &Settings::screenSaverShortcutChanged, this, schedule);
    connect(m_settings.get(), &Settings::isCapturingShortcutChanged, this, schedule);
}

void AppDelegate::refreshHotKeys()
{
    if (m_terminated || !m_agentHotKeys || !m_viewModel)
        return;
    m_agentHotKeys->refresh();
    m_viewModel->setHotkeyConflict(m_agentHotKeys->state().kind == AgentHotKeyState::Kind::conflict);
    m_viewModel->setHotkeyWarning(m_agentHotKeys->warning());
}

} // namespace velquin
