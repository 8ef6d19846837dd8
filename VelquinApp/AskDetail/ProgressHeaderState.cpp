/*
 * Turns a pending interaction and its phase into plain header values that can be compared, with
 * one dot per step in step order.
 */
#include "VelquinApp/AskDetail/ProgressHeaderState.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"

namespace velquin {

std::optional<ProgressHeaderState> progressHeaderState(const PendingInteraction &interaction,
                                                       PaneInteractionPhase phase)
{
    const std::optional<std::string> progressText = InteractionDisplayModel::progressTextOf(interaction.progress);
    // Either part is enough: progress text without steps gives a header with no dots.
    if (!progressText && interaction.steps.empty())
        return std::nullopt;
    ProgressHeaderState header;
    header.progressText = progressText;
    // Worked out once because it holds for the whole row: outside the idle phase the dots still
    // show, but disabled.
    const bool enabled = phase == PaneInteractionPhase::idle &&
                         interaction.capabilities.count(InteractionCapability::navigateSteps) != 0;
    for (std::size_t i = 0; i < interaction.steps.size(); ++i) {
        const InteractionStep &step = interaction.steps[i];
        const auto index = static_cast<std::int64_t>(i);
        StepDot dot;
        dot.index = index;
        dot.tone = stepTone(interaction, step, index);
        const std::string label = text::displayField(step.label);
        dot.toolTip = step.isSubmit ? "Submit" : label;
        // Spoken numbers start at one while the intent keeps the zero-based index: index 0 reads
        // "Step 1" and navigates to 0.
        dot.accessibleLabel = "Step " + std::to_string(index + 1) + ", " + label;
        if (step.isAnswered)
            dot.accessibleLabel += ", answered";
        dot.isEnabled = enabled;
        dot.intent = InteractionResponseIntent::navigateToStep(index);
        header.dots.push_back(std::move(dot));
    }
    return header;
}

} // namespace velquin
