/*
 * Drives a real AppDelegate with quiet desktop services from start-up to shut-down, and checks
 * what it builds, in which order, and how a changed setting reaches the service behind it. A test
 * usually writes defaults.json, calls launch and then acts through the accessors of the running
 * delegate. Fixture fields such as trayIcon, makeDirectory and the scheduler's status choose the
 * variant and must be set before launch. Steps the delegate reports collect in journal. Effects
 * that arrive through the event loop are awaited with qWaitFor, while synchronous ones are checked
 * at once.
 */
#include "VelquinApp/Shell/AppDelegate.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "Platform/Desktop/XDGAutostartLoginItem.h"
#include "VelquinApp/Alerts/AgentNotificationController.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrar.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/SettingsWindowController.h"
#include "VelquinApp/Shell/AppDelegateFakes.h"
#include "VelquinApp/Shell/MenuBarController.h"
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "VelquinApp/Shell/UITestHooks.h"
#include "VelquinApp/UpdateFeed/UpdateChecker.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "support/FakeCommandRunner.h"
#include "support/FileContent.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"
#include "support/TestOutputFolder.h"

#include <QAction>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace velquin {
namespace {

using namespace appdelegatetest;

// A limit and not a delay: qWaitFor returns as soon as its condition holds, so the full 30 seconds
// pass only when a test is failing.
constexpr int watchdogMilliseconds = 30'000;

// Owns the folders, the fakes and the delegate of one test. A test may launch several times if it
// resets delegate in between. The folders, the fakes and journal carry over, so a later start
// finds the files of the earlier one and its steps are appended to the old ones.
class AppDelegateFixture : public ::testing::Test {
protected:
    // Resetting the delegate by hand, and not leaving it to member destruction, keeps the folders
    // and the journal alive while its detached tasks run out. A task still unfinished at the limit
    // fails the test that left it behind.
    ~AppDelegateFixture() override
    {
        delegate.reset();
        // Stopped loops end through queued calls; let them before the next test.
        EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, watchdogMilliseconds));
        // Comes after the wait because a task that is just ending may itself queue a deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::filesystem::path defaultsPath() const { return folder.path() / "defaults.json"; }
    // Replaces the whole file, so the string must hold every key the test wants. The temporary
    // stream closes at the end of the statement, and a launch that follows reads complete text.
    void writeDefaults(const std::string &json) { std::ofstream(defaultsPath()) << json; }
    // Reads the file and not the settings object, so a match proves the value was persisted. A
    // missing or unparsable file gives an empty object, whose value() is undefined and equals
    // neither QJsonValue(true) nor QJsonValue(false).
    QJsonObject storedDefaults() const
    {
        // The store writes at the end of the event-loop turn; the test reads within it.
        if (delegate && delegate->settings())
            delegate->settings()->defaults()->flush();
        std::ifstream file(defaultsPath());
        std::stringstream text;
        text << file.rdbuf();
        return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
    }

