/*
 * Checks the state behind the panel's drawn surface: its visible size, the hover of the compact
 * pill and the heights of expanded content. Each test builds its own state on the fixture's fake
 * timers, so the delayed hover release runs when a test advances them. For heights, a prepare call
 * seeds both the requested and the rendered height for one piece of content, and later reports
 * move the requested height alone. Signal spies count how often a write is announced.
 */
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include "VelquinApp/Vadoz/VadozFakes.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velquin {
namespace {

using test::FakeViewTimers;
using namespace std::chrono_literals;

// In order: pill width, expanded width, tallest expanded height and top inset. The expected sizes
// below are built from these four numbers.
const VadozGeometry notched{208, 520, 420, 32};
const VadozGeometry plain{190, 520, 420, 0};

class VadozSurfaceStateTest : public ::testing::Test {
protected:
    // The state works with the fixture's own timers, which outlive any state held in a test body.
    // The argument order differs from the constructor's, where reduceMotion comes second.
    std::unique_ptr<VadozSurfaceState> make(VadozGeometry geometry = notched,
                                            CompactIndicatorMode mode = CompactIndicatorMode::revealOnHover,
                                            bool reduceMotion = false)
    {
        return std::make_unique<VadozSurfaceState>(geometry, reduceMotion, mode, timers);
    }
    FakeViewTimers timers;
};

TEST_F(VadozSurfaceStateTest, VisibleSizeByPresentationHoverAndHeight)
{
    struct Case {
        const char *name;
        VadozGeometry geometry;
        CompactIndicatorMode mode;
        bool hovered;
        std::optional<VadozPresentation> presentation;
        double rendered;
        QSizeF expected;
    };
    const auto overview = VadozPresentation::overview();
    // The compact height is the inset plus 3, or plus 12 once the indicator is revealed: 32 + 3 =
    // 35 and 32 + 12 = 44, against 3 and 12 without a notch. Expanded heights are held between 1
    // and the geometry's 420 and rounded up to an even number, so 301 gives 302, 0 becomes 1 and
    // then 2, and 900 gives 420.
    const Case cases[] = {
        {"compact, notch, no hover", notched, CompactIndicatorMode::revealOnHover, false, {}, 0, {208, 35}},
        {"compact, notch, hovered", notched, CompactIndicatorMode::revealOnHover, true, {}, 0, {208, 44}},
        {"compact, notch, always shown", notched, CompactIndicatorMode::alwaysShow, false, {}, 0, {208, 44}},
        {"compact, no notch", plain, CompactIndicatorMode::revealOnHover, false, {}, 0, {190, 3}},
        {"compact, no notch, hovered", plain, CompactIndicatorMode::revealOnHover, true, {}, 0, {190, 12}},
        {"expanded, odd height rounds up",
         notched,
         CompactIndicatorMode::revealOnHover,
         false,
         overview,
         301,
         {520, 302}},
        {"expanded, height 0 draws the smallest even height",
         notched,
         CompactIndicatorMode::revealOnHover,
         false,
         overview,
         0,
         {520, 2}},
        {"expanded, too tall", notched, CompactIndicatorMode::revealOnHover, false, overview, 900, {520, 420}},
    };
    for (const Case &c : cases) {
        auto state = make(c.geometry, c.mode);
        if (c.hovered)
            state->setCompactHovering(true);
        // An absent presentation leaves the state compact, as it was built, and the row's rendered
        // height goes unused.
        if (c.presentation) {
            state->setPresentation(*c.presentation);
            state->setRenderedExpandedHeight(c.rendered);
        }
        EXPECT_EQ(state->visibleSize(), c.expected) << c.name;
    }
}

TEST_F(VadozSurfaceStateTest, HoverRevealsOnlyACompactPillThatRevealsOnHover)
{
    auto overview = make();
    overview->setPresentation(VadozPresentation::overview());
    overview->setCompactHovering(true);
    EXPECT_FALSE(overview->isCompactHovered());

    // In this mode the indicator is revealed by the mode itself, so it shows although no hover was
    // recorded.
    auto always = make(notched, CompactIndicatorMode::alwaysShow);
    always->setCompactHovering(true);
    EXPECT_FALSE(always->isCompactHovered());
    EXPECT_TRUE(always->isCompactIndicatorRevealed());
}

TEST_F(VadozSurfaceStateTest, LeavingReleasesTheHoverAfterTheDelayUnlessThePointerComesBack)
{
    auto state = make();
    QSignalSpy hoverChanges(state.get(), &VadozSurfaceState::compactHoverChanged);
    state->setCompactHovering(true);
    ASSERT_TRUE(state->isCompactHovered());
    // The signal's argument tells whether to animate. Taking the entry out empties the spy, so the
    // later isEmpty check sees just what the re-entry caused.
    EXPECT_TRUE(hoverChanges.takeFirst().at(0).toBool()) << "animated without reduce motion";

    state->setCompactHovering(false);
    timers.advance(200ms);
    // Coming back at 200 ms has to cancel the release. The next 200 ms bring the total to 400,
    // past the 280 ms delay, so a release still running would have fired by then.
    state->setCompactHovering(true);
    timers.advance(200ms);
    EXPECT_TRUE(state->isCompactHovered()) << "re-entering within the delay keeps the hover";
    EXPECT_TRUE(hoverChanges.isEmpty());

    state->setCompactHovering(false);
    // Pins the delay from both sides: still hovered at 279 ms, released at 280.
    timers.advance(279ms);
    EXPECT_TRUE(state->isCompactHovered());
    timers.advance(1ms);
    EXPECT_FALSE(state->isCompactHovered());
}

TEST_F(VadozSurfaceStateTest, ReduceMotionAppliesHoverChangesWithoutAnimation)
{
    auto state = make(notched, CompactIndicatorMode::revealOnHover, true);
    QSignalSpy hoverChanges(state.get(), &VadozSurfaceState::compactHoverChanged);
    state->setCompactHovering(true);
    state->setCompactHovering(false);
    timers.advance(VadozSurfaceState::hoverReleaseDelay);
    // One signal for entering and one for the delayed release. It asserts because the next two
    // lines index into the spy.
    ASSERT_EQ(hoverChanges.size(), 2);
    EXPECT_FALSE(hoverChanges.at(0).at(0).toBool());
    EXPECT_FALSE(hoverChanges.at(1).at(0).toBool());
}

TEST_F(VadozSurfaceStateTest, ModeChangesAndClearingDropTheHoverAtOnce)
{
    auto state = make();
    state->setCompactHovering(true);
    state->setCompactHovering(false);
    state->updateCompactIndicatorMode(CompactIndicatorMode::revealOnHover);
    EXPECT_TRUE(state->isCompactHovered()) << "the same mode leaves a running release alone";
    EXPECT_EQ(timers.pendingCount(), 1u);

    // A real change of mode ends the hover without waiting and also cancels the release that was
    // pending, so no timer is left to fire later.
    state->updateCompactIndicatorMode(CompactIndicatorMode::alwaysShow);
    EXPECT_FALSE(state->isCompactHovered());
    EXPECT_EQ(timers.pendingCount(), 0u);

    auto opening = make();
    opening->setCompactHovering(true);
    opening->clearCompactHover();
    EXPECT_FALSE(opening->isCompactHovered());
}

TEST_F(VadozSurfaceStateTest, OverviewMeasurementsMoveTheRequestedHeightOnlyByFourOrMore)
{
    auto state = make();
    EXPECT_EQ(state->requestedExpandedHeight(), 190) << "seeded with the overview floor";
    state->prepareOverview(300);
    EXPECT_EQ(state->requestedExpandedHeight(), 300);
    EXPECT_EQ(state->renderedExpandedHeight(), 300);
    state->prepareOverview(360);
    EXPECT_EQ(state->requestedExpandedHeight(), 300) << "the same content is not reseeded";

    QSignalSpy requested(state.get(), &VadozSurfaceState::requestedExpandedHeightChanged);
    // From 300, the report of 400 moves the height; 402 is 2 away and is dropped; 404 is exactly 4
    // away and counts. 10 is raised to the floor of 190 and 1000 is cut to the geometry's 420.
    // That makes four changes out of five reports, which is the number of signals expected.
    const std::pair<double, double> reports[] = {{400, 400}, {402, 400}, {404, 404}, {10, 190}, {1000, 420}};
    for (const auto &[report, expected] : reports) {
        state->reportOverviewHeight(report);
        EXPECT_EQ(state->requestedExpandedHeight(), expected) << report;
    }
    EXPECT_EQ(requested.size(), 4);
    EXPECT_EQ(state->renderedExpandedHeight(), 300) << "reports move only the requested height";

    state->reportFocusedHeight(350, 0, "a");
    EXPECT_EQ(state->requestedExpandedHeight(), 420) << "a focused report while the overview shows is ignored";
}

TEST_F(VadozSurfaceStateTest, FocusedContentFloorNeverShrinksForOneIdentity)
{
    auto state = make(plain);
    state->prepareFocused("a:working", 100);
    EXPECT_EQ(state->requestedExpandedHeight(), 300) << "raised to the focused floor";
    state->prepareFocused("a:working", 380);
    EXPECT_EQ(state->requestedExpandedHeight(), 300) << "same identity, new estimate: nothing";

    // The requested height is the sum of the two numbers, 300 + 58 = 358. The content part then
    // becomes a floor of 300, so the next report of 280 + 0 still asks for 300: the second part
    // may shrink, the content part may not.
    state->reportFocusedHeight(300, 58, "a:working");
    EXPECT_EQ(state->requestedExpandedHeight(), 358);
    state->reportFocusedHeight(280, 0, "a:working");
    EXPECT_EQ(state->focusedContentFloor(), 300);
    EXPECT_EQ(state->requestedExpandedHeight(), 300);
    state->reportFocusedHeight(380, 0, "b:working");
    EXPECT_EQ(state->requestedExpandedHeight(), 300) << "another identity's report is ignored";
    state->reportOverviewHeight(400);
    EXPECT_EQ(state->requestedExpandedHeight(), 300);

    // A new identity reseeds the height and resets the content floor to 0; otherwise the floor of
    // the previous card would hold up the new one.
    state->prepareFocused("b:working", 340);
    EXPECT_EQ(state->sizingIdentity(), "focused:b:working");
    EXPECT_EQ(state->focusedContentFloor(), 0);
    EXPECT_EQ(state->requestedExpandedHeight(), 340);
}

TEST_F(VadozSurfaceStateTest, GeometryChangesOnlyLowerTheHeights)
{
    auto state = make();
    state->prepareOverview(400);
    // The lower limit of 360 cuts both heights at once. Restoring 420 gives nothing back, since a
    // limit caps heights and does not ask for more.
    state->updateGeometry({208, 520, 360, 32});
    EXPECT_EQ(state->requestedExpandedHeight(), 360);
    EXPECT_EQ(state->renderedExpandedHeight(), 360);
    state->updateGeometry({208, 520, 420, 32});
    EXPECT_EQ(state->requestedExpandedHeight(), 360);
    EXPECT_EQ(state->renderedExpandedHeight(), 360);
    state->setRenderedExpandedHeight(0);
    EXPECT_EQ(state->renderedExpandedHeight(), 1);
}

TEST_F(VadozSurfaceStateTest, WritesOfEqualValuesNotifyNobody)
{
    auto state = make();
    QSignalSpy changes(state.get(), &VadozSurfaceState::changed);
    state->setPresentation(VadozPresentation::compact());
    state->setReduceMotion(false);
    state->updateCompactIndicatorMode(CompactIndicatorMode::revealOnHover);
    state->setRenderedExpandedHeight(state->renderedExpandedHeight());
    state->clearCompactHover();
    EXPECT_EQ(changes.size(), 0);
    // Both presentations are focused and differ just in their context, so each write has to be
    // announced.
    state->setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    state->setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    EXPECT_EQ(changes.size(), 2) << "focused contexts compare too";
}

} // namespace
} // namespace velquin
