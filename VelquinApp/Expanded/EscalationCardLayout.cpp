/*
 * Turns an escalation card into the texts and option states that a view can show directly. The
 * functions keep no state: the caller passes in whether the floor is armed and whether an answer
 * is being sent or settling. optionRows and sendEnabled apply the same floor rule, so a listed
 * option and a typed draft are locked alike.
 */
#include "VelquinApp/Expanded/EscalationCardLayout.h"

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

namespace velquin::EscalationCardLayout {

// A sent answer takes precedence, so the card reads as sent even if it could still be answered.
State state(const EscalationCardModel &card)
{
    if (card.sentAnswer)
        return State::sent;
    return card.canAnswer ? State::answerable : State::undeliverable;
}

// Without a tab the pane id fills its place and appears twice, as in "tab p3 (p3)".
WorkerLine workerLine(const EscalationCardModel &card)
{
    // The pane ids come from the journal as written, like the tab.
    return {"↳ Worker in tab ", text::displayField(card.workerTab.value_or(card.workerPaneID)),
            " (" + text::displayField(card.workerPaneID) + ") asks for owning orchestrator ",
            text::displayField(card.orchestratorPaneID)};
}

std::string sentLine(const std::string &answer) { return answer + ": sent, awaiting origin"; }

std::vector<OptionRow> optionRows(const EscalationCardModel &card, bool floorArmed, bool sending, bool settling)
{
    std::vector<InteractionChoice> choices;
    choices.reserve(card.options.size());
    for (std::size_t i = 0; i < card.options.size(); ++i) {
        choices.push_back(InteractionChoice{.kind = InteractionChoiceKind::option,
                                            .label = card.options[i],
                                            .description = std::nullopt,
                                            .shortcutKeys = {},
                                            .draft = std::nullopt});
    }
    const RecommendedChoiceOrder order(choices, std::nullopt);
    const bool hasFloor = card.floor().has_value();
    std::vector<OptionRow> rows;
    // Rows follow the display order, but index and number keep the original position: option 2
    // shown first is still numbered 3.
    for (const std::int64_t index : order.order) {
        const auto i = static_cast<std::size_t>(index);
        OptionRow row;
        row.index = index;
        row.number = static_cast<int>(index) + 1;
        row.answer = RecommendedChoiceOrder::displayLabel(card.options[i]);
        row.label = text::displayField(row.answer);
        // Descriptions may be fewer than options; the remaining rows get none.
        if (i < card.optionDescriptions.size())
            row.description = text::displayText(card.optionDescriptions[i]);
        row.isRecommended = order.recommended == index;
        // Until the floor is armed, only refusals can be pressed.
        row.isLocked = hasFloor && !floorArmed && !AttentionAnswerGate::isRefusal(row.answer);
        row.isDimmed = row.isLocked || settling;
        row.isPressable = !sending && !row.isLocked;
        row.isReturnDefault = row.isRecommended && !hasFloor && !settling;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool sendEnabled(const std::string &draft, bool hasFloor, bool floorArmed, bool sending)
{
    // A draft of only whitespace counts as empty.
    if (text::trimmedFully(draft).empty() || sending)
        return false;
    return !(hasFloor && !floorArmed && !AttentionAnswerGate::isRefusal(draft));
}

bool returnSends(bool hasFloor) { return !hasFloor; }

OriginLine originLine(const EscalationCardModel &card)
{
    const std::string origin = text::displayField(card.originPaneID.value_or("unknown"));
    return {"Answer goes to recorded origin ", origin,
            " (" + origin + ") as one message; completion is confirmed by the journal."};
}

} // namespace velquin::EscalationCardLayout