    // Builds and starts the delegate. The returned reference dangles after delegate.reset() or
    // another launch. Reset before launching again, because make_unique constructs the new
    // delegate while the old one is still held. With ownStore false no store is injected and the
    // delegate picks its preferences file from the environment. A null loginItem likewise makes it
    // create the real one.
    AppDelegate &launch(bool headless, SocketPath::Environment environment = {}, UITestHooksFactory hooks = {},
                        bool ownStore = true)
    {
        AppDelegate::Dependencies deps;
        deps.environment = std::move(environment);
        deps.uiTestHooks = std::move(hooks);
        if (ownStore)
            deps.store = std::make_shared<JSONFileUserDefaultsStore>(defaultsPath());
        deps.loginItem = loginItem;
        deps.notificationScheduler = scheduler;
        deps.chime = std::make_shared<SilentChime>();
        deps.doNotDisturb = std::make_shared<NeverDisturbed>();
        deps.viewModel.registry.privateFolder = folder.path().string();
        deps.viewModel.registry.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        deps.viewModel.registry.runtimeServices.homeDirectory = folder.path();
        deps.viewModel.makeDirectory = makeDirectory;
        deps.headless = headless;
        deps.trayIcon = trayIcon;
        // The shipped files as the build made them, in every build type.
        deps.programLocations = ResourceBundle::Locations{.executableFolder = std::nullopt,
                                                          .developmentBuildFolder = test::appOutputFolder()};
        // Appends through the fixture, so steps reported during the delegate's destruction still
        // land in a live vector.
        deps.journal = [this](std::string_view step) { journal.emplace_back(step); };
        delegate = std::make_unique<AppDelegate>(AppLaunchMode::normal(), std::move(deps));
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // The automation switches, with the channel and the dump in a private folder.
    SocketPath::Environment automation(bool headless) const
    {
        // These variables alone switch nothing on: launch must also be given a hooks factory, and
        // without one the same environment leaves uiTestHooks() null.
        SocketPath::Environment environment{{"VELQUIN_PI_UI_HOOKS", "1"},
                                            {"VELQUIN_PI_UI_CHANNEL", (hooksFolder.path() / "c.sock").string()},
                                            {"VELQUIN_PI_UI_DUMP", (hooksFolder.path() / "d.json").string()}};
        // This is the second way to a headless run. The flag passed to launch counts by itself,
        // while this variable counts only in a run that has the hooks.
        if (headless)
            environment.emplace("VELQUIN_PI_UI_HEADLESS", "1");
        return environment;
    }

    test::TemporaryFolder folder;
    // Kept apart from folder, which already holds the preferences, so that a test can require this
    // one to be empty when no hooks ran.
    test::TemporaryFolder hooksFolder{"vq-hooks"};
    // The fixture keeps its own reference to the scheduler and the login item, which lets a test
    // read what they recorded even after the delegate has shut down.
    std::shared_ptr<QuietScheduler> scheduler = std::make_shared<QuietScheduler>();
    std::shared_ptr<RecordingLoginItem> loginItem = std::make_shared<RecordingLoginItem>();
    std::vector<std::string> journal;
    // What the discovery rounds list with; empty means the real herdr.
    std::function<SessionDirectory()> makeDirectory;
    std::unique_ptr<AppDelegate> delegate;
    bool trayIcon = false;
};

TEST_F(AppDelegateFixture, StartUpAndShutDownRunInTheirFixedOrder)
{
    test::HerdrStandIn herdr;
    writeDefaults("{\"setupCompleted\":true,\"socketPathOverride\":\"" + herdr.socketPath() + "\"}");
    AppDelegate &app = launch(false);

    // The alert service and the panel exist before viewModelStart sets the model running, and
    // firstRunDecision comes last because the wizard it may open needs the onboardingWindows made
    // just before.
    EXPECT_EQ(journal, (std::vector<std::string>{"existingKeys", "settings", "viewModel", "soundEngine",
                                                 "updateChecker", "handOff", "notifications", "vadozWindow",
                                                 "viewModelStart", "screenSavePublisher", "agentHotKeys",
                                                 "ignoredSessions", "menuBar", "piExtensionInstaller", "onboarding",
                                                 "onboardingWindows", "firstRunDecision"}));
    ASSERT_NE(app.viewModel(), nullptr);
    EXPECT_EQ(app.viewModel()->settings(), app.settings());
    EXPECT_EQ(app.viewModel()->notificationController(), app.agentNotifications());
    // Both accessors must lead to one object. The cast brings the concrete checker to the
    // interface type the view model hands out.
    EXPECT_EQ(app.viewModel()->updateChecker(), static_cast<UpdateChecking *>(app.updateChecker()));
    EXPECT_TRUE(app.vadozController()->panel()->isVisible());
    EXPECT_NE(app.vadozController()->rootView()->expandedSurface(), nullptr);
    EXPECT_EQ(scheduler->registrations, 1);
    EXPECT_TRUE(static_cast<bool>(scheduler->handler));
    // No tray on the offscreen platform: the menu hangs on the pill instead.
    EXPECT_FALSE(app.menuBar()->hasStatusItem());
    EXPECT_EQ(app.vadozController()->rootView()->contextMenuPolicy(), Qt::CustomContextMenu);
    // Has to succeed before the shut-down: without a subscriber ever seen, the later wait for a
    // count of zero would pass without proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds));

    journal.clear();
    app.applicationWillTerminate();
    EXPECT_EQ(journal, (std::vector<std::string>{"stop agentHotKeys", "stop updateLoop", "stop screenSavePublisher",
                                                 "stop notifications", "stop viewModel", "remove statusItem",
                                                 "tearDown vadozWindow"}));
    // The scheduler outlives the delegate's shut-down here, so a handler left in it could still be
    // called when nothing is there to answer.
    EXPECT_FALSE(static_cast<bool>(scheduler->handler));
    EXPECT_FALSE(app.vadozController()->panel()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() == 0; }, watchdogMilliseconds));

    // Stopping twice must repeat no step, since termination can be asked for explicitly and the
    // delegate is still destroyed afterwards.
    journal.clear();
    app.applicationWillTerminate();
    EXPECT_TRUE(journal.empty());
}

// The onboarding model start-up builds reads the running view model's sessions and installs the
// shipped extension into pi's folder as this run's environment names it.
TEST_F(AppDelegateFixture, TheOnboardingModelWorksOverTheRunningServices)
{
    test::HerdrStandIn herdr;
    writeDefaults("{\"setupCompleted\":true,\"socketPathOverride\":\"" + herdr.socketPath() + "\"}");
    const std::filesystem::path pi = folder.path() / "pi-agent";
    // Only pi's own folder is made. The extensions folder below it is missing until the install
    // action creates it, so the path checked further down also covers that step.
    std::filesystem::create_directory(pi);
    AppDelegate &app = launch(true, {{"PI_CODING_AGENT_DIR", pi.string()}});
    ASSERT_NE(app.onboarding(), nullptr);
    ASSERT_NE(app.piExtensionInstaller(), nullptr) << "the shipped extension file is found in the build";
    EXPECT_EQ(app.onboarding()->extensionStatus(), PiExtensionInstalling::Status::notInstalled());
    EXPECT_EQ(app.onboarding()->notificationServiceMissing(), false);

    // The action finishes before it returns, so error, status and file are checked without
    // waiting. The installed file must equal the bundled text exactly.
    app.onboarding()->perform(OnboardingAction::installExtension);
    EXPECT_EQ(app.onboarding()->extensionError(), std::nullopt);
    EXPECT_EQ(app.onboarding()->extensionStatus().kind, PiExtensionInstalling::Status::Kind::installed);
    EXPECT_EQ(app.onboarding()->extensionStatus().path, (pi / "extensions" / "velquin-signal.ts").string());
    EXPECT_EQ(test::fileContent((pi / "extensions" / "velquin-signal.ts").string()),
              app.piExtensionInstaller()->bundled());

    // The session the test alert and the permissions page use is the one the view model watches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.onboarding()->agentSummary(std::nullopt).has_value(); },
                                watchdogMilliseconds));
    EXPECT_EQ(app.onboarding()->herdrSocketPath(), herdr.socketPath());
    // A second model, made after the install, has to report the same status, so that status cannot
    // be something only the first model remembers.
    EXPECT_EQ(app.makeOnboardingModel()->extensionStatus(), app.onboarding()->extensionStatus());
}

