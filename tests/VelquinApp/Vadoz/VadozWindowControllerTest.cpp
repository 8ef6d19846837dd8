/*
 * Runs the window controller against fakes for the model, screens, windows, settings, clicks,
 * motion and timers, and checks where the panel stands and what its surface draws. A change to the
 * model reaches the controller through a queued round, so tests call settle() before they look;
 * delayed work needs timers.advance() as well. Screens, placement and motion are set before
 * start() where the first layout depends on them. Reduce motion is on unless a test turns it off,
 * which lets most layouts be checked right after settling.
 */
#include "VelquinApp/Vadoz/VadozWindowController.h"

#include "VelquinApp/Vadoz/VadozControllerFakes.h"
#include "VelquinApp/Vadoz/VadozMotion.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace velquin {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The last argument takes 30 off the usable height, leaving 770 of 800. The right screen starts at
// x = 1000 and is 1600 wide, so its centre is 1800 and a pill 190 wide stands at 1800 - 95 = 1705.
const ScreenDescription leftScreen = plainScreen("DP-1", QRectF(0, 0, 1000, 800), 30);
const ScreenDescription rightScreen = plainScreen("DP-2", QRectF(1000, 0, 1600, 900), 30);

class VadozWindowControllerTest : public ::testing::Test, protected VadozControllerFakes {
protected:
    // Set before the controller exists, so a test can still replace the list ahead of start().
    void SetUp() override { screens.list = {leftScreen, rightScreen}; }

    // Lays the panel out and shows it before the observers are attached; the tests count on all of
    // them running. Without observePresentation(), for example, a changed model would never move
    // the panel.
    void start()
    {
        makeController();
        controller->applyPresentation();
        controller->showPanel();
        controller->observePresentation();
        controller->observeScreenChanges();
        controller->observeAccessibilityOptions();
        controller->observeMouseClicks();
        controller->configureScreenPolling();
    }

    // Lets the queued observation round run.
    static void settle()
    {
        // Several turns, so that work posted while one turn runs gets its chance as well.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    QRect panelGeometry() const { return controller->panel()->geometry(); }
};

TEST_F(VadozWindowControllerTest, StartsCollapsedAtTheTopCentreOfThePreferredScreen)
{
    start();
    // 1000 wide, pill 190: centred at 500; tall enough for the revealed indicator.
    EXPECT_EQ(panelGeometry(), QRect(405, 0, 190, 12));
    EXPECT_FALSE(controller->panel()->isInteractive());
    EXPECT_EQ(controller->currentScreenNumber(), std::string("DP-1"));
    // The window is 12 tall to leave room for the revealed indicator, but the unhovered pill is
    // drawn 3 tall, and the mask follows what is drawn.
    EXPECT_EQ(controller->panel()->inputMask().boundingRect(), QRect(0, 0, 190, 3))
        << "presses below the drawn pill pass through";
}

// No timer is advanced here: with reduce motion on, the window, the content and the input mask
// have all reached their final size after settling, both opening and closing.
TEST_F(VadozWindowControllerTest, UnderReduceMotionEveryTransitionAppliesAtOnce)
{
    start();
    model.agents = 3;
    model.setPresentation(VadozPresentation::overview());
    settle();
    // Estimate: 75 + 3 * 58 = 249, even 250; the visible frame 770 tall allows 420.
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 250));
    EXPECT_TRUE(controller->panel()->isInteractive());
    EXPECT_TRUE(controller->surfaceState().presentation().isOverview());
    EXPECT_EQ(controller->surfaceState().renderedExpandedHeight(), 250);
    EXPECT_EQ(controller->panel()->inputMask().boundingRect(), QRect(0, 0, 520, 250));

    model.setPresentation(VadozPresentation::compact());
    settle();
    EXPECT_EQ(panelGeometry(), QRect(405, 0, 190, 12));
    EXPECT_FALSE(controller->panel()->isInteractive());
    EXPECT_TRUE(controller->surfaceState().presentation().isCompact());
}

TEST_F(VadozWindowControllerTest, AMeasuredHeightMovesThePanelOnlyByFourOrMore)
{
    start();
    model.setPresentation(VadozPresentation::overview());
    settle();
    ASSERT_EQ(panelGeometry().height(), 244);
    // 246 is 2 away from 244 and leaves the window alone; 300 is 56 away and moves both the window
    // and the drawn content.
    controller->surfaceState().reportOverviewHeight(246);
    settle();
    EXPECT_EQ(panelGeometry().height(), 244);
    controller->surfaceState().reportOverviewHeight(300);
    settle();
    EXPECT_EQ(panelGeometry().height(), 300);
    EXPECT_EQ(controller->surfaceState().renderedExpandedHeight(), 300);
}

