/*
 * Checks how a pending interaction turns into the progress header of the ask detail: when a header
 * exists, what its text says, and how each dot is labelled, coloured and enabled. The tests build
 * a prompt with a shared helper, adjust the one field they are about, and pass it with a phase to
 * progressHeaderState. The result is optional, so tests that read its text or dots need input that
 * yields a header.
 */
#include "VelquinApp/AskDetail/ProgressHeaderState.h"

#include "VelquinApp/AskDetail/AskDetailTestValues.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

// Grants step navigation by default, so dots are enabled in the idle phase unless a test erases
// that capability.
PendingInteraction withSteps(std::vector<InteractionStep> steps, std::optional<InteractionProgress> progress)
{
    PendingInteraction prompt = test::detailPrompt(InteractionKind::question, "Pick", {test::option("A")});
    prompt.steps = std::move(steps);
    prompt.progress = progress;
    prompt.capabilities.insert(InteractionCapability::navigateSteps);
    return prompt;
}

TEST(ProgressHeaderState, PresentWithProgressTextOrSteps)
{
    EXPECT_FALSE(progressHeaderState(withSteps({}, std::nullopt), PaneInteractionPhase::idle));
    // A progress without a wording gives no text either.
    EXPECT_FALSE(progressHeaderState(withSteps({}, InteractionProgress{2, std::nullopt, std::nullopt}),
                                     PaneInteractionPhase::idle));

    const auto onlySteps =
        progressHeaderState(withSteps({{"A", false, false}}, std::nullopt), PaneInteractionPhase::idle);
    // Asserts rather than expects, because the lines below dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(onlySteps);
    EXPECT_FALSE(onlySteps->progressText);
    EXPECT_EQ(onlySteps->dots.size(), 1U);

    // The three numbers are current question, total and unanswered count, so {2, 5, 3} reads as
    // 2/5 with 3 unanswered.
    const auto onlyText = progressHeaderState(withSteps({}, InteractionProgress{2, 5, 3}), PaneInteractionPhase::idle);
    ASSERT_TRUE(onlyText);
    EXPECT_EQ(onlyText->progressText, "Question 2/5 (3 unanswered)");
    EXPECT_TRUE(onlyText->dots.empty());
}

TEST(ProgressHeaderState, DotsCarryTheirStepAndLabel)
{
    PendingInteraction prompt =
        withSteps({{"Scope", true, false}, {"Storage", false, false}, {"Cache", true, false}, {"Submit", false, true}},
                  std::nullopt);
    // The index counts from zero, so 1 makes Storage the active step.
    prompt.presentation.activeStepIndex = 1;
    const auto header = progressHeaderState(prompt, PaneInteractionPhase::idle);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->dots.size(), 4U); // the submit step gets a dot too
    // Labels count from one while intents keep the zero-based index: dots[2] says "Step 3" but
    // navigates to step 2.
    EXPECT_EQ(header->dots[2].accessibleLabel, "Step 3, Cache, answered");
    EXPECT_EQ(header->dots[1].accessibleLabel, "Step 2, Storage");
    EXPECT_EQ(header->dots[1].toolTip, "Storage");
    EXPECT_EQ(header->dots[3].toolTip, "Submit");
    EXPECT_EQ(header->dots[2].intent, InteractionResponseIntent::navigateToStep(2));
    // The active step takes the primary text colour; of the others, answered Scope gets the done
    // colour at 0.78 and unanswered Submit the disabled one.
    EXPECT_EQ(header->dots[1].tone, (AskDetailTone{AskDetailColour::primaryText}));
    EXPECT_EQ(header->dots[0].tone, (AskDetailTone{AskDetailColour::done, 0.78}));
    EXPECT_EQ(header->dots[3].tone, (AskDetailTone{AskDetailColour::disabledText}));
}

TEST(ProgressHeaderState, DotsNeedStepNavigationAndAnIdlePhase)
{
    struct Case {
        PaneInteractionPhase phase;
        bool navigates;
        bool enabled;
    };
    const Case cases[] = {
        {PaneInteractionPhase::idle, true, true},
        {PaneInteractionPhase::idle, false, false},
        {PaneInteractionPhase::reading, true, false},
        {PaneInteractionPhase::settling, true, false},
    };
    for (const Case &c : cases) {
        PendingInteraction prompt = withSteps({{"A", false, false}}, std::nullopt);
        if (!c.navigates)
            prompt.capabilities.erase(InteractionCapability::navigateSteps);
        // The prompt's single step guarantees a header in every case, even where its dot is
        // disabled.
        EXPECT_EQ(progressHeaderState(prompt, c.phase)->dots[0].isEnabled, c.enabled);
    }
}

} // namespace
} // namespace velquin