// No preferences file is written, which is what makes this a fresh install. The key list is taken
// before the settings are set up, so it stays empty although setupCompleted is stored as false
// during the same start-up.
TEST_F(AppDelegateFixture, AFreshInstallIsMarkedNotSetUpBeforeAnythingReadsIt)
{
    AppDelegate &app = launch(true);
    EXPECT_TRUE(app.existingKeys().empty());
    EXPECT_FALSE(app.settings()->setupCompleted());
    EXPECT_EQ(storedDefaults().value("setupCompleted"), QJsonValue(false));
}

// The rule for a file without a setupCompleted key is that other keys mean an earlier install, and
// the flag is stored as true. The key list is a snapshot from before that write, so it names two
// keys and not three. It is sorted here because its order is not part of what is promised.
TEST_F(AppDelegateFixture, AnInstallFromBeforeTheWizardKeepsItsPreferencesAndIsMarkedSetUp)
{
    writeDefaults("{\"soundEnabled\":false,\"ignoredSessionNames\":[\"scratch\"]}");
    AppDelegate &app = launch(true);
    std::vector<std::string> keys = app.existingKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"ignoredSessionNames", "soundEnabled"}));
    EXPECT_TRUE(app.settings()->setupCompleted());
    EXPECT_EQ(storedDefaults().value("setupCompleted"), QJsonValue(true));
    EXPECT_EQ(storedDefaults().value("soundEnabled"), QJsonValue(false));
    EXPECT_EQ(app.viewModel()->registry().ignoredLocalSessionNames(), (std::set<std::string>{"scratch"}));
}

// A stored flag wins over the presence of other keys. With soundEnabled in the file, the rule for
// earlier installs alone would give true, and an unfinished setup would pass as done.
TEST_F(AppDelegateFixture, AnUnfinishedSetupIsNeverResetNorMarkedDone)
{
    writeDefaults("{\"setupCompleted\":false,\"soundEnabled\":true}");
    AppDelegate &app = launch(true);
    EXPECT_FALSE(app.settings()->setupCompleted());
    EXPECT_EQ(storedDefaults().value("setupCompleted"), QJsonValue(false));
    EXPECT_EQ(storedDefaults().value("soundEnabled"), QJsonValue(true));
}

TEST_F(AppDelegateFixture, IgnoredSessionsFollowTheSettingsAndLaunchAtLoginReachesTheLoginItem)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(true);
    // Given as b, a and compared as a set, so the order of the names is free. The registry follows
    // through the event loop, hence the wait, while the login item below is reached within the
    // setter.
    app.settings()->setIgnoredSessionNames({"b", "a"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return app.viewModel()->registry().ignoredLocalSessionNames() == std::set<std::string>{"a", "b"};
        },
        watchdogMilliseconds));
    app.settings()->setLaunchAtLogin(true);
    // Exactly one entry, so start-up made no call of its own for a preference that was not on.
    EXPECT_EQ(loginItem->calls, std::vector<bool>{true});
}

// A pinned name that makes no socket path must not fall back to watching every running session.
TEST_F(AppDelegateFixture, ARefusedPinnedSessionNameWatchesNoSessionAndSaysWhich)
{
    test::HerdrStandIn herdr;
    auto runner = std::make_shared<test::FakeCommandRunner>();
    // The runner would answer with a running default session at a live socket. A fallback to
    // watching everything would therefore find something to connect to, and the empty results
    // below mean that it was not tried.
    runner->respond(test::commandOutput(0, R"({"sessions":[{"name":"default","socket_path":")" + herdr.socketPath() +
                                               R"(","running":true,"default":true}]})"));
    int rounds = 0;
    // The counter shows that a discovery round has begun. Without waiting for it, the checks for
    // no runtimes and no calls could pass simply because nothing had happened yet.
    makeDirectory = [&] {
        ++rounds;
        return SessionDirectory(runner, "/opt/herdr", std::nullopt, folder.path().string());
    };
    // The slash makes the name unusable as part of a socket path, and the message checked below
    // has to quote the name and give that reason.
    writeDefaults(R"({"setupCompleted":true,"sessionName":"../x"})");
    AppDelegate &app = launch(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds > 0; }, watchdogMilliseconds));
    QCoreApplication::processEvents();

    const SessionRegistry &registry = app.viewModel()->registry();
    EXPECT_EQ(registry.discoveryError(), "The pinned session name \"../x\" was refused because a session name can't "
                                         "contain \"/\", so no session is watched.");
    EXPECT_TRUE(registry.runtimes().empty());
    // The name is refused before the command runs, so not even the listing is asked for.
    EXPECT_TRUE(runner->calls().empty());
    EXPECT_EQ(herdr.acceptedConnections(), 0u);
}

