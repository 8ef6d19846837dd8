/*
 * Exercises a draft store that keeps typed text per prompt, keyed by pane ID and prompt
 * fingerprint, and tracks which prompt each pane currently shows. Writing text or observing a
 * prompt makes that prompt the visible one for its pane; a draft whose prompt is replaced or
 * disappears turns stale. A stale draft refuses new text until its prompt is shown again and reuse
 * is confirmed. The cases drive these transitions in sequence, so the order of calls within a test
 * matters.
 */
#include "HerdrClient/Prompts/InteractionDraftStore.h"

#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

#include <string>

using namespace velquin;

namespace {

// Only pane and title vary, so two prompts built here differ in fingerprint exactly when one of
// those differs.
PendingInteraction prompt(std::string paneID, std::string title)
{
    return PendingInteraction{
        .paneID = std::move(paneID),
        .interactionID = std::nullopt,
        .kind = InteractionKind::freeText,
        .title = std::move(title),
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = {},
        .steps = {},
        .presentation =
            InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::textEntry, std::nullopt),
        .capabilities = {InteractionCapability::enterText},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "pi-screen",
                                        .agentID = "pi",
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Builds the expected record with the key computed from the prompt itself, so comparing it with
// the store's result checks key, text and state together. An absent draft compares unequal.
InteractionDraft draft(const PendingInteraction &interaction, std::string text, InteractionDraftState state)
{
    return InteractionDraft{
        .key = InteractionDraftKey{interaction.paneID, interaction.fingerprint()},
        .text = std::move(text),
        .state = state,
    };
}

// GoogleTest constructs a new fixture for each test, so the store starts empty. Prompts a and b
// compete for pane p1, while other repeats a's title in p2.
class InteractionDraftStoreTest : public ::testing::Test {
protected:
    InteractionDraftStore store;
    const PendingInteraction a = prompt("p1", "Which target?");
    const PendingInteraction b = prompt("p1", "Which region?");
    const PendingInteraction other = prompt("p2", "Which target?");
};

TEST_F(InteractionDraftStoreTest, FirstTextAttachesAndShowsThePrompt)
{
    EXPECT_TRUE(store.setText("staging", a));
    EXPECT_EQ(store.draft(a), draft(a, "staging", InteractionDraftState::attached));
    EXPECT_EQ(store.visibleFingerprintByPane().at("p1"), a.fingerprint());

    // Clearing the text leaves an attached, empty draft in place; the entry is not removed.
    EXPECT_TRUE(store.setText("", a));
    EXPECT_EQ(store.draft(a), draft(a, "", InteractionDraftState::attached));
    EXPECT_EQ(store.drafts().size(), 1u);
}

TEST_F(InteractionDraftStoreTest, AnotherPromptMakesTheDraftStaleAndRefusesText)
{
    ASSERT_TRUE(store.setText("staging", a));
    store.observe(b);
    EXPECT_EQ(store.draft(a), draft(a, "staging", InteractionDraftState::stale));

    ASSERT_TRUE(store.setText("eu-west", b));
    // Writing for A shows A again (B's draft turns stale), but A's stale draft refuses.
    EXPECT_FALSE(store.setText("production", a));
    EXPECT_EQ(store.draft(a), draft(a, "staging", InteractionDraftState::stale));
    EXPECT_EQ(store.draft(b), draft(b, "eu-west", InteractionDraftState::stale));
    // The refused write still changed which prompt counts as visible.
    EXPECT_EQ(store.visibleFingerprintByPane().at("p1"), a.fingerprint());
}

TEST_F(InteractionDraftStoreTest, ConfirmedReuseReattaches)
{
    ASSERT_TRUE(store.setText("staging", a));
    store.observe(b);
    store.observe(a);
    // Showing the prompt again does not reattach by itself: confirmReuse refuses attached drafts,
    // so its success here means the draft was still stale.
    EXPECT_TRUE(store.confirmReuse(a));
    EXPECT_EQ(store.draft(a), draft(a, "staging", InteractionDraftState::attached));
    EXPECT_TRUE(store.setText("production", a));
    EXPECT_EQ(store.draft(a)->text, "production");
}

TEST_F(InteractionDraftStoreTest, ReuseIsRefusedUnlessTheStaleDraftsPromptIsShown)
{
    ASSERT_TRUE(store.setText("staging", a));
    EXPECT_FALSE(store.confirmReuse(a)) << "already attached";
    EXPECT_FALSE(store.confirmReuse(b)) << "no draft";

    store.observe(b);
    EXPECT_FALSE(store.confirmReuse(a)) << "another prompt is shown";

    // Showing A first makes the disappearance the reason for the next refusal, not B being on
    // screen.
    store.observe(a);
    store.interactionDisappeared("p1");
    EXPECT_FALSE(store.confirmReuse(a)) << "nothing is shown";
    EXPECT_EQ(store.draft(a)->state, InteractionDraftState::stale);

    InteractionDraftStore fresh;
    EXPECT_FALSE(fresh.confirmReuse(a)) << "pane never observed";
}

TEST_F(InteractionDraftStoreTest, DisappearingAndReobservingChangeOnlyWhatTheyShould)
{
    // A pane that has shown nothing may disappear without gaining an entry.
    store.interactionDisappeared("p1");
    EXPECT_TRUE(store.visibleFingerprintByPane().empty());

    ASSERT_TRUE(store.setText("staging", a));
    // Seeing the same prompt again is not a replacement, so the draft stays attached.
    store.observe(a);
    EXPECT_EQ(store.draft(a)->state, InteractionDraftState::attached);

    store.interactionDisappeared("p1");
    EXPECT_EQ(store.draft(a)->state, InteractionDraftState::stale);
    EXPECT_EQ(store.visibleFingerprintByPane().count("p1"), 0u);
    EXPECT_EQ(store.draft(b), std::nullopt);
}

TEST_F(InteractionDraftStoreTest, PanesAreIndependent)
{
    ASSERT_TRUE(store.setText("staging", a));
    ASSERT_TRUE(store.setText("elsewhere", other));
    // Both ways of turning a draft stale are applied to p1; the draft in p2 must survive them.
    store.observe(b);
    store.interactionDisappeared("p1");
    EXPECT_EQ(store.draft(other), draft(other, "elsewhere", InteractionDraftState::attached));
    EXPECT_EQ(store.visibleFingerprintByPane().at("p2"), other.fingerprint());
}

TEST_F(InteractionDraftStoreTest, PresentationChangesKeepTheSameDraft)
{
    ASSERT_TRUE(store.setText("staging", a));
    PendingInteraction moved = a;
    // Cursor position and pane revision lie outside the fingerprint, so the moved prompt maps to
    // the same key. Comparing whole prompts instead would turn the draft stale on each cursor
    // move.
    moved.presentation.selectedChoiceIndex = 2;
    moved.evidence.paneRevision = 40;
    store.observe(moved);
    EXPECT_EQ(store.draft(a)->state, InteractionDraftState::attached);
}

TEST(InteractionDraftStateTest, ConvertsRawValuesExactly)
{
    EXPECT_EQ(rawValue(InteractionDraftState::attached), "attached");
    EXPECT_EQ(interactionDraftStateFromRawValue("stale"), InteractionDraftState::stale);
    // Matching is case-sensitive, and unknown text gives no value instead of a default state.
    EXPECT_EQ(interactionDraftStateFromRawValue("Stale"), std::nullopt);
}

} // namespace
