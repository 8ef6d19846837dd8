/*
 * Runs a real AppDelegate through the screen save both as the purpose of the whole process and as
 * a preview inside the ordinary run. The fixture's launch writes the preferences, injects the
 * quiet fakes, starts the delegate and collects the steps it reports in journal. Each test then
 * sends a key press to a screen save window. The same press asks the application to quit in the
 * first mode and only closes the screen save in the second.
 */
#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/ScreenSave/ScreenSaveWindow.h"
#include "VelquinApp/ScreenSave/ScreenSaveWindowController.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Shell/AppDelegate.h"
#include "VelquinApp/Shell/AppDelegateFakes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

constexpr int watchdogMilliseconds = 30'000;

using namespace appdelegatetest;

class AppDelegateScreenSave : public testing::Test {
protected:
    // The delegate goes first, while the folder it was given paths into and the journal its
    // callback writes to still exist. Its detached tasks then get event-loop time to end, and
    // deletions queued with deleteLater are delivered last, so that nothing queued here runs
    // inside the next test.
    ~AppDelegateScreenSave() override
    {
        delegate.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, watchdogMilliseconds));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppDelegate &launch(AppLaunchMode mode, bool headless)
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the store is opened on it.
        std::ofstream(folder.path() / "defaults.json") << "{\"setupCompleted\":true}";
        AppDelegate::Dependencies deps;
        deps.environment = {{"XDG_DATA_HOME", (folder.path() / "data").string()}};
        deps.store = std::make_shared<JSONFileUserDefaultsStore>(folder.path() / "defaults.json");
        deps.loginItem = std::make_shared<RecordingLoginItem>();
        auto notifications = std::make_shared<QuietScheduler>();
        // Has to be set before the pointer is moved into deps, which leaves the local one null.
        notifications->status = AgentNotificationAuthorization::denied;
        deps.notificationScheduler = std::move(notifications);
        deps.chime = std::make_shared<SilentChime>();
        deps.doNotDisturb = std::make_shared<NeverDisturbed>();
        deps.viewModel.registry.privateFolder = folder.path().string();
        deps.viewModel.registry.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        deps.viewModel.registry.runtimeServices.homeDirectory = folder.path();
        deps.headless = headless;
        // Captures the fixture, so the delegate must not outlive it. Declaring delegate after
        // journal keeps that order too.
        deps.journal = [this](std::string_view step) { journal.emplace_back(step); };
        delegate = std::make_unique<AppDelegate>(std::move(mode), std::move(deps));
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Delivers the press synchronously, so callers can check its effects without waiting. It needs
    // at least one window, and the controller is gone from the delegate once it returns, so a
    // caller must fetch it again and not reuse the reference.
    static void pressKey(ScreenSaveWindowController &controller)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(controller.windows().front(), &press);
    }

    test::TemporaryFolder folder;
    std::vector<std::string> journal;
    std::unique_ptr<AppDelegate> delegate;
};

// Started as the screen save: the windows, the model and the files, nothing else, and the first
// key press ends the run.
TEST_F(AppDelegateScreenSave, TheScreenSaveModeShowsOnlyTheScreenSaveAndItsEndQuits)
{
    AppDelegate &app = launch(AppLaunchMode::screenSave(), false);
    // Up to handOff the steps are those of an ordinary launch. After it there is no notifications,
    // vadozWindow or menuBar step, which is why those accessors are null below, although the
    // soundEngine step is reported without an engine being made.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"existingKeys", "settings", "viewModel", "soundEngine", "updateChecker",
                                        "handOff", "startScreenSave", "viewModelStart", "screenSavePublisher"}));
    EXPECT_EQ(app.viewModel()->soundEngine(), nullptr);
    EXPECT_EQ(app.menuBar(), nullptr);
    EXPECT_EQ(app.vadozController(), nullptr);
    EXPECT_EQ(app.agentNotifications(), nullptr);
    EXPECT_TRUE(app.viewModel()->isScreenSaveVisible());
    ASSERT_NE(app.screenSaveController(), nullptr);
    ASSERT_EQ(app.screenSaveController()->windows().size(),
              static_cast<std::size_t>(QGuiApplication::screens().size()));
    // The screen save writes the program's files whether or not the extra is on.
    const std::filesystem::path status = folder.path() / "data/velquin/screensaver-status.json";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(status); }, watchdogMilliseconds));

    QSignalSpy quit(&app, &AppDelegate::quitRequested);
    pressKey(*app.screenSaveController());
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(app.screenSaveController(), nullptr);
    EXPECT_FALSE(app.viewModel()->isScreenSaveVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The preview in the menu-bar run: one screen save at a time, and its end leaves the app running.
TEST_F(AppDelegateScreenSave, APreviewOpensOnceAndItsEndKeepsTheApplication)
{
    AppDelegate &app = launch(AppLaunchMode::normal(), true);
    app.startScreenSave();
    ScreenSaveWindowController *first = app.screenSaveController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(app.viewModel()->isScreenSaveVisible());
    app.startScreenSave();
    EXPECT_EQ(app.screenSaveController(), first);

    QSignalSpy quit(&app, &AppDelegate::quitRequested);
    pressKey(*first);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(app.screenSaveController(), nullptr);
    EXPECT_FALSE(app.viewModel()->isScreenSaveVisible());

    app.startScreenSave();
    ASSERT_NE(app.screenSaveController(), nullptr);
    // Emptied so that the last entry can only come from the shut-down, which here meets a screen
    // save that is still open and has to close it and give the cursor back.
    journal.clear();
    app.applicationWillTerminate();
    EXPECT_EQ(app.screenSaveController(), nullptr);
    EXPECT_EQ(journal.back(), "tearDown screenSave");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace velquin
