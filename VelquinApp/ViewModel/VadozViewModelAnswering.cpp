/*
 * Turns the user's choices, typed replies and denials on the selected agent's card into sent
 * answers, and keeps the notices around them. Callers pass a DrawnPrompt, a snapshot of what the
 * card showed, and most answers funnel through respondToSelectedInteraction, which compares it
 * with the live prompt before sending. A receipt is stored before the detached send starts and is
 * withdrawn if the outcome is not a successful send. Idle prompts and free-text replies take
 * separate routes. Drafts live in the session runtime's interaction coordinator, keyed by pane,
 * while receipts and notices are held per agent on the view model.
 */
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/ViewModel/ManualAction.h"

#include <QPointer>

namespace velquin {

namespace {

using Kind = InteractionResponseIntent::Kind;

// Without settings there can be no capture in progress, so answers go ahead.
bool isCapturingShortcut(const VadozViewModel &model)
{
    return model.settings() != nullptr && model.settings()->isCapturingShortcut();
}

// The answer's send. Decides on the coordinator's typed outcome, never on its error text.
Task<> deliverAnswer(QPointer<VadozViewModel> model, QPointer<SessionRuntime> runtime, AgentRef agent,
                     InteractionResponseIntent intent, std::optional<InteractionFingerprint> drawn, std::string typed,
                     bool underFloor)
{
    // If the runtime was destroyed before this ran, the outcome stays notReady and takes the same
    // path as a failed send, which withdraws the receipt.
    InteractionResponseOutcome outcome = InteractionResponseOutcome::notReady;
    if (runtime) {
        Task<InteractionResponseOutcome> answering =
            runtime->interactions().respondWithOutcome(agent.paneID, std::move(intent), std::move(drawn));
        outcome = co_await answering;
    }
    // The model can be destroyed while the coroutine is suspended, so this test has to come after
    // the co_await and before the first use of the model.
    if (!model)
        co_return;
    if (outcome == InteractionResponseOutcome::sent) {
        // The next high-risk answer to this agent must be armed anew.
        if (underFloor)
            model->setFloorConfirmation(agent, std::nullopt);
        // The receipt stored before the send stays in place, since it now tells the truth.
        co_return;
    }
    // The receipt was written in advance, so an answer that did not go out must take it back. Only
    // a changed prompt also hands back the typed text; other failures just lose the receipt.
    model->setSentReceipt(agent, std::nullopt);
    if (outcome == InteractionResponseOutcome::changed)
        model->setChangedUnderYouEntry(agent, std::move(typed));
}

Task<> reply(SessionRuntime &runtime, std::string paneID, std::string text, bool submit)
{
    return runtime.reply(std::move(paneID), std::move(text), submit);
}

// Gives the wording shown in the receipt, or nothing, in which case recordReceipt stores none.
// Deny and cancel share one label, so a cancelled choice prompt also reads "Deny".
std::optional<std::string> receiptLabel(const InteractionResponseIntent &intent, const PendingInteraction &interaction)
{
    switch (intent.kind()) {
    case Kind::previewChoice:
    case Kind::selectChoice:
        // The sign is tested before the cast because a negative index would become a huge unsigned
        // value. With three choices, 0 to 2 give a label, while -1 and 3 give none.
        if (intent.index() >= 0 && static_cast<std::size_t>(intent.index()) < interaction.choices.size())
            return RecommendedChoiceOrder::displayLabel(
                interaction.choices[static_cast<std::size_t>(intent.index())].label);
        return std::nullopt;
    case Kind::submitText:
    case Kind::submitChoiceText: return intent.text();
    case Kind::approve: return std::string("Allow Once");
    case Kind::deny:
    case Kind::cancel: return std::string("Deny");
    default: return std::nullopt;
    }
}

// Plans the answer a second time purely for display; nothing is sent from here. A plan that sends
// one key, then text, then another key yields those two keys with the word "text" between them.
std::vector<std::string> plannedKeys(const InteractionResponseIntent &intent, const PendingInteraction &interaction)
{
    std::vector<std::string> keys;
    try {
        const InteractionResponsePlan plan = InteractionResponsePlanner().plan(intent, interaction);
        for (const InteractionResponseOperation &operation : plan.operations) {
            if (operation.kind() == InteractionResponseOperation::Kind::sendKeys)
                keys.insert(keys.end(), operation.keys().begin(), operation.keys().end());
            else
                keys.push_back("text"); // never the typed text itself
        }
    } catch (const InteractionPlanningError &) {
        // A failed plan leaves an empty list, so planning trouble does not stop the receipt from
        // being made.
        keys.clear();
    }
    return keys;
}

} // namespace

void VadozViewModel::respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn)
{
    if (isCapturingShortcut(*this))
        return;
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    SessionRuntime *owner = runtime(agent->sessionID);
    if (owner == nullptr)
        return;
    markCardEngaged();
    // On a mismatch for the same agent, stillShows has already set the changed notice, so leaving
    // quietly here is enough.
    if (!stillShows(drawn))
        return;
    // A refused answer stops before a receipt is recorded, so the card cannot claim something was
    // sent. Passing this point clears the notice of an earlier refusal.
    if (std::optional<std::string> refusal = answerRefusal(intent)) {
        setRefusalNotice(*agent, std::move(refusal));
        return;
    }
    setRefusalNotice(*agent, std::nullopt);
    // Read before the send, because the prompt may be gone by the time the outcome arrives.
    // deliverAnswer uses it to decide whether the floor confirmation must be dropped.
    const bool underFloor = selectedHardFloor().has_value();
    // Must run before the intent is moved into deliverAnswer below.
    if (const std::optional<PaneInteractionState> state = selectedInteractionState(); state && state->interaction)
        recordReceipt(*agent, intent, *state->interaction);
    // The draft is copied now, so that a changed prompt gives back the text as it stood when the
    // answer was made, even if the draft has been altered meanwhile.
    std::string typed = replyText();
    setChangedUnderYouEntry(*agent, std::nullopt);
    detach(deliverAnswer(QPointer<VadozViewModel>(this), QPointer<SessionRuntime>(owner), *agent, std::move(intent),
                         std::move(drawn.fingerprint), std::move(typed), underFloor),
           "answering the selected prompt");
}

