#include "VelquinApp/Shell/AppDelegate.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/Alerts/AgentNotificationController.h"
#include "VelquinApp/Alerts/AgentNotificationScheduling.h"
#include "VelquinApp/Alerts/ChimePlayback.h"
#include "VelquinApp/Alerts/DoNotDisturbProbing.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/LoginItemControlling.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Shell/MenuBarController.h"
#include "VelquinApp/Shell/UpdateChecker.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velquin {
namespace {

constexpr int watchdogMilliseconds = 30'000;

class QuietScheduler final : public AgentNotificationScheduling {
public:
    const ResponseHandler &responseHandler() const override { return handler; }
    void setResponseHandler(ResponseHandler value) override { handler = std::move(value); }
    void registerCategories() override { ++registrations; }
    Task<AgentNotificationAuthorization> authorizationStatus() override
    {
        co_return AgentNotificationAuthorization::authorized;
    }
    Task<bool> requestAuthorization() override { co_return true; }
    Task<> add(AgentNotificationRequest) override { co_return; }
    Task<std::vector<ScheduledAgentNotification>> deliveredNotifications() override { co_return {}; }
    Task<std::vector<ScheduledAgentNotification>> pendingNotifications() override { co_return {}; }
    void removeDelivered(const std::vector<std::string> &) override {}
    void removePending(const std::vector<std::string> &) override {}
    void removeAll() override {}

    ResponseHandler handler;
    int registrations = 0;
};

class SilentChime final : public ChimePlayback {
public:
    bool hasSound() const override { return true; }
    void play(double) override {}
};

class NeverDisturbed final : public DoNotDisturbProbing {
public:
    bool doNotDisturbEnabled() const override { return false; }
};

class RecordingLoginItem final : public LoginItemControlling {
public:
    void setEnabled(bool enabled) override { calls.push_back(enabled); }
    std::vector<bool> calls;
};

class AppDelegateFixture : public ::testing::Test {
protected:
    ~AppDelegateFixture() override
    {
        delegate.reset();
        // Stopped loops end through queued calls; let them before the next test.
        EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, watchdogMilliseconds));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::filesystem::path defaultsPath() const { return folder.path() / "defaults.json"; }
    void writeDefaults(const std::string &json) { std::ofstream(defaultsPath()) << json; }
    QJsonObject storedDefaults() const
    {
        std::ifstream file(defaultsPath());
        std::stringstream text;
        text << file.rdbuf();
        return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
    }

    AppDelegate &launch(bool headless)
    {
        AppDelegate::Dependencies deps;
        deps.environment = {};
        deps.store = std::make_shared<JSONFileUserDefaultsStore>(defaultsPath());
        deps.loginItem = loginItem;
        deps.notificationScheduler = scheduler;
        deps.chime = std::make_shared<SilentChime>();
        deps.doNotDisturb = std::make_shared<NeverDisturbed>();
        deps.viewModel.registry.privateFolder = folder.path().string();
        deps.viewModel.registry.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        deps.viewModel.registry.runtimeServices.homeDirectory = folder.path();
        deps.headless = headless;
        deps.trayAvailable = false;
        deps.journal = [this](std::string_view step) { journal.emplace_back(step); };
        delegate = std::make_unique<AppDelegate>(AppLaunchMode::normal(), std::move(deps));
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<QuietScheduler> scheduler = std::make_shared<QuietScheduler>();
    std::shared_ptr<RecordingLoginItem> loginItem = std::make_shared<RecordingLoginItem>();
    std::vector<std::string> journal;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateFixture, StartUpAndShutDownRunInTheirFixedOrder)
{
    test::HerdrStandIn herdr;
    writeDefaults("{\"setupCompleted\":true,\"socketPathOverride\":\"" + herdr.socketPath() + "\"}");
    AppDelegate &app = launch(false);

    EXPECT_EQ(journal,
              (std::vector<std::string>{"existingKeys", "settings", "viewModel", "soundEngine", "updateChecker",
                                        "handOff", "notifications", "vadozWindow", "viewModelStart", "agentHotKeys",
                                        "ignoredSessions", "menuBar", "firstRunDecision"}));
    ASSERT_NE(app.viewModel(), nullptr);
    EXPECT_EQ(app.viewModel()->settings(), app.settings());
    EXPECT_EQ(app.viewModel()->notificationController(), app.agentNotifications());
    EXPECT_EQ(app.viewModel()->updateChecker(), static_cast<UpdateChecking *>(app.updateChecker()));
    EXPECT_TRUE(app.vadozController()->panel()->isVisible());
    EXPECT_NE(app.vadozController()->rootView()->expandedSurface(), nullptr);
    EXPECT_EQ(scheduler->registrations, 1);
    EXPECT_TRUE(static_cast<bool>(scheduler->handler));
    // No tray on the offscreen platform: the menu hangs on the pill instead.
    EXPECT_FALSE(app.menuBar()->hasStatusItem());
    EXPECT_EQ(app.vadozController()->rootView()->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds));

    journal.clear();
    app.applicationWillTerminate();
    EXPECT_EQ(journal, (std::vector<std::string>{"stop agentHotKeys", "stop updateLoop", "stop notifications",
                                                 "stop viewModel", "remove statusItem", "tearDown vadozWindow"}));
    EXPECT_FALSE(static_cast<bool>(scheduler->handler));
    EXPECT_FALSE(app.vadozController()->panel()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() == 0; }, watchdogMilliseconds));

    journal.clear();
    app.applicationWillTerminate();
    EXPECT_TRUE(journal.empty());
}

TEST_F(AppDelegateFixture, AFreshInstallIsMarkedNotSetUpBeforeAnythingReadsIt)
{
    AppDelegate &app = launch(true);
    EXPECT_TRUE(app.existingKeys().empty());
    EXPECT_FALSE(app.settings()->setupCompleted());
    EXPECT_EQ(storedDefaults().value("setupCompleted"), QJsonValue(false));
}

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
    app.settings()->setIgnoredSessionNames({"b", "a"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return app.viewModel()->registry().ignoredLocalSessionNames() == std::set<std::string>{"a", "b"};
        },
        watchdogMilliseconds));
    app.settings()->setLaunchAtLogin(true);
    EXPECT_EQ(loginItem->calls, std::vector<bool>{true});
}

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
    // Rebuilt before it shows: a disabled Settings row until the settings window exists.
    app.menuBar()->rebuild();
    const QList<QAction *> actions = app.menuBar()->menu()->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show / Hide Vadoz");
    EXPECT_FALSE(actions[2]->isEnabled());
    app.menuBar()->perform(MenuBarMenu::Action::quit);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace velquin
