#include "VelquinApp/AskDetail/ChoiceRowState.h"

#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

namespace velquin {

ChoiceRowContext ChoiceRowContext::of(const InteractionDisplayModel &display, PaneInteractionPhase phase,
                                      bool floorPresent, bool floorArmed, std::optional<std::int64_t> recommended)
{
    return {display.choicesAreActionable,
            display.selectedChoicePreview,
            phase,
            floorPresent,
            floorArmed,
            false,
            recommended};
}

ChoiceRowState choiceRowState(const InteractionDisplayChoice &choice, const ChoiceRowContext &context,
                              const std::optional<std::string> &shortcut)
{
    ChoiceRowState row;
    row.index = choice.index;
    const std::string oneBased = std::to_string(choice.index + 1);
    const bool previews = context.selectedChoicePreview.has_value();

    if (choice.kind == InteractionChoiceKind::textEntry) {
        row.kind = ChoiceRowState::Kind::textEntry;
    } else if (context.choicesAreActionable) {
        row.kind = ChoiceRowState::Kind::button;
        row.identifier = "interaction-choice-" + std::to_string(choice.index);
        // A declining row stays open under an unarmed floor: saying no needs no arming.
        row.isDisabled =
            context.phase != PaneInteractionPhase::idle ||
            (context.floorPresent && !context.floorArmed && !AttentionAnswerGate::isDecliningChoice(choice.label));
        row.toolTip = previews ? "Preview " + choice.label + " without submitting" : "Choose " + choice.label;
        if (choice.isChecked)
            row.clickIntent = InteractionResponseIntent::setChoice(choice.index, !*choice.isChecked);
        else if (previews)
            row.clickIntent = InteractionResponseIntent::previewChoice(choice.index);
        else
            row.clickIntent = InteractionResponseIntent::selectChoice(choice.index);
    }

    row.isDimmed = row.kind == ChoiceRowState::Kind::button && (row.isDisabled || context.settling);
    row.number = oneBased + ".";
    row.isSelected = choice.isSelected;
    row.checkBox = choice.isChecked;
    row.isRecommended = !context.floorPresent && context.recommended == choice.index;
    row.label = row.isRecommended ? RecommendedChoiceOrder::displayLabel(choice.label) : choice.label;
    row.description = choice.description;
    if (choice.description) {
        row.descriptionMonospaced = choice.description->find('\n') != std::string::npos;
        row.descriptionSelectable = !context.choicesAreActionable;
    }
    if (context.choicesAreActionable && previews) {
        row.tagText = choice.isSelected ? "Selected" : "Preview";
        row.tagSymbol = choice.isSelected ? AskDetailSymbol::checkmark : AskDetailSymbol::eye;
    } else if (context.choicesAreActionable && choice.index <= 8 && shortcut) {
        row.tagText = shortcut;
    }
    if (choice.isSelected && previews && !context.selectedChoicePreview->empty())
        row.previewText = context.selectedChoicePreview;
    row.outlined = choice.isSelected;
    row.accessibleLabel = previews ? "Preview option " + oneBased + ", " + choice.label + ", without submitting"
                                   : "Option " + oneBased + ", " + choice.label;
    return row;
}

AskDetailTone choiceRowFill(const ChoiceRowState &row, std::optional<std::int64_t> hoveredChoiceIndex)
{
    if (row.checkBox == true)
        return {AskDetailColour::done, 0.18};
    if (row.isSelected)
        return {AskDetailColour::selected};
    if (hoveredChoiceIndex == row.index)
        return {AskDetailColour::hover};
    return {AskDetailColour::elevated};
}

TextEntryState textEntryState(PaneInteractionPhase phase, const std::string &draft, bool settling)
{
    const bool idle = phase == PaneInteractionPhase::idle;
    return {idle, idle && !draft.empty() && !settling};
}

std::optional<std::string> submittableText(const std::string &draft)
{
    std::string text = text::trimmedFully(draft);
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace velquin