void VadozViewModel::replySelected(DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    if (selectedStatus() == RollupStatus::idle) {
        sendIdlePromptSelected();
        return;
    }
    // The namespace is still found although the variable has the same name, because lookup before
    // :: ignores variables. A draft of nothing but whitespace trims to empty and sends nothing.
    std::string text = text::trimmedFully(replyText());
    if (text.empty())
        return;
    // With no structured prompt to plan against, the text goes straight to the pane and is
    // submitted. Prompts of other kinds take typed text only when their mechanism is text entry;
    // otherwise the user is told to open the field first.
    const std::optional<PaneInteractionState> state = selectedInteractionState();
    if (!state || !state->interaction || state->interaction->kind == InteractionKind::freeText ||
        state->interaction->kind == InteractionKind::unknown) {
        std::string paneID = agent->paneID;
        runManualAction(*this, std::move(drawn),
                        [paneID, text](SessionRuntime &runtime) { return reply(runtime, paneID, text, true); });
        return;
    }
    if (state->interaction->presentation.mechanism == InteractionMechanism::textEntry) {
        respondToSelectedInteraction(InteractionResponseIntent::submitText(std::move(text)), std::move(drawn));
        return;
    }
    setLastError(std::string("Open this interaction's text field before submitting text."));
}

// An approval has an explicit deny, while other kinds of prompt can only be cancelled. With no
// pending interaction there is nothing to refuse, so nothing is sent.
void VadozViewModel::denySelected(DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = selected();
    if (!agent || runtime(agent->sessionID) == nullptr)
        return;
    const std::optional<PaneInteractionState> state = selectedInteractionState();
    if (!state || !state->interaction)
        return;
    respondToSelectedInteraction(state->interaction->kind == InteractionKind::approval
                                     ? InteractionResponseIntent::deny()
                                     : InteractionResponseIntent::cancel(),
                                 std::move(drawn));
}

// Where the prompt previews its selected choice, the answer must be planned as a preview choice.
// The index is passed on unchecked, and missing state falls through to selectChoice, leaving the
// later checks to deal with it.
void VadozViewModel::answerSelected(std::int64_t index, DrawnPrompt drawn)
{
    const std::optional<PaneInteractionState> state = selectedInteractionState();
    if (state && state->interaction && state->interaction->presentation.selectedChoicePreview)
        respondToSelectedInteraction(InteractionResponseIntent::previewChoice(index), std::move(drawn));
    else
        respondToSelectedInteraction(InteractionResponseIntent::selectChoice(index), std::move(drawn));
}

DrawnPrompt VadozViewModel::shownPrompt() const
{
    const std::optional<AgentRef> agent = selected();
    return agent ? promptOf(*agent) : DrawnPrompt{};
}

// Builds the snapshot for both sides of the comparison in stillShows, so a field added here must
// also be compared there. An unknown session yields a prompt carrying only the agent.
DrawnPrompt VadozViewModel::promptOf(const AgentRef &agent) const
{
    DrawnPrompt prompt{.agent = agent};
    const SessionRuntime *owner = runtime(agent.sessionID);
    if (owner == nullptr)
        return prompt;
    if (const std::optional<PaneInteractionState> state = owner->interactions().state(agent.paneID))
        prompt.fingerprint = state->fingerprint();
    prompt.escalationQuestionID = escalationQuestionOf(*owner, agent.paneID);
    return prompt;
}

