// The operations the desks own, reached through the model's own interface.
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

// --- selection -------------------------------------------------------------------------------------

void VadozViewModel::showOverview() { m_selection.showOverview(); }

// A person's own selection: the notices that a prompt changed under an earlier press have had their say.
void VadozViewModel::selectPane(AgentRef agent)
{
    // Cleared before the selection moves, so a notice raised by the move itself would survive.
    setChangedUnderYou({});
    m_selection.selectPane(std::move(agent));
}

// Counts as a person's own selection too, so it clears the same notices first. The delta goes on
// unchecked; how it behaves at the ends of the list is up to m_selection.
void VadozViewModel::selectAdjacentPane(int delta)
{
    setChangedUnderYou({});
    m_selection.selectAdjacentPane(delta);
}

// Unlike the two calls above, this doesn't clear the changed-prompt notices here. It also carries
// the drawn prompt, which they don't need.
void VadozViewModel::navigateStep(int delta, DrawnPrompt drawn) { m_selection.navigateStep(delta, std::move(drawn)); }

// Leaves the notices alone as well. The task is neither awaited nor detached here, so the caller
// has to do one or the other to learn the result.
Task<bool> VadozViewModel::select(AgentRef agent) { return m_selection.select(std::move(agent)); }

// --- answers, gates, receipts and commands -----------------------------------------------------------

void VadozViewModel::respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn)
{
    m_answerDesk.respondToSelectedInteraction(std::move(intent), std::move(drawn));
}

void VadozViewModel::replySelected(DrawnPrompt drawn) { m_answerDesk.replySelected(std::move(drawn)); }

void VadozViewModel::denySelected(DrawnPrompt drawn) { m_answerDesk.denySelected(std::move(drawn)); }

// The index is handed on without a range check, so callers can't count on this layer to reject a
// bad one.
void VadozViewModel::answerSelected(std::int64_t index, DrawnPrompt drawn)
{
    m_answerDesk.answerSelected(index, std::move(drawn));
}

DrawnPrompt VadozViewModel::shownPrompt() const { return m_answerDesk.shownPrompt(); }

// Takes the agent explicitly, where shownPrompt() takes none, so a caller can ask about a pane
// other than the selected one.
DrawnPrompt VadozViewModel::promptOf(const AgentRef &agent) const { return m_answerDesk.promptOf(agent); }

// Not const, unlike the other prompt queries, so treat it as a step that may change state and not
// as a free test. runManualAction() calls it once, after marking the card engaged and before
// asking for a refusal.
bool VadozViewModel::stillShows(const DrawnPrompt &drawn) { return m_answerDesk.stillShows(drawn); }

// The manual text commands read their text here, and send nothing when it is empty.
std::string VadozViewModel::replyText() const { return m_answerDesk.replyText(); }

void VadozViewModel::setReplyText(std::string text) { m_answerDesk.setReplyText(std::move(text)); }

void VadozViewModel::reReadSelected() { m_answerDesk.reReadSelected(); }

void VadozViewModel::confirmSelectedDraftReuse() { m_answerDesk.confirmSelectedDraftReuse(); }

void VadozViewModel::discardSelectedDraft() { m_answerDesk.discardSelectedDraft(); }

// The agent and the interaction are named by the caller, so a receipt can be recorded for an agent
// that is no longer selected.
void VadozViewModel::recordReceipt(const AgentRef &agent, const InteractionResponseIntent &intent,
                                   const PendingInteraction &interaction)
{
    m_answerDesk.recordReceipt(agent, intent, interaction);
}

std::optional<SentReceipt> VadozViewModel::selectedReceipt() const { return m_answerDesk.selectedReceipt(); }

std::optional<SendingNote> VadozViewModel::selectedSendingNote() const { return m_answerDesk.selectedSendingNote(); }
std::optional<NotTakenNote> VadozViewModel::selectedNotTakenNote() const { return m_answerDesk.selectedNotTakenNote(); }

void VadozViewModel::dismissReceiptAndCollapse() { m_answerDesk.dismissReceiptAndCollapse(); }

std::optional<RecommendedChoiceOrder> VadozViewModel::selectedRecommendedOrder() const
{
    return m_answerDesk.selectedRecommendedOrder();
}

std::optional<std::int64_t> VadozViewModel::selectedRecommendedChoice() const
{
    return m_answerDesk.selectedRecommendedChoice();
}

void VadozViewModel::answerRecommendedSelected(DrawnPrompt drawn)
{
    m_answerDesk.answerRecommendedSelected(std::move(drawn));
}

// An empty result means the answer may go ahead; otherwise the text is the reason to show.
// runManualAction() relies on this, storing the reason as a refusal notice and stopping.
std::optional<std::string> VadozViewModel::answerRefusal(const InteractionResponseIntent &intent) const
{
    return m_answerDesk.answerRefusal(intent);
}

std::optional<HardFloorVerdict> VadozViewModel::selectedHardFloor() const { return m_answerDesk.selectedHardFloor(); }

std::string VadozViewModel::selectedFloorAskKey() const { return m_answerDesk.selectedFloorAskKey(); }

