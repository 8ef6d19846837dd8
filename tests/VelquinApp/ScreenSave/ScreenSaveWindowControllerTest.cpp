/*
 * Drives the controller that covers screens with saver windows, hides the pointer and takes both
 * back. The fixture builds it from fake screens, a fake clock, in-memory settings and a temporary
 * support folder; tests fill in the screens, and where needed the configuration file, before
 * calling show(). Dismissal is just a counter here: a window asks through the callback, and the
 * test calls tearDown() itself. Time moves by hand, so a test advances the clock and then calls
 * refresh().
 */
#include "VelquinApp/ScreenSave/ScreenSaveWindowController.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"
#include "VelquinApp/ScreenSave/ScreenSaveView.h"
#include "VelquinApp/ScreenSave/ScreenSaveWindow.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "support/FakeClock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Reports one connected, blocked agent at the time asked. A view showing exactly one agent
// therefore got its data through the snapshot service.
class CountingSource final : public ScreenSaveSnapshotSource {
public:
    std::optional<ScreenSaveSnapshot> screenSaveSnapshot(TimePoint at) const override
    {
        ScreenSaveAgentSnapshot agent;
        agent.id = "local:default/p1";
        agent.agentName = "Claude Code";
        agent.status = ScreenSaveStatus::blocked;
        return ScreenSaveSnapshot(at, ScreenSaveConnection::connected, {agent});
    }
};

ScreenDescription screen(const char *name, QRectF frame)
{
    ScreenDescription description;
    description.number = name;
    description.frame = description.visibleFrame = frame;
    return description;
}