TEST_F(AppDelegateFixture, TurningNotificationsOnAsksTheServiceThatWasNeverAsked)
{
    writeDefaults("{\"setupCompleted\":true,\"notificationsEnabled\":false}");
    // Set before launch, because start-up already reads the state.
    scheduler->status = AgentNotificationAuthorization::notDetermined;
    AppDelegate &app = launch(true);
    // Start-up only reads the state.
    EXPECT_EQ(scheduler->authorizationRequests, 0);
    app.settings()->setNotificationsEnabled(true);
    // Waits for the first request before the next toggles, so that the second one is surely owed
    // to the second switch-on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheduler->authorizationRequests == 1; }, watchdogMilliseconds));
    app.settings()->setNotificationsEnabled(false);
    app.settings()->setNotificationsEnabled(true);
    // The fake grants but leaves its status at notDetermined, so switching on again meets a
    // service that still counts as unasked, and the count goes from 1 to 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheduler->authorizationRequests == 2; }, watchdogMilliseconds));
}

TEST_F(AppDelegateFixture, WhereOnlyActivationCanBeSeenAnotherWindowTakingItClosesTheOpenVadoz)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(false);
    app.menuBar()->perform(MenuBarMenu::Action::toggleVadoz);
    ASSERT_EQ(app.viewModel()->presentation(), VadozPresentation::overview());

    // The offscreen platform has no X server to report raw presses.
    const QRect panel = app.vadozController()->panel()->geometry();
    // Both the pointer and the other window stay clear of the panel. With a bottom-left corner at
    // (600, 40) the pointer goes to (580, 140), and the window covers x 0 to 99 and y 90 to 189.
    // The overview can then close only because the activation moved away, not because of something
    // on the panel itself.
    QCursor::setPos(panel.bottomLeft() + QPoint(-20, 100));
    QWidget elsewhere;
    elsewhere.setGeometry(0, panel.bottom() + 50, 100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.viewModel()->presentation() == VadozPresentation::compact(); },
                                watchdogMilliseconds));
}

// With no login item injected, the delegate makes the real one under XDG_CONFIG_HOME.
class AppDelegateLoginItem : public AppDelegateFixture {
protected:
    // Runs after the base has made its recorder and drops it, so launch passes a null login item.
    // A test built on this class must not read loginItem.
    AppDelegateLoginItem() { loginItem = nullptr; }

    // The configuration folder is inside the temporary folder in every case, so the real login
    // item writes there and not into the autostart folder of whoever runs the tests. APPIMAGE is
    // present only when a path is passed.
    SocketPath::Environment environment(std::optional<std::string> appImage = std::nullopt) const
    {
        SocketPath::Environment values{{"XDG_CONFIG_HOME", configHome().string()}};
        if (appImage)
            values.emplace("APPIMAGE", *appImage);
        return values;
    }
    std::filesystem::path configHome() const { return folder.path() / "xdg"; }
    std::filesystem::path entry() const { return configHome() / "autostart" / "velquin.desktop"; }
    // Gives the raw value of the first Exec line: "Exec=/old/place/velquin" yields
    // "/old/place/velquin". A missing file or one without such a line yields an empty string. The
    // value is still in the entry's own notation, so tests pass it through execProgram before
    // comparing programs.
    std::string entryExec() const
    {
        std::ifstream file(entry());
        std::string line;
        // Searching from position 0 matches only at the start of the line, so a key such as
        // TryExec is passed over. The 5 is the length of "Exec=".
        while (std::getline(file, line))
            if (line.rfind("Exec=", 0) == 0)
                return line.substr(5);
        return {};
    }
    std::string thisProgram() const { return QCoreApplication::applicationFilePath().toStdString(); }
};

TEST_F(AppDelegateLoginItem, ThePreferenceWritesAndRemovesTheAutostartEntry)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(true, environment());
    // A preference that was never set leaves no file behind at start-up, so the entry seen next
    // comes from the setter.
    EXPECT_FALSE(std::filesystem::exists(entry()));

    app.settings()->setLaunchAtLogin(true);
    ASSERT_TRUE(std::filesystem::exists(entry()));
    EXPECT_EQ(XDGAutostartLoginItem::execProgram(entryExec()), thisProgram());

    app.settings()->setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entry()));
}

// The preference is on but the entry is gone, as after somebody deleted it. Nothing changes the
// setting in this run, so start-up itself has to bring file and preference together.
TEST_F(AppDelegateLoginItem, StartUpWritesAMissingEntryForAPreferenceThatIsOn)
{
    writeDefaults("{\"setupCompleted\":true,\"launchAtLogin\":true}");
    launch(true, environment());
    ASSERT_TRUE(std::filesystem::exists(entry()));
    EXPECT_EQ(XDGAutostartLoginItem::execProgram(entryExec()), thisProgram());
}

