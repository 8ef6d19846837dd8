/*
 * Tests the saver from the dismissal rules up to painted pixels. The rules are first tried alone
 * with explicit times and points, then through a window that turns Qt events into them and calls
 * back when it should end. After that the view is checked by itself: how frames and refreshes
 * share the clock, and whether the card elements match the painted cards. A dismissal measures
 * from the time and pointer position it was created with and remembers having asked, so a case
 * that must start fresh needs a new one.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWindow.h"
#include "ScreenSaveKit/ScreenSaveDismissal.h"
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"
#include "VelquinApp/ScreenSave/ScreenSaveView.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "support/FakeClock.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Input = ScreenSaveDismissal::Input;
using Verdict = ScreenSaveDismissal::Verdict;

// The rules as a person meets them: presses end it at once, the pointer only after the grace
// period and a clear move, releases and modifiers never.
TEST(ScreenSaveDismissal, DecidesByInputTimeAndDistance)
{
    struct Case {
        const char *name;
        Input input;
        std::chrono::milliseconds after;
        QPointF pointer;
        Verdict verdict;
    };
    const QPointF start(100, 100);
    // Distance is a straight line: (110, 110) is 10 points off on each axis but about 14.14 away,
    // so it dismisses. Exactly 14 points is enough while 13.9 is not; exactly 600 ms is not enough
    // while 601 ms is.
    for (const Case &c : {
             Case{"a press at once", Input::press, 0ms, start, Verdict::dismiss},
             Case{"a press within the grace", Input::press, 100ms, start, Verdict::dismiss},
             Case{"a drift of 10 points late", Input::movement, 5000ms, QPointF(110, 100), Verdict::passOn},
             Case{"14 points after the grace", Input::movement, 601ms, QPointF(100, 114), Verdict::dismiss},
             Case{"diagonal 14 points after the grace", Input::movement, 700ms, QPointF(110, 110), Verdict::dismiss},
             Case{"13.9 points after the grace", Input::movement, 700ms, QPointF(113.9, 100), Verdict::passOn},
             Case{"14 points at 0.5 s", Input::movement, 500ms, QPointF(114, 100), Verdict::passOn},
             Case{"14 points at exactly 0.6 s", Input::movement, 600ms, QPointF(114, 100), Verdict::passOn},
             Case{"a release or modifier", Input::other, 5000ms, QPointF(500, 500), Verdict::passOn},
         }) {
        const TimePoint shown = TimePoint(std::chrono::seconds(1'800'000'000));
        // Built anew for each case, because after one dismissal the same object answers a press
        // with swallow.
        ScreenSaveDismissal dismissal(shown, start);
        EXPECT_EQ(dismissal.take(c.input, c.pointer, shown + c.after), c.verdict) << c.name;
        EXPECT_EQ(dismissal.didRequestDismiss(), c.verdict == Verdict::dismiss) << c.name;
    }
}

TEST(ScreenSaveDismissal, AsksOnceAndSwallowsWhatWouldAskAgain)
{
    const TimePoint shown = TimePoint(std::chrono::seconds(1'800'000'000));
    ScreenSaveDismissal dismissal(shown, QPointF(0, 0));
    // Too early: passed on, and a later event at the same spot does end it.
    EXPECT_EQ(dismissal.take(Input::movement, QPointF(20, 0), shown + 500ms), Verdict::passOn);
    // Same point as the call before: the distance is taken from the start, not from the last
    // event, so the early move still counts.
    EXPECT_EQ(dismissal.take(Input::movement, QPointF(20, 0), shown + 700ms), Verdict::dismiss);
    EXPECT_EQ(dismissal.take(Input::press, {}, shown + 800ms), Verdict::swallow);
    // Having asked does not swallow everything: input that could not dismiss anyway is still
    // passed on.
    EXPECT_EQ(dismissal.take(Input::other, {}, shown + 800ms), Verdict::passOn);
}

class ScreenSaveWindowFixture : public testing::Test {
protected:
    // Puts a new, never shown window in place of the old one, with the pointer starting at (200,
    // 200). The count in `asked` carries on from the previous window, so callers reset it where
    // that matters.
    ScreenSaveWindow &makeWindow()
    {
        auto *view =
            new ScreenSaveView(ScreenSaveView::Sources{{}, {}, {}, clock, nullptr, std::nullopt}, std::nullopt, 0, 1);
        window = std::make_unique<ScreenSaveWindow>(view, clock, QPointF(200, 200), [this] { ++asked; });
        window->resize(320, 200);
        return *window;
    }

    // sendEvent() delivers the event before returning, so `asked` can be checked straight after.
    bool send(QEvent &&event) { return QApplication::sendEvent(window.get(), &event); }
    QMouseEvent move(QPointF global)
    {
        return QMouseEvent(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<ScreenSaveWindow> window;
    int asked = 0;
};

// Real Qt events, as the window receives them: what ends the screen save and what does not.
TEST_F(ScreenSaveWindowFixture, QtEventsEndItAsAPersonExpects)
{
    struct Case {
        const char *name;
        // A function that makes the event, not the event itself: the cases are copied out of an
        // initializer list, and a unique_ptr cannot be copied.
        std::function<std::unique_ptr<QEvent>()> event;
        bool ends;
    };
    const QPointF inside(10, 10);
    // Shift and Control arrive as ordinary KeyPress events, so the window has to look at the key
    // and not just at the event type.
    const std::vector<Case> cases{
        {"key press", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
        {"escape", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }, true},
        {"key release", [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); },
         false},
        {"shift alone", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); },
         false},
        {"control alone",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier); }, false},
        {"click",
         [inside] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier);
         },
         true},
        {"right click",
         [inside] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, inside, inside, Qt::RightButton,
                                                  Qt::RightButton, Qt::NoModifier);
         },
         true},
        {"button release",
         [inside] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, inside, inside, Qt::LeftButton,
                                                  Qt::NoButton, Qt::NoModifier);
         },
         false},
        {"scroll",
         [inside] {
             // The pixel delta is empty and the angle delta is 120, one notch of an ordinary
             // wheel, since Qt counts in eighths of a degree.
             return std::make_unique<QWheelEvent>(inside, inside, QPoint(), QPoint(0, 120), Qt::NoButton,
                                                  Qt::NoModifier, Qt::NoScrollPhase, false);
         },
         true},
    };
    for (const Case &c : cases) {
        // Both the count and the window start over, since a window that has asked once swallows
        // later presses and the next case would see 0.
        asked = 0;
        makeWindow();
        std::unique_ptr<QEvent> event = c.event();
        QApplication::sendEvent(window.get(), event.get());
        EXPECT_EQ(asked, c.ends ? 1 : 0) << c.name;
    }
}

TEST_F(ScreenSaveWindowFixture, ThePointerEndsItOnlyAfterTheGraceAndAClearMove)
{
    makeWindow();
    send(move(QPointF(210, 200)));
    clock->advance(5s);
    send(move(QPointF(210, 200)));
    EXPECT_EQ(asked, 0) << "a drift of 10 points";

    asked = 0;
    // Set before makeWindow(), which hands the current clock to the window and its view; advancing
    // a clock set afterwards would not reach them.
    clock = std::make_shared<test::FakeClock>();
    makeWindow();
    clock->advance(500ms);
    send(move(QPointF(214, 200)));
    EXPECT_EQ(asked, 0) << "14 points at 0.5 s";
    clock->advance(200ms);
    // 500 ms plus 200 ms is past the 600 ms grace, and the pointer is where it was: 14 points from
    // the start, none from the previous event.
    send(move(QPointF(214, 200)));
    EXPECT_EQ(asked, 1) << "the same place once 0.6 s have passed";
    // Each window asks once; what follows is swallowed.
    send(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    send(move(QPointF(400, 400)));
    EXPECT_EQ(asked, 1);
}

// Between the once-a-second refreshes the backdrop and the orbs move at the frame rate; with
// reduced motion nothing moves, so nothing paints between refreshes.
TEST(ScreenSaveViewFrames, MoveBetweenRefreshesUnlessMotionIsReduced)
{
    auto clock = std::make_shared<test::FakeClock>();
    test::FakeReduceMotion motion;
    motion.value = false;
    // The view has refreshed by the time it is built, so its status already carries the clock's
    // time and the frame timer runs. `motion` is passed by address and has to outlive the view.
    ScreenSaveView view(ScreenSaveView::Sources{{}, {}, {}, clock, &motion, std::nullopt}, std::nullopt, 0, 1);
    ASSERT_TRUE(view.frameTimer().isActive());
    const TimePoint refreshed = view.statusView()->now();
    clock->advance(42ms);
    view.advanceFrame();
    // A frame moves the painted time by the 42 ms that passed, while the snapshot keeps its stamp
    // until the next refresh.
    EXPECT_EQ(view.statusView()->now(), refreshed + 42ms);
    EXPECT_EQ(view.statusView()->snapshot().generatedAt, refreshed) << "a frame paints the data of the refresh";

    motion.value = true;
    // A changed motion setting is picked up by a refresh, which stops the frame timer or starts it
    // again.
    view.refresh();
    EXPECT_FALSE(view.frameTimer().isActive());
    motion.value = false;
    view.refresh();
    EXPECT_TRUE(view.frameTimer().isActive());
}

class FixedSnapshots final : public ScreenSaveSnapshotSource {
public:
    std::optional<ScreenSaveSnapshot> screenSaveSnapshot(TimePoint at) const override
    {
        return ScreenSaveSnapshot(at, ScreenSaveConnection::connected, agents);
    }
    std::vector<ScreenSaveAgentSnapshot> agents;
};

// Varies agents by their number so that neighbours differ. Number 0 is remote with session
// build-box, claude, blocked, and active for 150 seconds; number 1 is local without a session,
// codex, working, and active for 210.
ScreenSaveAgentSnapshot namedAgent(int number, TimePoint now)
{
    ScreenSaveAgentSnapshot agent;
    agent.id = "local/p" + std::to_string(number);
    agent.sessionLabel = number % 2 == 0 ? std::optional<std::string>("build-box") : std::nullopt;
    agent.isRemote = number % 2 == 0;
    agent.taskTitle = "Task number " + std::to_string(number);
    agent.agentName = number % 3 == 0 ? "claude" : "codex";
    agent.modelName = "opus-4";
    agent.workspaceLabel = "velquin";
    agent.tabTitle = "tab " + std::to_string(number);
    agent.status = number % 4 == 0 ? ScreenSaveStatus::blocked : ScreenSaveStatus::working;
    agent.stateText = number % 4 == 0 ? "Waiting for approval" : "Editing files";
    agent.activeSince = now - std::chrono::seconds(150 + number * 60);
    return agent;
}

// A screen reader finds each card shown by its sentence, and only the cards of the page shown.
TEST(ScreenSaveViewCards, EachCardShownCarriesItsAccessibleName)
{
    auto clock = std::make_shared<test::FakeClock>();
    auto snapshots = std::make_shared<FixedSnapshots>();
    for (const int count : {3, 14}) {
        SCOPED_TRACE(count);
        snapshots->agents.clear();
        for (int number = 0; number < count; ++number)
            snapshots->agents.push_back(namedAgent(number, clock->now()));
        ScreenSaveView view(ScreenSaveView::Sources{snapshots, {}, {}, clock, nullptr, std::nullopt}, std::nullopt, 0,
                            1);
        // Sized before the refresh because the cards are laid out in the view's rectangle, and
        // cards() below is asked with the same one.
        view.resize(1280, 800);
        view.refresh();
        const std::vector<ScreenSaveStatusView::Card> cards = view.statusView()->cards(QRectF(view.rect()));
        const std::vector<QWidget *> elements = view.cardElements();
        // Guards the comparisons: two empty lists would be equal in size and the loop would check
        // nothing.
        ASSERT_FALSE(cards.empty());
        ASSERT_EQ(elements.size(), cards.size());
        EXPECT_LE(int(elements.size()), count);
        for (std::size_t index = 0; index < elements.size(); ++index) {
            EXPECT_EQ(elements[index]->objectName(), QStringLiteral("screenSaveAgentCard"));
            EXPECT_EQ(elements[index]->accessibleName().toStdString(), cards[index].accessibleName);
            EXPECT_EQ(elements[index]->geometry(), cards[index].frame.toAlignedRect());
            // With this attribute mouse events go to what lies underneath, so a card cannot get in
            // the way of a click that ends the saver.
            EXPECT_TRUE(elements[index]->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        // The first card's sentence, as the card says it (one page holds all three).
        const ScreenSaveAgentSnapshot &first = snapshots->agents.front();
        if (count == 3) {
            // For agent 0 this reads "claude, in velquin, tab 0, opus-4, session build-box,
            // Waiting for approval, 2m elapsed": its 150 seconds are 2.5 minutes, cut down to 2.
            // The task title is not part of it.
            EXPECT_EQ(elements.front()->accessibleName().toStdString(),
                      first.agentName + ", in velquin, tab 0, opus-4, session build-box, " + first.stateText +
                          ", 2m elapsed");
        }
        // The elements draw nothing of their own over the dashboard.
        const QImage withElements = view.grab().toImage();
        for (QWidget *element : elements)
            element->hide();
        EXPECT_EQ(view.grab().toImage(), withElements);
        view.refresh();
        EXPECT_TRUE(withElements.save(test::outputFolder(QStringLiteral("ScreenSave")) +
                                      QStringLiteral("/ScreenSaveView-%1-agents.png").arg(count)));
    }
}

} // namespace
} // namespace velquin