TEST_F(VadozWindowControllerTest, FocusedCardsAreSizedForTheSelectedAgent)
{
    start();
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    settle();
    EXPECT_EQ(controller->surfaceState().sizingIdentity(), "") << "nothing selected: nothing is seeded";

    // Plain fields announce nothing by themselves, so notify() below is what makes the controller
    // look at the model again.
    model.sizingIdentity = "a:working";
    model.surfaceKind = FocusedPaneSurfaceKind::working;
    model.notify();
    settle();
    EXPECT_EQ(controller->surfaceState().sizingIdentity(), "focused:a:working");
    // 75 + 92 + 58 = 225, raised to the focused floor.
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 300));
    // The two parts are added: 330 + 58 = 388.
    controller->surfaceState().reportFocusedHeight(330, 58, "a:working");
    settle();
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 388));
}

TEST_F(VadozWindowControllerTest, OpeningWithMotionGrowsThePanelFirstAndSpringsTheContentAfterAYield)
{
    // Has to come before start(), so that the first presentation change already finds motion
    // allowed.
    motion.value = false;
    start();
    model.setPresentation(VadozPresentation::overview());
    settle();
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 244)) << "the window grows at once";
    EXPECT_TRUE(controller->panel()->isInteractive());
    EXPECT_TRUE(controller->surfaceState().presentation().isCompact()) << "the content waits one turn";
    // Fires the zero-delay timer that puts the content one turn behind the window. That way the
    // content springs open inside a window that is already large enough.
    timers.advance(0ms);
    EXPECT_TRUE(controller->surfaceState().presentation().isOverview());

    // Closing runs the other way round: the content turns compact first and the window keeps its
    // size, or the closing spring would be cut off at the window's edge.
    model.setPresentation(VadozPresentation::compact());
    settle();
    EXPECT_TRUE(controller->surfaceState().presentation().isCompact());
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 244)) << "the window shrinks only after the spring";
    model.setPresentation(VadozPresentation::overview());
    settle();
    // Covers the whole time of the first closing, so a collapse still scheduled from it would fire
    // here and shrink the reopened window.
    timers.advance(VadozMotion::springDuration);
    EXPECT_EQ(panelGeometry(), QRect(240, 0, 520, 244)) << "reopened before the spring ended: no late collapse";
    EXPECT_TRUE(controller->surfaceState().presentation().isOverview());
}

