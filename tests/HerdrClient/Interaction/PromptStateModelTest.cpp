/*
 * Pins the text spellings of two enums and the value semantics of a pane's prompt state. The enum
 * tests walk a table of value and text pairs and check both directions, printing and parsing, so a
 * changed spelling shows up in either one. The state tests start from a small state, change one
 * thing at a time and look at the fingerprint or at equality. Each test builds its own values, so
 * none depends on another having run.
 */
#include "HerdrClient/Interaction/InteractionRefreshReason.h"
#include "HerdrClient/Interaction/PaneInteractionDraft.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"

#include "CoordinatorFakes.h"
#include "CoordinatorPrinting.h"
#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

TEST(PaneInteractionPhaseTest, RawValuesRoundTripAndOnlyIdleIsFree)
{
    const struct {
        PaneInteractionPhase phase;
        std::string_view text;
        bool busy;
    } cases[] = {
        {PaneInteractionPhase::idle, "idle", false},
        {PaneInteractionPhase::reading, "reading", true},
        {PaneInteractionPhase::responding, "responding", true},
        {PaneInteractionPhase::settling, "settling", true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(rawValue(entry.phase), entry.text);
        EXPECT_EQ(paneInteractionPhaseFromRawValue(entry.text), entry.phase);
        EXPECT_EQ(isBusy(entry.phase), entry.busy);
    }
    // Parsing is exact: "Idle" is not case-folded, "idle " is not trimmed, and "busy" is no phase
    // even though three phases count as busy.
    for (std::string_view text : {"Idle", "SETTLING", "", "idle ", "busy"})
        EXPECT_EQ(paneInteractionPhaseFromRawValue(text), std::nullopt) << text;
}

TEST(InteractionRefreshReasonTest, RawValuesAreTheCaseNames)
{
    const struct {
        InteractionRefreshReason reason;
        std::string_view text;
    } cases[] = {
        {InteractionRefreshReason::newlyBlocked, "newlyBlocked"},
        {InteractionRefreshReason::selected, "selected"},
        {InteractionRefreshReason::revisionChanged, "revisionChanged"},
        {InteractionRefreshReason::fallbackCadence, "fallbackCadence"},
        {InteractionRefreshReason::explicitSelection, "explicitSelection"},
        {InteractionRefreshReason::responseSettled, "responseSettled"},
        {InteractionRefreshReason::manualSettled, "manualSettled"},
    };
    // An assertion rather than an expectation: a reason with no row in the table ends the test
    // here, since the loop below would pass without having checked it.
    ASSERT_EQ(std::size(cases), allCases<InteractionRefreshReason>.size());
    for (const auto &entry : cases) {
        EXPECT_EQ(rawValue(entry.reason), entry.text);
        EXPECT_EQ(interactionRefreshReasonFromRawValue(entry.text), entry.reason);
    }
    EXPECT_EQ(interactionRefreshReasonFromRawValue("ExplicitSelection"), std::nullopt);
}

TEST(PaneInteractionStateTest, FingerprintFollowsTheHeldPrompt)
{
    PaneInteractionState state{.paneID = "p1"};
    // Holding no prompt gives nullopt, not the fingerprint of an empty prompt.
    EXPECT_EQ(state.fingerprint(), std::nullopt);
    EXPECT_EQ(state.draft, PaneInteractionDraft::empty());
    EXPECT_EQ(state.phase, PaneInteractionPhase::idle);

    const PendingInteraction prompt = test::approvalPrompt("p1", "Run the tests?");
    state.interaction = prompt;
    // Nothing but the assignment above is needed for the state to report the prompt's own
    // fingerprint.
    EXPECT_EQ(state.fingerprint(), prompt.fingerprint());
}

TEST(PaneInteractionStateTest, EqualityCoversEveryField)
{
    const PaneInteractionState base{.paneID = "p1", .lastReadAt = TimePoint(std::chrono::seconds(10))};
    PaneInteractionState later = base;
    later.lastReadAt = TimePoint(std::chrono::seconds(11));
    EXPECT_NE(base, later);
    // Copied from base again, not from later, so that blockedSequence is the only difference.
    PaneInteractionState otherSequence = base;
    otherSequence.blockedSequence = 3;
    EXPECT_NE(base, otherSequence);
    EXPECT_EQ(base, PaneInteractionState(base));

    const PaneInteractionDraft attached{
        .text = "yes", .fingerprint = std::nullopt, .state = InteractionDraftState::attached};
    // Same text and no fingerprint on either side, so attached against stale alone must make the
    // drafts unequal.
    PaneInteractionDraft stale = attached;
    stale.state = InteractionDraftState::stale;
    EXPECT_NE(attached, stale);
}

} // namespace