TEST_F(AppDelegateLoginItem, StartUpRewritesAnEntryForAnotherProgramAndRemovesOneThatIsOff)
{
    std::filesystem::create_directories(entry().parent_path());
    // An entry left by a program at another path. That a file exists is not enough: start-up has
    // to look at which program it names.
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/old/place/velquin\n";
    writeDefaults("{\"setupCompleted\":true,\"launchAtLogin\":true}");
    launch(true, environment());
    EXPECT_EQ(XDGAutostartLoginItem::execProgram(entryExec()), thisProgram());

    // The first delegate must be gone before the file is replaced, since its store writes late and
    // could put its own values over the new ones.
    delegate.reset();
    writeDefaults("{\"setupCompleted\":true,\"launchAtLogin\":false}");
    launch(true, environment());
    EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(AppDelegateLoginItem, AnAppImageEntryStartsTheAppImageNotItsTemporaryMount)
{
    writeDefaults("{\"setupCompleted\":true}");
    // The file is not created here: the path is taken from the variable as it stands. The test
    // program's own path would be the wrong answer, since a mounted image disappears when it
    // exits.
    AppDelegate &app = launch(true, environment("/home/u/Apps/Velquin-x86_64.AppImage"));
    app.settings()->setLaunchAtLogin(true);
    EXPECT_EQ(XDGAutostartLoginItem::execProgram(entryExec()), "/home/u/Apps/Velquin-x86_64.AppImage");
}

// Headless, yet the menu and its actions work: the run lacks only the visible panel and icon.
// Quitting through the menu only emits quitRequested, so the test process lives on and can count
// the signal.
TEST_F(AppDelegateFixture, TheMenuTogglesTheVadozAndAsksToQuit)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(true);
    int quits = 0;
    QObject::connect(&app, &AppDelegate::quitRequested, [&] { ++quits; });
    app.menuBar()->perform(MenuBarMenu::Action::toggleVadoz);
    EXPECT_EQ(app.viewModel()->presentation(), VadozPresentation::overview());
    app.menuBar()->perform(MenuBarMenu::Action::toggleVadoz);
    EXPECT_EQ(app.viewModel()->presentation(), VadozPresentation::compact());
    app.menuBar()->rebuild();
    const QList<QAction *> actions = app.menuBar()->menu()->actions();
    // Stops the test before indexes 0 and 2 are read from a shorter list.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show / Hide Vadoz");
    EXPECT_EQ(actions[2]->text(), "Settings…");
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    // The menu and the setup page's buttons open the one settings window of the run.
    actions[2]->trigger();
    ASSERT_NE(app.menuBar()->settingsWindow(), nullptr);
    QWidget *settingsWindow = app.menuBar()->settingsWindow()->window();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    settingsWindow->close();
    app.onboarding()->perform(OnboardingAction::openSettings);
    // The same pointer after a close shows that the window is hidden and shown again, not
    // destroyed and rebuilt, which is also why the raw pointer may be kept across close().
    EXPECT_EQ(app.menuBar()->settingsWindow()->window(), settingsWindow);
    EXPECT_TRUE(settingsWindow->isVisible());
    app.menuBar()->perform(MenuBarMenu::Action::quit);
    EXPECT_EQ(quits, 1);
}

// An autostart may run before the panel's tray is up: the icon is made anyway (Qt docks it once a
// tray appears) and the pill keeps the same menu. The chords the menu shows work wherever one of
// our windows has the keyboard.
TEST_F(AppDelegateFixture, TheTrayIconIsMadeWithoutATrayThePillKeepsTheMenuAndItsChordsWorkInOurWindows)
{
    writeDefaults("{\"setupCompleted\":true}");
    // Read once by launch, so setting it afterwards would have no effect.
    trayIcon = true;
    AppDelegate &app = launch(false);
    int quits = 0;
    QObject::connect(&app, &AppDelegate::quitRequested, [&] { ++quits; });
    EXPECT_TRUE(app.menuBar()->hasStatusItem());
    QWidget *pill = app.vadozController()->rootView();
    EXPECT_EQ(pill->contextMenuPolicy(), Qt::CustomContextMenu);
    // Emits the signal directly in place of a mouse event, so what is tested is the connection
    // from the pill to the menu.
    emit pill->customContextMenuRequested(QPoint(4, 4));
    EXPECT_TRUE(app.menuBar()->menu()->isVisible()) << "a right-click on the pill opens the menu";
    app.menuBar()->menu()->close();

    QTest::keyClick(app.vadozController()->panel(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(app.menuBar()->settingsWindow(), nullptr) << "Ctrl+, on the vadoz opens the settings";
    QWidget *settingsWindow = app.menuBar()->settingsWindow()->window();
    EXPECT_TRUE(settingsWindow->isVisible());

    // Closed first, so that the window being visible again can only be the work of the chord sent
    // to its field.
    settingsWindow->close();
    auto *field = settingsWindow->findChild<QLineEdit *>(QStringLiteral("remote-target-field"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settingsWindow->isVisible()) << "and from a text field of the settings window";
    EXPECT_EQ(field->text(), QString()) << "the chord types nothing";
    EXPECT_EQ(quits, 0);
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q quits, as the menu says";
    // The same key without Ctrl has to reach the field. It also shows that the quit before was a
    // request only, with the window still working.
    QTest::keyClick(field, Qt::Key_Comma);
    EXPECT_EQ(field->text(), QStringLiteral(",")) << "a plain comma is typed as ever";
}

TEST_F(AppDelegateFixture, TheHooksAreBuiltRightAfterTheHandOffWhenTheBuildHasThem)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(false, automation(false), &UITestHooks::make);
    // The ordinary start-up list with one entry more, uiTestHooks between handOff and
    // notifications. The later steps keep their order, so a change of start-up has to be made in
    // both lists.
    const std::vector<std::string> expected{"existingKeys",
                                            "settings",
                                            "viewModel",
                                            "soundEngine",
                                            "updateChecker",
                                            "handOff",
                                            "uiTestHooks",
                                            "notifications",
                                            "vadozWindow",
                                            "viewModelStart",
                                            "screenSavePublisher",
                                            "agentHotKeys",
                                            "ignoredSessions",
                                            "menuBar",
                                            "piExtensionInstaller",
                                            "onboarding",
                                            "onboardingWindows",
                                            "firstRunDecision"};
    EXPECT_EQ(journal, expected);
    ASSERT_NE(app.uiTestHooks(), nullptr);
    EXPECT_FALSE(app.isHeadless());
    EXPECT_TRUE(app.vadozController()->panel()->isVisible());
    // The first dump is there before the driver asks for anything.
    EXPECT_TRUE(std::filesystem::exists(hooksFolder.path() / "d.json"));

    test::UITestChannelDriver driver(hooksFolder.path() / "c.sock");
    // The channel's click has the same effect as the menu's toggle on a compact vadoz: it opens
    // the overview.
    EXPECT_EQ(driver.command("click"), "{\"ok\":true}");
    EXPECT_EQ(app.viewModel()->presentation(), VadozPresentation::overview());
}

// The environment asks for hooks, a channel, a dump and a headless run, but no factory is passed.
// Every one of these has to be ignored, so the panel shows and the hooks folder stays empty, with
// neither socket nor dump in it.
TEST_F(AppDelegateFixture, ABuildWithoutTheHooksIgnoresTheSwitches)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(false, automation(true));
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "uiTestHooks"), journal.end());
    EXPECT_EQ(app.uiTestHooks(), nullptr);
    EXPECT_FALSE(app.isHeadless());
    EXPECT_TRUE(app.vadozController()->panel()->isVisible());
    EXPECT_TRUE(std::filesystem::is_empty(hooksFolder.path()));
}