class ScreenSaveWindowControllerFixture : public testing::Test {
protected:
    void SetUp() override { settings = std::make_unique<Settings>(std::make_shared<InMemoryUserDefaultsStore>()); }
    void TearDown() override
    {
        controller.reset();
        // No event loop runs here, so queued deletions have to be delivered by hand. Doing it now
        // destroys the windows while the clock and the screens still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replaces any earlier controller. The settings and screens are passed as plain pointers and
    // must outlive it; the pointer position is fixed so that the real mouse has no say in the
    // result.
    ScreenSaveWindowController &make()
    {
        ScreenSaveWindowController::Services services;
        services.snapshots = std::make_shared<CountingSource>();
        services.screens = &screens;
        services.clock = clock;
        services.pointer = [] { return QPointF(5, 5); };
        services.supportDirectory = folder.path();
        controller =
            std::make_unique<ScreenSaveWindowController>(settings.get(), std::move(services), [this] { ++dismissals; });
        return *controller;
    }
    void writeConfiguration(const std::string &json)
    {
        std::ofstream(ScreenSaveConfigurationLocation::fileURL(folder.path())) << json;
    }

    test::TemporaryFolder folder;
    test::FakeScreens screens;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ScreenSaveWindowController> controller;
    int dismissals = 0;
};

TEST_F(ScreenSaveWindowControllerFixture, CoversEveryScreenInOrderAndAnyWindowEndsIt)
{
    // Sizes and positions all differ, so a window placed on the wrong screen fails the geometry
    // check.
    screens.list = {screen("DP-1", QRectF(0, 0, 640, 480)), screen("HDMI-1", QRectF(640, 0, 800, 600)),
                    screen("DP-2", QRectF(1440, 0, 320, 240))};
    ScreenSaveWindowController &saver = make();
    saver.show();
    ASSERT_EQ(saver.windows().size(), 3u);
    const char *names[] = {"DP-1", "HDMI-1", "DP-2"};
    for (std::size_t index = 0; index < 3; ++index) {
        ScreenSaveWindow *window = saver.windows()[index];
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), screens.list[index].frame.toRect());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const std::optional<ScreenSaveStatusView> &view = window->view()->statusView();
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->screenIndex(), static_cast<std::int64_t>(index));
        EXPECT_EQ(view->screenCount(), 3);
        EXPECT_EQ(view->displayID(), screenSaveDisplayID(names[index]));
        // The model's projection, not the status file.
        ASSERT_EQ(view->snapshot().agents.size(), 1u);
        EXPECT_EQ(view->snapshot().connection, ScreenSaveConnection::connected);
    }
    EXPECT_TRUE(saver.cursorIsHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // A click on the last screen's window asks; tearing down takes all three away.
    QTest::mouseClick(saver.windows()[2], Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    // Copied before tearDown() empties the controller's own list. Each QPointer turns null when
    // its window is destroyed, which the loop below checks once the queued deletions have been
    // delivered.
    std::vector<QPointer<ScreenSaveWindow>> windows = saver.windows();
    saver.tearDown();
    EXPECT_TRUE(saver.windows().empty());
    EXPECT_FALSE(saver.cursorIsHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<ScreenSaveWindow> &window : windows)
        EXPECT_TRUE(window.isNull());
}

TEST_F(ScreenSaveWindowControllerFixture, ShowingTwicePutsUpOneSetAndTearingDownNothingChangesNothing)
{
    screens.list = {screen("DP-1", QRectF(0, 0, 640, 480))};
    ScreenSaveWindowController &saver = make();
    // Nothing has been shown yet, so this must not restore a cursor: Qt's override cursors form a
    // stack shared by the application, and an extra restore would take off somebody else's entry.
    saver.tearDown();
    EXPECT_FALSE(saver.cursorIsHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    saver.show();
    const QPointer<ScreenSaveWindow> first = saver.windows().front();
    saver.show();
    ASSERT_EQ(saver.windows().size(), 1u);
    // The same object, not merely the same number: a second show() must keep the window rather
    // than rebuild it.
    EXPECT_EQ(saver.windows().front(), first);
    saver.tearDown();
    // One hide, one show: nothing of ours is left on Qt's cursor stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ScreenSaveWindowControllerFixture, NoScreenPutsUpNothingAndLeavesThePointer)
{
    // The screen list is left empty. With no window to cover anything, no override cursor is
    // pushed either.
    ScreenSaveWindowController &saver = make();
    saver.show();
    EXPECT_TRUE(saver.windows().empty());
    EXPECT_FALSE(saver.cursorIsHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The style follows the live settings at the next refresh, whatever the file says; only the file's
// wallpapers are taken, and a broken file means none.
TEST_F(ScreenSaveWindowControllerFixture, TheStyleComesFromTheSettingsAndTheWallpapersFromTheFile)
{
    // The style in the file differs from both styles chosen below, so either of them appearing
    // proves where the style came from.
    writeConfiguration(R"({"schema":1,"style":"aurora","wallpapers":[{"displayID":"7","screenIndex":0,)"
                       R"("fileName":"display-7.png"}]})");
    screens.list = {screen("DP-1", QRectF(0, 0, 640, 480))};
    settings->setScreenSaveStyle(ScreenSaveStyleID::classic);
    ScreenSaveWindowController &saver = make();
    saver.show();
    ScreenSaveView *view = saver.windows().front()->view();
    EXPECT_EQ(view->timer().interval(), 1000);
    EXPECT_TRUE(view->timer().isActive());
    EXPECT_EQ(view->statusView()->configuration().style, ScreenSaveStyleID::classic);
    ASSERT_EQ(view->statusView()->configuration().wallpapers.size(), 1u);
    EXPECT_EQ(view->statusView()->configuration().wallpapers.front().fileName, "display-7.png");

    settings->setScreenSaveStyle(ScreenSaveStyleID::currentWallpaper);
    clock->advance(1s);
    // Called directly because advancing the fake clock does not make the real one-second QTimer
    // fire.
    view->refresh();
    EXPECT_EQ(view->statusView()->configuration().style, ScreenSaveStyleID::currentWallpaper);
    EXPECT_EQ(view->statusView()->now(), clock->now());

    // The file replaced by a broken one: still the chosen style, no wallpapers.
    std::filesystem::remove(ScreenSaveConfigurationLocation::fileURL(folder.path()));
    writeConfiguration("{\"wallpapers\":[{\"displayID\":7}]}");
    view->refresh();
    EXPECT_EQ(view->statusView()->configuration().style, ScreenSaveStyleID::currentWallpaper);
    // The entry read earlier is gone: a file that fails to load empties the list instead of
    // leaving the last good wallpapers in place. It also shows that a refresh reads the file again
    // while the window is up.
    EXPECT_TRUE(view->statusView()->configuration().wallpapers.empty());
}

} // namespace
} // namespace velquin
