/*
 * Decides what the answer shelf shows as pure functions: each takes the interaction, phase or
 * reply and returns plain values, touching no widget. Controls that send or type go live only in
 * the idle phase, and whether a reply can be sent is always asked of the same trimming function.
 * The pi rows share one counting pass over choices and steps. Rows that aren't shown come back
 * with their default values.
 */
#include "VelquinApp/AskDetail/ShelfControlsState.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <algorithm>

namespace velquin::ShelfControlsState {

std::optional<std::string> submittableText(const std::string &reply)
{
    std::string text = text::trimmedFully(reply);
    if (text.empty())
        return std::nullopt;
    return text;
}

QuestionRow questionRow(const PendingInteraction &interaction)
{
    const InteractionDisplayModel display(interaction);
    QuestionRow row;
    row.addContext = display.showsBeginTextEntry;
    row.stepper = interaction.capabilities.count(InteractionCapability::navigateSteps) != 0;
    const std::optional<std::int64_t> selected = interaction.presentation.selectedChoiceIndex;
    // The selected choice gets its button only with a preview and an index in range: of three
    // choices, 0 to 2 pass, while -1 and 3 leave it out. The bound is taken from the interaction's
    // choices but the label from the display model's, so both lists must line up by index.
    if (selected && interaction.presentation.selectedChoicePreview && *selected >= 0 &&
        *selected < static_cast<std::int64_t>(interaction.choices.size())) {
        row.chooseSelectedIndex = selected;
        row.chooseSelectedHelp =
            "Submit \u201C" + display.choices[static_cast<std::size_t>(*selected)].label + "\u201D";
    }
    row.submit = display.showsExplicitSubmit;
    row.submitHelp = interaction.kind == InteractionKind::reviewSubmit ? "Submit these answers"
                                                                       : "Review and submit the selected answers";
    row.menu = display.showsCancel;
    return row;
}

std::string compactProgress(const PendingInteraction &interaction)
{
    const std::optional<InteractionProgress> &progress = interaction.progress;
    // Both numbers are needed; a current step without a total falls back to "Steps".
    if (progress && progress->current && progress->total)
        return std::to_string(*progress->current) + " / " + std::to_string(*progress->total);
    return "Steps";
}

std::string navigatorAccessibleName(const PendingInteraction &interaction)
{
    return InteractionDisplayModel(interaction).progressText.value_or("Question navigation");
}

// The divider appears only between two entries. With both conditions true the result is back,
// divider, cancel; with neither it is an empty list.
std::vector<MenuItem> interactionMenu(const PendingInteraction &interaction, bool includesBackToChoices)
{
    std::vector<MenuItem> items;
    if (includesBackToChoices)
        items.push_back(MenuItem::backToChoices);
    if (InteractionDisplayModel(interaction).showsCancel) {
        if (includesBackToChoices)
            items.push_back(MenuItem::divider);
        items.push_back(MenuItem::cancelQuestionFlow);
    }
    return items;
}

Composer composer(PaneInteractionPhase phase, const std::string &reply)
{
    const bool idle = phase == PaneInteractionPhase::idle;
    // A reply of spaces leaves the field live but the send button off.
    return {idle, idle && submittableText(reply).has_value()};
}

ApprovalRow approvalRow(const PendingInteraction &interaction, bool hasFloor, PaneInteractionPhase phase)
{
    const InteractionDisplayModel display(interaction);
    ApprovalRow row;
    row.deny = interaction.capabilities.count(InteractionCapability::deny) != 0;
    row.persistIndex = display.approvalPersistChoiceIndex;
    if (row.persistIndex)
        row.persistTitle =
            interaction.evidence.source == InteractionSourceKind::native ? "Allow Always" : "Allow Prefix";
    row.allowOnce = display.approvalOnceAvailable;
    // A floor or a running action takes away only the default role; the button itself stays
    // available.
    row.allowOnceIsDefault = row.allowOnce && !hasFloor && phase == PaneInteractionPhase::idle;
    return row;
}

// The first choice of each kind wins, and later duplicates are ignored. Submit steps are left out
// of both counts. For two questions, one of them answered, plus a submit step, questionCount is 2
// and unansweredCount is 1 in a review; for other kinds unansweredCount stays 0.
PiCounts piCounts(const PendingInteraction &interaction)
{
    PiCounts counts;
    for (std::size_t i = 0; i < interaction.choices.size(); ++i) {
        const InteractionChoiceKind kind = interaction.choices[i].kind;
        if (kind == InteractionChoiceKind::textEntry && !counts.textEntryIndex)
            counts.textEntryIndex = static_cast<std::int64_t>(i);
        if (kind == InteractionChoiceKind::submit && !counts.submitIndex)
            counts.submitIndex = static_cast<std::int64_t>(i);
    }
    for (const InteractionStep &step : interaction.steps) {
        if (!step.isSubmit)
            ++counts.questionCount;
        if (interaction.kind == InteractionKind::reviewSubmit && !step.isSubmit && !step.isAnswered)
            ++counts.unansweredCount;
    }
    return counts;
}

PiTextRow piTextRow(const PiInput &input)
{
    const PiCounts counts = piCounts(input.interaction);
    const bool idle = input.phase == PaneInteractionPhase::idle;
    // floorArmed matters only when there is a floor; without one the row counts as armed.
    const bool armed = !input.hasFloor || input.floorArmed;
    PiTextRow row;
    row.shown = input.interaction.kind == InteractionKind::question && counts.textEntryIndex && armed;
    if (!row.shown)
        return row;
    const bool hasText = submittableText(input.reply).has_value();
    // Read only past the early return, which guarantees that the index has a value.
    row.choiceIndex = *counts.textEntryIndex;
    row.fieldEnabled = idle && armed;
    // Follows the text alone, so it stays set while the phase is busy; sending also needs idle.
    row.backToChoices = hasText;
    row.sendEnabled = idle && hasText;
    return row;
}

PiSubmitRow piSubmitRow(const PiInput &input)
{
    const PiCounts counts = piCounts(input.interaction);
    const bool idle = input.phase == PaneInteractionPhase::idle;
    PiSubmitRow row;
    // A lone question gets no submit row; two or more do.
    row.shown = counts.questionCount >= 2;
    if (!row.shown)
        return row;
    const std::optional<std::int64_t> active = input.interaction.presentation.activeStepIndex;
    // Only a known first step blocks going back; with no active step the button stays live while
    // idle.
    row.previousEnabled = idle && !(active && *active == 0);
    // With three questions and one unanswered in a review the title is "Submit anyway (1
    // unanswered)"; with none it is "Submit 3 answers".
    row.title = counts.unansweredCount == 0
                    ? "Submit " + std::to_string(counts.questionCount) + " answers"
                    : "Submit anyway (" + std::to_string(counts.unansweredCount) + " unanswered)";
    row.submitEnabled = idle && counts.submitIndex.has_value();
    row.submitIsDefault = counts.submitIndex && counts.unansweredCount == 0 && !input.hasFloor && idle;
    return row;
}

const std::array<TerminalKey, 7> &terminalKeys()
{
    // The order is part of the contract: the fallback menu puts its separator before index 4,
    // right after the arrows. Being static, the table outlives the returned reference.
    static const std::array<TerminalKey, 7> keys{{
        {"Arrow Up", "up"},
        {"Arrow Down", "down"},
        {"Arrow Left", "left"},
        {"Arrow Right", "right"},
        {"Return", "enter"},
        {"Space", "space"},
        {"Escape", "esc"},
    }};
    return keys;
}

} // namespace velquin::ShelfControlsState