TEST_F(AppDelegateFixture, HeadlessHooksShowNoPanelAndNoMenuButTheModelRuns)
{
    test::HerdrStandIn herdr;
    writeDefaults("{\"socketPathOverride\":\"" + herdr.socketPath() + "\"}");
    // The flag given to launch is false, so the headless state can come only from the environment,
    // by way of the hooks.
    AppDelegate &app = launch(false, automation(true), &UITestHooks::make);
    ASSERT_NE(app.uiTestHooks(), nullptr);
    EXPECT_TRUE(app.isHeadless());
    EXPECT_FALSE(app.vadozController()->panel()->isVisible());
    EXPECT_FALSE(app.menuBar()->hasStatusItem());
    // The pill is left without its menu as well, unlike a visible run without a tray, where it
    // takes the menu over.
    EXPECT_NE(app.vadozController()->rootView()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds));
}

TEST_F(AppDelegateFixture, TheScreenSaverFilesAreWrittenIntoTheDataFolderWhileTheExtraIsOn)
{
    writeDefaults("{\"setupCompleted\":true,\"screenSaverExtraEnabled\":true,\"screenSaveStyle\":\"aurora\"}");
    const std::filesystem::path data = folder.path() / "data";
    launch(true, {{"XDG_DATA_HOME", data.string()}});
    const std::filesystem::path status = data / "velquin" / "screensaver-status.json";
    const std::filesystem::path configuration = data / "velquin" / "screensaver-configuration.json";
    // Waits for the configuration file alone and then expects the status file at once, so the
    // status file has to be on disk no later than the configuration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(configuration); }, watchdogMilliseconds));
    EXPECT_TRUE(std::filesystem::exists(status));
    std::ifstream file(configuration);
    std::stringstream text;
    text << file.rdbuf();
    // Compared as exact text, which fixes the key order and the missing spaces too. The style
    // comes from the preferences written above.
    EXPECT_EQ(text.str(), "{\"schema\":1,\"style\":\"aurora\",\"wallpapers\":[]}");
}

// Without XDG_DATA_HOME the files go under $HOME (not the user database's home), and the status
// file (agent, tab and folder names) goes when the extra is turned off and when the app quits with
// the extra off.
TEST_F(AppDelegateFixture, TheScreenSaverFilesFollowHomeAndTheStatusFileLeavesWithTheExtra)
{
    writeDefaults("{\"setupCompleted\":true,\"screenSaverExtraEnabled\":true}");
    const std::filesystem::path home = folder.path() / "home";
    launch(true, {{"HOME", home.string()}});
    const std::filesystem::path status = home / ".local/share/velquin/screensaver-status.json";
    const std::filesystem::path configuration = home / ".local/share/velquin/screensaver-configuration.json";
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(configuration); }, watchdogMilliseconds));
    EXPECT_TRUE(std::filesystem::exists(status));

    // Only the status file goes. The configuration stays on disk, as the check after the wait
    // confirms.
    delegate->settings()->setScreenSaverExtraEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(status); }, watchdogMilliseconds));
    EXPECT_TRUE(std::filesystem::exists(configuration));

    // One left behind, as by an earlier run, goes when the app quits.
    std::ofstream(status) << "{}";
    // No applicationWillTerminate is called here, so destroying the delegate has to be enough to
    // remove the file.
    delegate.reset();
    EXPECT_FALSE(std::filesystem::exists(status));
}