bool VadozViewModel::stillShows(const DrawnPrompt &drawn)
{
    // If the selection has moved to another agent, the answer is dropped without a notice, since a
    // notice here would land on an agent it was not meant for.
    const std::optional<AgentRef> agent = selected();
    if (!agent || *agent != drawn.agent)
        return false;
    const DrawnPrompt live = promptOf(*agent);
    if (live.fingerprint == drawn.fingerprint && live.escalationQuestionID == drawn.escalationQuestionID)
        return true;
    // The person answered a prompt that is no longer there: say so, send nothing, and let the card
    // redraw with the live one.
    setSentReceipt(*agent, std::nullopt);
    // Keeps the typed text with the notice, as deliverAnswer does when the change is discovered
    // during the send.
    setChangedUnderYouEntry(*agent, replyText());
    return false;
}

std::string VadozViewModel::replyText() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    return owner ? owner->interactions().draftText(agent->paneID) : std::string();
}

void VadozViewModel::setReplyText(std::string text)
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    owner->interactions().setDraftText(std::move(text), agent->paneID);
    markCardEngaged();
}

void VadozViewModel::reReadSelected()
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    // Old notices are cleared before the read starts, so that they do not linger beside the
    // refreshed prompt.
    setChangedUnderYouEntry(*agent, std::nullopt);
    setLastError(std::nullopt);
    detach(owner->select(agent->paneID), "reading the selected prompt again");
}

void VadozViewModel::confirmSelectedDraftReuse()
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    markCardEngaged();
    owner->interactions().confirmDraftReuse(agent->paneID);
}

void VadozViewModel::discardSelectedDraft()
{
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    markCardEngaged();
    owner->interactions().discardDraft(agent->paneID);
}

// Receipts

void VadozViewModel::recordReceipt(const AgentRef &agent, const InteractionResponseIntent &intent,
                                   const PendingInteraction &interaction)
{
    const std::vector<std::string> keys = plannedKeys(intent, interaction);
    // The receipt only shows the answer; what was sent is planned from the prompt as read.
    const std::optional<std::string> label = text::displayField(receiptLabel(intent, interaction));
    if (!label)
        return;
    // The pane ID stands in as the title when no attention row matches the agent.
    std::string title = agent.paneID;
    for (const InteractionAttentionDisplayModel &row : attentionItems(now())) {
        if (row.ref == agent) {
            title = row.workspaceLabel;
            break;
        }
    }
    // For an approval in a workspace labelled "api", the headline reads like Sent “Allow Once”.
    // and the detail "api's ask is cleared."
    setSentReceipt(agent, SentReceipt{
                              .headline = "Sent \u201C" + *label + "\u201D.",
                              .detail = title + "'s ask is cleared.",
                              .footnote = "Keys: " + SentReceipt::keysDescription(keys) +
                                          " \u00B7 fresh read matched before sending",
                              .paneTitle = title,
                          });
}

std::optional<SentReceipt> VadozViewModel::selectedReceipt() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return std::nullopt;
    const std::optional<RollupStatus> status = selectedStatus();
    // A blocked agent is waiting again, so the receipt for the earlier answer is hidden. It is not
    // erased and can show once the status moves on.
    if (status == RollupStatus::blocked)
        return std::nullopt;
    const auto found = sentReceipts().find(*agent);
    if (found == sentReceipts().end())
        return std::nullopt;
    return found->second.describing(status);
}

void VadozViewModel::dismissReceiptAndCollapse()
{
    if (const std::optional<AgentRef> agent = selected())
        setSentReceipt(*agent, std::nullopt);
    collapse();
}

// Recommended answer

std::optional<RecommendedChoiceOrder> VadozViewModel::selectedRecommendedOrder() const
{
    const std::optional<PaneInteractionState> state = selectedInteractionState();
    if (!state || !state->interaction)
        return std::nullopt;
    std::optional<NeedsHumanSignal> signal;
    if (const std::optional<AgentRef> agent = selected()) {
        if (const SessionRuntime *owner = runtime(agent->sessionID))
            signal = owner->signal(agent->paneID);
    }
    // Choices from "pi-screen" can be ordered without a signal; for other providers a missing
    // signal means no recommendation.
    if (state->interaction->evidence.providerID != "pi-screen" && !signal)
        return std::nullopt;
    return RecommendedChoiceOrder(state->interaction->choices, signal);
}

void VadozViewModel::answerRecommendedSelected(DrawnPrompt drawn)
{
    // Tested here as well as in respondToSelectedInteraction, so a key press meant for the
    // shortcut recorder ends before the recommendation is worked out.
    if (isCapturingShortcut(*this))
        return;
    // A high-risk approval is never answered by one key, armed or not.
    if (selectedHardFloor())
        return;
    const std::optional<RecommendedChoiceOrder> order = selectedRecommendedOrder();
    if (!order || !order->recommended)
        return;
    respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*order->recommended), std::move(drawn));
}

} // namespace velquin
