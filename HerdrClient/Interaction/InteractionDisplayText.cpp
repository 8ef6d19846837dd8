/*
 * Copies the prompt whole and then overwrites only its texts, so a text field added to the prompt
 * later stays raw until it is handled here.
 */
#include "HerdrClient/Interaction/InteractionDisplayText.h"

#include "HerdrClient/Support/Text/DisplayText.h"

namespace velquin {

PendingInteraction withDisplayTexts(const PendingInteraction &interaction)
{
    PendingInteraction shown = interaction;
    shown.title = text::displayText(interaction.title);
    shown.header = text::displayField(interaction.header);
    shown.body = text::displayText(interaction.body);
    // Each label is read from the copy itself, which still holds the raw text at this point, so
    // every text is converted exactly once.
    for (InteractionChoice &choice : shown.choices) {
        choice.label = text::displayField(choice.label);
        choice.description = text::displayText(choice.description);
    }
    for (InteractionStep &step : shown.steps)
        step.label = text::displayField(step.label);
    shown.presentation.selectedChoicePreview = text::displayText(interaction.presentation.selectedChoicePreview);
    shown.userPromptContext = text::displayText(interaction.userPromptContext);
    return shown;
}

} // namespace velquin