TEST_F(AppDelegateFixture, TheAutomationPreferencesSuiteNeedsAHooksBuild)
{
    // Both folder variables point into the temporary folder, so the standard path that the second
    // start resolves lies there too and not among the user's own preferences.
    SocketPath::Environment environment{{"VELQUIN_PI_UI_HOOKS", "1"},
                                        {"VELQUIN_PI_UI_DEFAULTS_SUITE", "VelquinAppUAT.delegate"},
                                        {"XDG_CONFIG_HOME", folder.path().string()},
                                        {"HOME", folder.path().string()}};
    // The factory is there, whatever it builds: the build has the hooks.
    const UITestHooksFactory noHooks = [](VadozViewModel &, const SocketPath::Environment &) {
        return std::unique_ptr<UITestHooking>();
    };
    // Passes no store, which leaves the choice to the delegate. The factory returns no hooks, but
    // it is set, and that alone makes the suite name count.
    launch(true, environment, noHooks, false);
    auto *store = dynamic_cast<JSONFileUserDefaultsStore *>(delegate->settings()->defaults().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->path(), JSONFileUserDefaultsStore::suitePath(environment, "VelquinAppUAT.delegate"));

    // The store pointer from the first start dangles from here until it is fetched again below.
    // The second start has the same environment and no factory, so the suite name is ignored and
    // the standard path is used.
    delegate.reset();
    launch(true, environment, {}, false);
    store = dynamic_cast<JSONFileUserDefaultsStore *>(delegate->settings()->defaults().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->path(), JSONFileUserDefaultsStore::standardPath(environment));
}

// The first-run decision: a fresh install and an unfinished setup open the wizard; a finished
// setup and an install from before the wizard open nothing.
TEST_F(AppDelegateFixture, StartUpOpensTheWizardOnlyWhileSetupIsUnfinished)
{
    // One start and what it should lead to. No value in defaults means that there is no file at
    // all, which is the fresh install.
    struct Case {
        const char *name;
        std::optional<std::string> defaults;
        bool wizard;
        bool setupCompleted;
    };
    for (const Case &start : {Case{"fresh", std::nullopt, true, false},
                              Case{"unfinished", "{\"setupCompleted\":false,\"soundEnabled\":true}", true, false},
                              Case{"finished", "{\"setupCompleted\":true}", false, true},
                              Case{"fromBeforeTheWizard", "{\"soundEnabled\":false}", false, true}}) {
        SCOPED_TRACE(start.name);
        // Every case starts from its own file. The delegate goes first so that it cannot write
        // again after the removal, and the file goes because the case before may have stored
        // setupCompleted in it, which would turn a fresh install into something else.
        delegate.reset();
        std::filesystem::remove(defaultsPath());
        if (start.defaults)
            writeDefaults(*start.defaults);
        AppDelegate &app = launch(false);
        ASSERT_NE(app.onboardingWindows(), nullptr);
        // The window is looked up by name and compared as present or absent. The two null checks
        // after it make sure that no other onboarding window opens in its place.
        EXPECT_EQ(app.onboardingWindows()->window("Set up Velquin") != nullptr, start.wizard);
        EXPECT_EQ(app.onboardingWindows()->upgradeWindow(), nullptr);
        EXPECT_EQ(app.onboardingWindows()->permissionsWindow(), nullptr);
        EXPECT_EQ(app.settings()->setupCompleted(), start.setupCompleted);
        if (start.wizard) {
            // Closed before Finish: still not set up, so the next start asks again.
            app.onboardingWindows()->setupWindow()->close();
            EXPECT_FALSE(app.settings()->setupCompleted());
            EXPECT_EQ(storedDefaults().value("setupCompleted"), QJsonValue(false));
        }
    }
}

// There is no preferences file, the same state that opens the wizard in a visible start, so being
// headless is the one thing that holds it back. The setup stays unfinished.
TEST_F(AppDelegateFixture, HeadlessStartUpOpensNoWizard)
{
    AppDelegate &app = launch(true);
    EXPECT_FALSE(app.settings()->setupCompleted());
    EXPECT_EQ(app.onboardingWindows()->setupWindow(), nullptr);
}

TEST_F(AppDelegateFixture, TheMenusSetupRowOpensThePermissionsPage)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(false);
    // The rows are filled by rebuild, so it has to run before the search. The search goes by part
    // of the text and keeps the last match, so a further row containing "Setup" would take the
    // place of this one.
    app.menuBar()->rebuild();
    QAction *setup = nullptr;
    for (QAction *action : app.menuBar()->menu()->actions()) {
        if (action->text().contains(QStringLiteral("Setup")))
            setup = action;
    }
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isEnabled());
    setup->trigger();
    // The lookup takes the page's bare name, while the title on the window itself has "Velquin · "
    // in front of it.
    ASSERT_NE(app.onboardingWindows()->window("Setup & permissions"), nullptr);
    EXPECT_EQ(app.onboardingWindows()->window("Setup & permissions")->windowTitle(),
              QStringLiteral("Velquin \u00b7 Setup & permissions"));
}