std::string VadozViewModel::selectedFloorConfirmation() const { return m_answerDesk.selectedFloorConfirmation(); }

// The typed confirmation is held by the desk and not by the model, so selectedFloorConfirmation()
// and this setter have to keep going to the same desk.
void VadozViewModel::setSelectedFloorConfirmation(std::string text)
{
    m_answerDesk.setSelectedFloorConfirmation(std::move(text));
}

bool VadozViewModel::selectedFloorArmed() const { return m_answerDesk.selectedFloorArmed(); }

void VadozViewModel::sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn)
{
    m_answerDesk.sendRawKeysSelected(std::move(keys), std::move(drawn));
}

void VadozViewModel::sendManualTextSelected(DrawnPrompt drawn)
{
    m_answerDesk.sendManualTextSelected(std::move(drawn));
}

void VadozViewModel::typeTextWithoutSubmitSelected(DrawnPrompt drawn)
{
    m_answerDesk.typeTextWithoutSubmitSelected(std::move(drawn));
}

void VadozViewModel::retrySelectedWorkingOutput() { m_answerDesk.retrySelectedWorkingOutput(); }

void VadozViewModel::sendIdlePromptSelected() { m_answerDesk.sendIdlePromptSelected(); }

// Separate from replyText(): this draft belongs to the idle prompt, and canSendIdlePrompt() tests
// this one.
std::string VadozViewModel::promptText() const { return m_answerDesk.promptText(); }

void VadozViewModel::setPromptText(std::string text) { m_answerDesk.setPromptText(std::move(text)); }

bool VadozViewModel::canSendIdlePrompt() const { return m_answerDesk.canSendIdlePrompt(); }

bool VadozViewModel::canInterrupt(const AgentRef &agent) const { return m_answerDesk.canInterrupt(agent); }

// Takes its own copy of the agent, because the send outlasts the call and the caller's reference
// might not.
void VadozViewModel::interrupt(AgentRef agent) { m_answerDesk.interrupt(std::move(agent)); }

void VadozViewModel::cycleSelectedAgentMode() { m_answerDesk.cycleSelectedAgentMode(); }

bool VadozViewModel::canCycleSelectedAgentMode() const { return m_answerDesk.canCycleSelectedAgentMode(); }

std::optional<AgentMode> VadozViewModel::selectedAgentMode() const { return m_answerDesk.selectedAgentMode(); }

// --- escalations -------------------------------------------------------------------------------------

std::optional<EscalationCardModel> VadozViewModel::selectedEscalation() const
{
    return m_escalationDesk.selectedEscalation();
}

// Called on the class and not on m_escalationDesk, so the caller chooses the runtime and pane, and
// the selection plays no part.
std::optional<std::string> VadozViewModel::escalationQuestionOf(const SessionRuntime &runtime,
                                                                const std::string &paneID)
{
    return EscalationDesk::escalationQuestionOf(runtime, paneID);
}

// Takes the drawn prompt along with the answer, as the other answering calls do, so the answer
// stays tied to what was on screen.
void VadozViewModel::answerEscalation(std::string answer, DrawnPrompt drawn)
{
    m_escalationDesk.answerEscalation(std::move(answer), std::move(drawn));
}

// --- jumps -------------------------------------------------------------------------------------------

void VadozViewModel::jump(AgentRef agent) { m_jumpDesk.jump(std::move(agent)); }

// Kept apart from jump() so that a jump started by a notification can be handled differently from
// one started in the window.
void VadozViewModel::handleNotificationJump(AgentRef agent) { m_jumpDesk.handleNotificationJump(std::move(agent)); }

void VadozViewModel::copyJumpAttachCommand() { m_jumpDesk.copyJumpAttachCommand(); }

// The current notice is moved in and the notice to show next comes back, so the caller must store
// the result or the old notice is lost. Like jumpFailureMessage(), it goes through the class and
// needs no desk instance, which lets it be called with made-up results.
std::optional<JumpNotice> VadozViewModel::jumpNoticeFor(const ActionResult &result,
                                                        const std::optional<std::string> &terminalID,
                                                        const SessionDescriptor &descriptor,
                                                        std::optional<JumpNotice> current)
{
    return JumpDesk::jumpNoticeFor(result, terminalID, descriptor, std::move(current));
}

std::string VadozViewModel::jumpFailureMessage(const TerminalPresentationFailure &failure)
{
    return JumpDesk::jumpFailureMessage(failure);
}

// --- update banner -------------------------------------------------------------------------------------

std::optional<UpdateManifest> VadozViewModel::pendingUpdate() const { return m_updateBanner.pendingUpdate(); }

// Empty when there is no guidance to show, so callers must test it before use.
std::optional<UpdateAdvice::Guidance> VadozViewModel::updateAdvice() const { return m_updateBanner.updateAdvice(); }

void VadozViewModel::copyUpdateCommand() { m_updateBanner.copyUpdateCommand(); }

void VadozViewModel::openUpdateLink() { m_updateBanner.openUpdateLink(); }

void VadozViewModel::skipPendingUpdate() { m_updateBanner.skipPendingUpdate(); }

} // namespace velquin