// The card grows for a taller shelf (an answer on its way), and the agent's next screen, a new card
// sized by its estimate, comes before that growth has run its course: the content is drawn at the
// new card's height, as tall as the window, never at the older height past the window's edge.
TEST_F(VadozWindowControllerTest, ANewCardDuringAHeightChangeIsDrawnAsTallAsItsWindow)
{
    motion.value = false;
    start();
    model.sizingIdentity = "a:blocked:first";
    model.surfaceKind = FocusedPaneSurfaceKind::blocked;
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    settle();
    timers.advance(0ms);
    // Lets real time pass for twice the length of a spring while the event loop turns, because
    // timers.advance() moves the fake timers alone.
    const auto runAnimations = [] {
        const auto until = std::chrono::steady_clock::now() + 2 * VadozMotion::springDuration;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    runAnimations();
    ASSERT_EQ(panelGeometry().height(), 300);
    ASSERT_EQ(controller->surfaceState().renderedExpandedHeight(), 300);

    // 330 + 58 = 388: the window takes this height at once, while the content is still on its way
    // up from 300.
    controller->surfaceState().reportFocusedHeight(330, 58, "a:blocked:first");
    settle();
    ASSERT_EQ(panelGeometry().height(), 388) << "the window grows before the content";
    // The new identity is seeded at 300 while the growth to 388 is still running. If that older
    // animation were left to finish, it would write 388 over the new card's height.
    model.sizingIdentity = "a:blocked:second";
    model.notify();
    settle();
    runAnimations();
    EXPECT_EQ(panelGeometry().height(), 300);
    EXPECT_EQ(controller->surfaceState().renderedExpandedHeight(), 300) << "the content is drawn past the window";
}

TEST_F(VadozWindowControllerTest, APressOutsideTheExpandedPanelCollapsesIt)
{
    start();
    // A receipt is in place so that the last press can be seen to clear it.
    model.sentReceipts.emplace(AgentRef{"s", "p"}, SentReceipt{"sent", "", "", std::nullopt});
    clicks.press(QPoint(10, 500));
    EXPECT_EQ(model.receiptClears, 0) << "a press while collapsed changes nothing";

    model.setPresentation(VadozPresentation::overview());
    settle();
    clicks.press(QPoint(300, 100));
    EXPECT_TRUE(model.presentation().isOverview()) << "a press inside the panel keeps it open";
    // The open panel covers x from 240 up to, but not including, 240 + 520 = 760, so this press
    // lands on the first column outside. The model collapses within the press itself; the window
    // follows after settle().
    clicks.press(QPoint(760, 100));
    EXPECT_TRUE(model.presentation().isCompact()) << "the panel's right edge is outside";
    EXPECT_TRUE(model.sentReceipts.empty());
    settle();
    EXPECT_EQ(panelGeometry(), QRect(405, 0, 190, 12));
}

TEST_F(VadozWindowControllerTest, FollowsTheActiveScreenAfterItStayedPreferredForASecond)
{
    settings.setDisplayPlacement(DisplayPlacement::activeDisplay);
    start();
    EXPECT_TRUE(controller->isScreenPolling());
    windows.active = QRect(1200, 100, 400, 300);
    // 750 ms is short of a second however early the change was noticed. At 1250 ms there is room
    // for the poll that first sees the new screen plus the full second after it.
    timers.advance(750ms);
    EXPECT_EQ(controller->currentScreenNumber(), std::string("DP-1"));
    EXPECT_EQ(panelGeometry().x(), 405);
    timers.advance(500ms);
    EXPECT_EQ(controller->currentScreenNumber(), std::string("DP-2"));
    EXPECT_EQ(panelGeometry(), QRect(1705, 0, 190, 12));

    // Prefers the left screen for half a second and then goes back, which has to drop the
    // candidate; the two seconds that follow must not complete its count.
    windows.active = QRect(10, 10, 100, 100);
    timers.advance(500ms);
    windows.active = QRect(1200, 100, 400, 300);
    timers.advance(2s);
    EXPECT_EQ(controller->currentScreenNumber(), std::string("DP-2")) << "a flip back within the second is forgotten";
}

TEST_F(VadozWindowControllerTest, PollingRunsOnlyWhileFollowingActivityAndNeverTwice)
{
    start();
    EXPECT_FALSE(controller->isScreenPolling());
    EXPECT_EQ(timers.pendingCount(), 0u);
    // Moves between placements that both poll. One pending timer after each step shows that a new
    // poll does not pile up on the old one.
    for (const DisplayPlacement placement :
         {DisplayPlacement::terminalDisplay, DisplayPlacement::activeDisplay, DisplayPlacement::terminalDisplay}) {
        settings.setDisplayPlacement(placement);
        settle();
        EXPECT_TRUE(controller->isScreenPolling());
        EXPECT_EQ(timers.pendingCount(), 1u);
    }
    settings.setDisplayPlacement(DisplayPlacement::vadozDisplay);
    settle();
    EXPECT_FALSE(controller->isScreenPolling());
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(VadozWindowControllerTest, AScreenReconfigurationMovesThePanelAtOnce)
{
    settings.setDisplayPlacement(DisplayPlacement::activeDisplay);
    start();
    windows.active = QRect(1200, 100, 400, 300);
    // No timer is advanced and nothing is settled: a change of the screen list skips the
    // one-second wait, as the panel's screen may be gone, which is the case here.
    screens.change({rightScreen});
    EXPECT_EQ(controller->currentScreenNumber(), std::string("DP-2"));
    EXPECT_EQ(panelGeometry(), QRect(1705, 0, 190, 12));
}

TEST_F(VadozWindowControllerTest, AScreenWithACutOutGetsAPillAsWideAsTheCutOut)
{
    // The side areas leave 1512 - 620 - 692 = 200 for the cut-out, and the pill is 8 wider, 208.
    // It is centred on the screen at 756 - 104 = 652, and its window is 32 + 12 = 44 tall.
    ScreenDescription notched = plainScreen("eDP-1", QRectF(0, 0, 1512, 982), 38);
    notched.safeAreaTop = 32;
    notched.auxiliaryTopLeftArea = QRectF(0, 0, 620, 32);
    notched.auxiliaryTopRightArea = QRectF(820, 0, 692, 32);
    screens.list = {leftScreen, notched};
    start();
    EXPECT_EQ(controller->currentScreenNumber(), std::string("eDP-1"));
    EXPECT_EQ(panelGeometry(), QRect(652, 0, 208, 44));
    EXPECT_EQ(controller->surfaceState().geometry().topContentInset, 32);
}

TEST_F(VadozWindowControllerTest, ReduceMotionChangesReachTheSurface)
{
    start();
    // Reaches the surface without settle(), through the observer that start() attached.
    motion.set(false);
    EXPECT_FALSE(controller->surfaceState().reduceMotion());
    motion.set(true);
    EXPECT_TRUE(controller->surfaceState().reduceMotion());
}

TEST_F(VadozWindowControllerTest, TearDownStopsEverythingAndHidesThePanel)
{
    settings.setDisplayPlacement(DisplayPlacement::activeDisplay);
    start();
    EXPECT_TRUE(controller->panel()->isVisible());
    controller->tearDown();
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_FALSE(clicks.running);
    // The active placement had a poll pending before, so a count of 0 shows that it was cancelled
    // too.
    EXPECT_EQ(timers.pendingCount(), 0u);
    model.setPresentation(VadozPresentation::overview());
    settle();
    EXPECT_EQ(panelGeometry(), QRect(405, 0, 190, 12)) << "no observer is left";
}

} // namespace
} // namespace velquin