TEST_F(AppDelegateFixture, AutomationRowsActOnTheSetupWindowsAndSayWhenTheyCannot)
{
    writeDefaults("{\"setupCompleted\":true}");
    AppDelegate &app = launch(false, automation(false), &UITestHooks::make);
    test::UITestChannelDriver driver(hooksFolder.path() / "c.sock");
    // Reads the file anew on each call. Nothing waits between a command and this read, so the dump
    // has to be up to date by the time the reply arrives.
    const auto dumped = [this] {
        std::ifstream file(hooksFolder.path() / "d.json");
        std::stringstream text;
        text << file.rdbuf();
        return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
    };
    // A reply without an error gives an empty string, so a command that wrongly succeeds fails the
    // comparison with its message.
    const auto error = [](const QByteArray &reply) {
        return QJsonDocument::fromJson(reply).object().value("error").toString().toStdString();
    };
    OnboardingWindowController &windows = *app.onboardingWindows();

    EXPECT_EQ(driver.command("permissions"), "{\"ok\":true}");
    EXPECT_NE(windows.window("Setup & permissions"), nullptr);
    // Buttons are pressed by their label. This one trades windows: the permissions page closes and
    // the wizard opens.
    EXPECT_EQ(driver.command("press", "Run setup again"), "{\"ok\":true}");
    EXPECT_EQ(windows.window("Setup & permissions"), nullptr);
    EXPECT_NE(windows.window("Set up Velquin"), nullptr);
    EXPECT_EQ(driver.command("press", "Set up"), "{\"ok\":true}");
    EXPECT_EQ(dumped().value("onboarding").toObject().value("step").toString(), QStringLiteral("herdr"));
    EXPECT_EQ(dumped().value("onboarding").toObject().value("marks").toArray().first().toString(),
              QStringLiteral("Welcome:done"));
    EXPECT_EQ(error(driver.command("press", "Nope")), "No setup button is labelled \"Nope\".");

    // The last word is the file name and the rest is the window's title: "Set up Velquin
    // wizard.png" saves the window "Set up Velquin" as wizard.png in the hooks folder. Titles may
    // therefore contain spaces and file names may not.
    EXPECT_EQ(driver.command("window-snapshot", "Set up Velquin wizard.png"), "{\"ok\":true}");
    EXPECT_TRUE(std::filesystem::exists(hooksFolder.path() / "wizard.png"));
    // The title is split off in the same way before the lookup fails, so the message names
    // "Velquin updated" without the file name.
    EXPECT_EQ(error(driver.command("window-snapshot", "Velquin updated notice.png")),
              "No setup window titled \"Velquin updated\" is open.");
    EXPECT_EQ(driver.command("upgrade"), "{\"ok\":true}");
    EXPECT_NE(windows.window("Velquin updated"), nullptr);
    EXPECT_EQ(driver.command("update-checks", "on"), "{\"ok\":true}");
    EXPECT_EQ(dumped().value("onboarding").toObject().value("automaticUpdateChecks"), QJsonValue(true));

    // Each of these rows is refused for a reason of its own, and the channel keeps answering after
    // every refusal.
    EXPECT_EQ(error(driver.command("choose", "one")), "The argument is not a whole number in range.");
    EXPECT_EQ(error(driver.command("select", "only-one-word")), "The argument must be a session id and a pane id.");
    EXPECT_EQ(error(driver.command("shortcut-reset", "noSuchShortcut")), "There is no shortcut with that id.");
    EXPECT_EQ(error(driver.command("notif-revoke")), "Notification permission is not simulated in this run.");
    EXPECT_EQ(error(driver.command("frobnicate")), "There is no command \"frobnicate\".");

    // Without the windows' controller the setup rows cannot act.
    app.uiTestHooks()->setOnboarding({});
    // All rows get the same argument, although "Finish" is no valid value for update-checks. The
    // missing windows have to be reported before the argument is looked at.
    for (const char *row : {"setup", "permissions", "upgrade", "press", "update-checks"})
        EXPECT_EQ(error(driver.command(row, "Finish")), "Setup has no windows in this run.") << row;
    // The key has to be there with a null value: isNull() is false for a key that is absent.
    EXPECT_TRUE(dumped().value("onboarding").isNull());
}

TEST_F(AppDelegateFixture, TheScreenSaverShortcutIsFollowedFromStartUpAndLetGoAtShutDown)
{
    AppDelegate &app = launch(true);
    ASSERT_NE(app.screenSaverAutomation(), nullptr);
    ScreenSaverHotKeyRegistrar *hotKey = app.screenSaverHotKeys();
    ASSERT_NE(hotKey, nullptr);
    EXPECT_TRUE(hotKey->isStarted());
    // A headless run has no grabs: the chord is registered and refused as unavailable.
    app.settings()->setScreenSaverExtraEnabled(true);
    app.settings()->assign(
        GlobalKeyboardShortcut{37, GlobalKeyboardShortcut::controlBit | GlobalKeyboardShortcut::optionBit, "L"},
        AppShortcutID::screenSaver);
    // The registration is tried through the event loop, so the state is awaited. The extra was
    // turned on before the chord was assigned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hotKey->state() == ScreenSaverHotKeyRegistrationState::unavailable(-1); },
                                watchdogMilliseconds));
    // The registrar is still read after this call, so termination has to stop it without
    // destroying it.
    app.applicationWillTerminate();
    EXPECT_FALSE(hotKey->isStarted());
}

} // namespace
} // namespace velquin
