#include "VelquinApp/ViewModel/AnswerDesk.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/State/HardFloorClassifier.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/EscalationDesk.h"
#include "VelquinApp/ViewModel/ObservableWrites.h"

#include <algorithm>

namespace velquin {

namespace {

using Kind = InteractionResponseIntent::Kind;

Task<> reply(SessionRuntime &runtime, std::string paneID, std::string text, bool submit)
{
    return runtime.reply(std::move(paneID), std::move(text), submit);
}

constexpr std::string_view notReadyRefusal =
    "The agent isn't waiting for this answer right now, or another answer is still being sent. Nothing was sent.";
constexpr std::string_view failedRefusal = "The answer couldn't be sent. Nothing was sent.";

std::optional<std::string> receiptLabel(const InteractionResponseIntent &intent, const PendingInteraction &interaction)
{
    switch (intent.kind()) {
    case Kind::previewChoice:
    case Kind::selectChoice:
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

// The plan the responder would make of the prompt as read; none when it would refuse.
std::optional<InteractionResponsePlan> plannedSend(const InteractionResponseIntent &intent,
                                                   const PendingInteraction &interaction)
{
    try {
        return InteractionResponsePlanner().plan(intent, interaction);
    } catch (const InteractionPlanningError &) {
        return std::nullopt;
    }
}

// Answers that go to the agent's own server never touch the terminal.
bool answersThroughServer(const PendingInteraction &interaction)
{
    return interaction.evidence.source == InteractionSourceKind::native;
}

// The pane is the root of its agent tree in its session's current attention.
bool isRootAgent(const AnswerDesk::Context &context, const AgentRef &agent)
{
    const SessionRuntime *owner = context.runtime(agent.sessionID);
    return owner != nullptr && owner->attention().tree.root(agent.paneID) == agent.paneID;
}

std::optional<PendingInteraction> selectedPrompt(const AnswerDesk::Context &context)
{
    std::optional<PaneInteractionState> state = context.selectedInteractionState();
    if (!state)
        return std::nullopt;
    return std::move(state->interaction);
}

std::optional<NeedsHumanSignal> selectedSignal(const AnswerDesk::Context &context)
{
    const std::optional<AgentRef> agent = context.selected();
    const SessionRuntime *owner = agent ? context.runtime(agent->sessionID) : nullptr;
    return owner ? owner->signal(agent->paneID) : std::nullopt;
}

} // namespace

AnswerDesk::AnswerDesk(Context &context, std::shared_ptr<Sleeper> sleeper, std::chrono::milliseconds modeCycleSettle,
                       QObject *parent)
    : QObject(parent), m_context(context), m_sleeper(std::move(sleeper)), m_modeCycleSettle(modeCycleSettle),
      m_refusalNotices(m_sleeper, passingNoticeLifetime, [this] { notifyIf(true, Field::refusalNotices); }),
      m_pressNotices(m_sleeper, passingNoticeLifetime, [this] { notifyIf(true, Field::pressNotices); }),
      m_changedUnderYou(m_sleeper, passingNoticeLifetime, [this] { notifyIf(true, Field::changedUnderYou); }),
      m_interruptErrors(m_sleeper, passingNoticeLifetime, [this] { notifyIf(true, Field::interruptErrors); })
{
}

AnswerDesk::~AnswerDesk() { cancelNoticeLifetimes(); }

bool AnswerDesk::isCapturingShortcut() const
{
    return m_context.settings() != nullptr && m_context.settings()->isCapturingShortcut();
}

void AnswerDesk::notifyIf(bool changed, Field field)
{
    if (changed)
        m_context.answerDeskChanged(field);
}

// --- observable fields ---------------------------------------------------------------------------

void AnswerDesk::setInterruptingAgents(AgentRefSet agents)
{
    notifyIf(assignIfChanged(m_interruptingAgents, std::move(agents)), Field::interruptingAgents);
}

void AnswerDesk::setInterrupting(const AgentRef &agent, bool interrupting)
{
    if (interrupting)
        m_interruptingAgents.insert(agent);
    else
        m_interruptingAgents.erase(agent);
    notifyIf(true, Field::interruptingAgents);
}

void AnswerDesk::setInterruptErrors(AgentRefMap<std::string> errors) { m_interruptErrors.assign(std::move(errors)); }

void AnswerDesk::setInterruptError(const AgentRef &agent, std::optional<std::string> error)
{
    m_interruptErrors.set(agent, std::move(error));
}

void AnswerDesk::setFloorConfirmations(AgentRefMap<FloorConfirmation> confirmations)
{
    notifyIf(assignIfChanged(m_floorConfirmations, std::move(confirmations)), Field::floorConfirmations);
}

void AnswerDesk::setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation)
{
    notifyIf(assignEntry(m_floorConfirmations, agent, std::move(confirmation)), Field::floorConfirmations);
}

void AnswerDesk::setSentReceipts(AgentRefMap<SentReceipt> receipts)
{
    std::erase_if(m_receiptOrigins, [&receipts](const auto &entry) { return !receipts.contains(entry.first); });
    notifyIf(assignIfChanged(m_sentReceipts, std::move(receipts)), Field::sentReceipts);
}

void AnswerDesk::setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt)
{
    m_receiptOrigins.erase(agent);
    notifyIf(assignEntry(m_sentReceipts, agent, std::move(receipt)), Field::sentReceipts);
}

void AnswerDesk::setRefusalNotices(AgentRefMap<std::string> notices)
{
    m_refusalNotices.assign(std::move(notices), [this](const AgentRef &agent) { return promptOf(agent); });
}

void AnswerDesk::setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice)
{
    m_refusalNotices.set(agent, std::move(notice), promptOf(agent));
}

void AnswerDesk::cancelNoticeLifetimes()
{
    m_refusalNotices.endLifetimes();
    m_pressNotices.endLifetimes();
}

void AnswerDesk::setPressNotice(const AgentRef &agent, std::optional<std::string> notice)
{
    m_pressNotices.set(agent, std::move(notice), promptOf(agent));
}

void AnswerDesk::sayPressSentNothing(const DrawnPrompt &drawn, std::string_view notice)
{
    // The press's own card when it is still the one selected; else the card the person sees next.
    AgentRef agent = drawn.agent;
    if (const std::optional<AgentRef> selected = m_context.selected(); selected && *selected != drawn.agent)
        agent = *selected;
    // No card at all: nothing on the screen to say it on.
    if (agent.paneID.empty())
        return;
    m_pressNotices.setPassing(agent, std::string(notice), promptOf(agent));
}

void AnswerDesk::setChangedUnderYou(AgentRefMap<std::string> notices) { m_changedUnderYou.assign(std::move(notices)); }

void AnswerDesk::setChangedUnderYouEntry(const AgentRef &agent, std::optional<std::string> notice)
{
    m_changedUnderYou.set(agent, std::move(notice));
}

// A refusal speaks of the ask it was raised on; over the next, different ask it would mislead.
bool AnswerDesk::dropNoticesOfChangedPrompts()
{
    const auto stillShown = [this](const DrawnPrompt &raisedOn) { return promptOf(raisedOn.agent) == raisedOn; };
    const bool refusals = m_refusalNotices.dropWhereAskLeft(stillShown);
    const bool presses = m_pressNotices.dropWhereAskLeft(stillShown);
    return refusals || presses;
}

// Hidden is not enough: an agent may draw the answered ask's very words again in the same blocked
// period, and the receipt would come back over it, claiming an answer for an ask still open.
bool AnswerDesk::dropReceiptOfReplacedAsk()
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return false;
    const auto origin = m_receiptOrigins.find(*agent);
    // A send under way keeps its note until herdr answers.
    if (origin == m_receiptOrigins.end() || (!origin->second.confirmed && !origin->second.unconfirmedNotice) ||
        !showsAnotherAsk(origin->second, m_context.selectedStatus()))
        return false;
    // A blocked spell with no ask drawn (a status that lags the screen, a screen no adapter reads)
    // only hides the receipt: once the agent works on, the answer it took is still the news.
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (!state || !state->interaction || state->interaction->kind == InteractionKind::unknown)
        return false;
    m_receiptOrigins.erase(origin);
    m_sentReceipts.erase(*agent);
    return true;
}

// herdr never confirmed the keys, yet the agent left the ask answered and is not blocked: the answer
// arrived, and the receipt is what tells the person so.
bool AnswerDesk::confirmReceiptOfArrivedAnswer()
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return false;
    const auto origin = m_receiptOrigins.find(*agent);
    if (origin == m_receiptOrigins.end() || origin->second.confirmed || !origin->second.unconfirmedNotice)
        return false;
    const std::optional<RollupStatus> status = m_context.selectedStatus();
    if (status != RollupStatus::working && status != RollupStatus::done && status != RollupStatus::idle)
        return false;
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (state && state->fingerprint() == origin->second.prompt)
        return false;
    origin->second.confirmed = true;
    // A refusal of a later attempt stays: it is about that attempt.
    if (const std::string *notice = m_refusalNotices.find(*agent);
        notice && *notice == *origin->second.unconfirmedNotice)
        m_refusalNotices.eraseQuietly(*agent);
    origin->second.unconfirmedNotice.reset();
    return true;
}

void AnswerDesk::forgetSession(const std::string &sessionID)
{
    AgentRefSet interrupting;
    for (const AgentRef &agent : m_interruptingAgents) {
        if (agent.sessionID != sessionID)
            interrupting.insert(agent);
    }
    setInterruptingAgents(std::move(interrupting));
    AgentRefMap<std::string> errors;
    for (const auto &[agent, text] : m_interruptErrors.entries()) {
        if (agent.sessionID != sessionID)
            errors.emplace(agent, text);
    }
    setInterruptErrors(std::move(errors));
}

// --- answering -----------------------------------------------------------------------------------

Task<> AnswerDesk::deliverAnswer(QPointer<SessionRuntime> runtime, AgentRef agent, InteractionResponseIntent intent,
                                 std::optional<InteractionFingerprint> drawn, std::string typed, bool underFloor)
{
    const QPointer<AnswerDesk> self(this);
    InteractionResponseOutcome outcome = InteractionResponseOutcome::notReady;
    // Said in the turn herdr's confirmation arrives, before the screen the send settled on reaches
    // the card: that screen (the agent at work, no ask) is then drawn under the receipt.
    const auto told = std::make_shared<bool>(false);
    std::function<void()> onSent = [self, agent, runtime, underFloor, told] {
        *told = true;
        if (self)
            self->answerSent(agent, runtime, underFloor);
    };
    if (runtime) {
        Task<InteractionResponseOutcome> answering = runtime->interactions().respondWithOutcome(
            agent.paneID, std::move(intent), std::move(drawn), std::move(onSent));
        outcome = co_await answering;
    }
    if (!self)
        co_return;
    if (outcome == InteractionResponseOutcome::sent) {
        if (!*told)
            answerSent(agent, runtime, underFloor);
        co_return;
    }
    if (outcome == InteractionResponseOutcome::unconfirmed) {
        // Said once, above the card, for as long as the pane shows the ask answered: the next read
        // that shows another screen takes the notice away.
        std::string notice(InteractionCoordinator::unconfirmedResponseMessage);
        if (runtime) {
            if (const std::optional<PaneInteractionState> state = runtime->interactions().state(agent.paneID);
                state && state->error) {
                notice = *state->error;
                runtime->interactions().setError(std::nullopt, agent.paneID);
            }
        }
        // The receipt stays hidden until a read shows the agent past the ask: then it took the answer.
        if (const auto origin = m_receiptOrigins.find(agent);
            origin != m_receiptOrigins.end() && m_sentReceipts.contains(agent)) {
            origin->second.unconfirmedNotice = notice;
            notifyIf(true, Field::sentReceipts);
        }
        setRefusalNotice(agent, std::move(notice));
        co_return;
    }
    setSentReceipt(agent, std::nullopt);
    if (outcome == InteractionResponseOutcome::changed) {
        setChangedUnderYouEntry(agent, std::move(typed));
        co_return;
    }
    // Nothing went out: the card says why, with the pane's own reason when it has one.
    std::optional<std::string> reason;
    if (outcome == InteractionResponseOutcome::failed && runtime) {
        if (const std::optional<PaneInteractionState> state = runtime->interactions().state(agent.paneID))
            reason = state->error;
    }
    if (!reason)
        reason = std::string(outcome == InteractionResponseOutcome::notReady ? notReadyRefusal : failedRefusal);
    setRefusalNotice(agent, std::move(reason));
}

void AnswerDesk::answerSent(const AgentRef &agent, QPointer<SessionRuntime> runtime, bool underFloor)
{
    // The next high-risk answer to this agent must be armed anew.
    if (underFloor)
        setFloorConfirmation(agent, std::nullopt);
    const auto receipt = m_sentReceipts.find(agent);
    const auto origin = m_receiptOrigins.find(agent);
    if (receipt == m_sentReceipts.end() || origin == m_receiptOrigins.end())
        return;
    // Confirmed: the receipt may show now, naming what really went out, planned from the fresh read.
    origin->second.confirmed = true;
    std::optional<InteractionResponsePlan> sent;
    if (runtime)
        sent = runtime->interactions().lastSentPlan(agent.paneID);
    if (sent)
        receipt->second.headline = SentReceipt::sentHeadline(*sent, origin->second.label);
    notifyIf(true, Field::sentReceipts);
}

void AnswerDesk::respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn)
{
    if (isCapturingShortcut()) {
        sayPressSentNothing(drawn, recordingShortcutPressNotice);
        return;
    }
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent) {
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    SessionRuntime *owner = m_context.runtime(agent->sessionID);
    if (owner == nullptr) {
        sayPressSentNothing(drawn, sessionGonePressNotice);
        return;
    }
    m_context.markCardEngaged();
    if (!stillShows(drawn))
        return;
    // This press reached the prompt drawn: what an earlier press was told no longer applies.
    setPressNotice(*agent, std::nullopt);
    if (std::optional<std::string> refusal = answerRefusal(intent)) {
        // It reports one press; the card's own terminal fallback says for good that this prompt
        // is answered by hand.
        if (*refusal == AttentionAnswerGate::noChoicesRefusal)
            m_refusalNotices.setPassing(*agent, std::move(*refusal), promptOf(*agent));
        else
            setRefusalNotice(*agent, std::move(refusal));
        return;
    }
    setRefusalNotice(*agent, std::nullopt);
    const bool underFloor = selectedHardFloor().has_value();
    if (const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
        state && state->interaction)
        recordReceipt(*agent, intent, *state->interaction);
    std::string typed = replyText();
    setChangedUnderYouEntry(*agent, std::nullopt);
    detach(deliverAnswer(QPointer<SessionRuntime>(owner), *agent, std::move(intent), std::move(drawn.fingerprint),
                         std::move(typed), underFloor),
           "answering the selected prompt");
}

void AnswerDesk::replySelected(DrawnPrompt drawn)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent) {
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    if (m_context.selectedStatus() == RollupStatus::idle) {
        sendIdlePromptSelected();
        return;
    }
    std::string text = text::trimmedFully(replyText());
    if (text.empty())
        return;
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (!state || !state->interaction || state->interaction->kind == InteractionKind::freeText ||
        state->interaction->kind == InteractionKind::unknown) {
        std::string paneID = agent->paneID;
        runManualAction(std::move(drawn),
                        [paneID, text](SessionRuntime &runtime) { return reply(runtime, paneID, text, true); });
        return;
    }
    if (state->interaction->presentation.mechanism == InteractionMechanism::textEntry) {
        respondToSelectedInteraction(InteractionResponseIntent::submitText(std::move(text)), std::move(drawn));
        return;
    }
    // A refusal goes where every other one goes: the card's notice and the dump's refusal.
    setRefusalNotice(*agent,
                     std::string("Open this interaction's text field before submitting text. Nothing was sent."));
}

void AnswerDesk::denySelected(DrawnPrompt drawn)
{
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    // Without a prompt read there is nothing to deny; the answer path says why nothing went.
    if (!state || !state->interaction) {
        respondToSelectedInteraction(InteractionResponseIntent::cancel(), std::move(drawn));
        return;
    }
    respondToSelectedInteraction(state->interaction->kind == InteractionKind::approval
                                     ? InteractionResponseIntent::deny()
                                     : InteractionResponseIntent::cancel(),
                                 std::move(drawn));
}

void AnswerDesk::answerSelected(std::int64_t index, DrawnPrompt drawn)
{
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (state && state->interaction && state->interaction->presentation.selectedChoicePreview)
        respondToSelectedInteraction(InteractionResponseIntent::previewChoice(index), std::move(drawn));
    else
        respondToSelectedInteraction(InteractionResponseIntent::selectChoice(index), std::move(drawn));
}

DrawnPrompt AnswerDesk::shownPrompt() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    return agent ? promptOf(*agent) : DrawnPrompt{};
}

DrawnPrompt AnswerDesk::promptOf(const AgentRef &agent) const
{
    DrawnPrompt prompt{.agent = agent};
    const SessionRuntime *owner = m_context.runtime(agent.sessionID);
    if (owner == nullptr)
        return prompt;
    if (const std::optional<PaneInteractionState> state = owner->interactions().state(agent.paneID))
        prompt.fingerprint = state->fingerprint();
    prompt.escalationQuestionID = EscalationDesk::escalationQuestionOf(*owner, agent.paneID);
    return prompt;
}

bool AnswerDesk::stillShows(const DrawnPrompt &drawn)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent || *agent != drawn.agent) {
        refuseChangedPrompt(drawn);
        return false;
    }
    const DrawnPrompt live = promptOf(*agent);
    if (live.fingerprint == drawn.fingerprint && live.escalationQuestionID == drawn.escalationQuestionID)
        return true;
    refuseChangedPrompt(drawn);
    return false;
}

// The person answered a prompt that is not the one there: say so, send nothing, and let the card
// redraw with the live one.
void AnswerDesk::refuseChangedPrompt(const DrawnPrompt &drawn)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent || *agent != drawn.agent) {
        // The press was made on a card of another agent, or on one that is going away.
        sayPressSentNothing(drawn, cardChangedPressNotice);
        return;
    }
    setSentReceipt(*agent, std::nullopt);
    setChangedUnderYouEntry(*agent, replyText());
}

void AnswerDesk::refuseUnsettledPress(const DrawnPrompt &drawn) { sayPressSentNothing(drawn, unsettledPressNotice); }

std::string AnswerDesk::replyText() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    return owner ? owner->interactions().draftText(agent->paneID) : std::string();
}

void AnswerDesk::setReplyText(std::string text)
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    owner->interactions().setDraftText(std::move(text), agent->paneID);
    m_context.markCardEngaged();
}

void AnswerDesk::reReadSelected()
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    setChangedUnderYouEntry(*agent, std::nullopt);
    m_context.setLastError(std::nullopt);
    detach(owner->select(agent->paneID), "reading the selected prompt again");
}

void AnswerDesk::confirmSelectedDraftReuse()
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    m_context.markCardEngaged();
    owner->interactions().confirmDraftReuse(agent->paneID);
}

void AnswerDesk::discardSelectedDraft()
{
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    m_context.markCardEngaged();
    owner->interactions().discardDraft(agent->paneID);
}

// --- receipts ------------------------------------------------------------------------------------

void AnswerDesk::recordReceipt(const AgentRef &agent, const InteractionResponseIntent &intent,
                               const PendingInteraction &interaction)
{
    const std::optional<std::string> label = text::displayField(receiptLabel(intent, interaction));
    if (!label)
        return;
    std::string headline;
    if (answersThroughServer(interaction)) {
        headline = "Sent \u201C" + *label + "\u201D through the agent's own server; no keys were typed.";
    } else {
        // Until the send reports its own plan, the one made of the prompt as read; one the responder
        // would refuse sends nothing, so it gets no receipt.
        const std::optional<InteractionResponsePlan> plan = plannedSend(intent, interaction);
        if (!plan)
            return;
        headline = SentReceipt::sentHeadline(*plan, *label);
    }
    std::string title = agent.paneID;
    for (const InteractionAttentionDisplayModel &row : m_context.attentionItems(m_context.now())) {
        if (row.ref == agent) {
            title = row.workspaceLabel;
            break;
        }
    }
    setSentReceipt(agent, SentReceipt{
                              .headline = std::move(headline),
                              .detail = title + "'s ask is cleared.",
                              .footnote = "Fresh read matched before sending.",
                              .paneTitle = title,
                          });
    ReceiptOrigin origin{.prompt = interaction.fingerprint(),
                         .blockedSequence = std::nullopt,
                         .attentionIDs = {},
                         .label = *label,
                         .throughServer = answersThroughServer(interaction),
                         .confirmed = false,
                         .leavesPrompt = intent.kind() != Kind::previewChoice,
                         .unconfirmedNotice = std::nullopt};
    if (const SessionRuntime *owner = m_context.runtime(agent.sessionID)) {
        if (const std::optional<PaneInteractionState> state = owner->interactions().state(agent.paneID))
            origin.blockedSequence = state->blockedSequence;
        for (const AttentionItem &item : owner->attention().items) {
            if (item.rootPaneID() == agent.paneID)
                origin.attentionIDs.push_back(item.id());
        }
    }
    m_receiptOrigins.insert_or_assign(agent, std::move(origin));
}

bool AnswerDesk::alertReplacesReceipt(const AgentRef &agent, const AttentionItem &alert) const
{
    const auto origin = m_receiptOrigins.find(agent);
    if (origin == m_receiptOrigins.end())
        return true;
    if (std::ranges::find(origin->second.attentionIDs, alert.id()) != origin->second.attentionIDs.end())
        return false;
    // Another item of the same ask, such as the agent naming the question after its pane was read
    // as blocked: the pane is still in the blocked period answered, showing the prompt answered or,
    // once the answer went through, none. A new ask drawn since shows once the pane is read.
    const SessionRuntime *owner = m_context.runtime(agent.sessionID);
    const std::optional<PaneInteractionState> state = owner ? owner->interactions().state(agent.paneID) : std::nullopt;
    return !state || state->blockedSequence == 0 || state->blockedSequence != origin->second.blockedSequence ||
           (state->interaction && state->fingerprint() != origin->second.prompt);
}

bool AnswerDesk::showsAnotherAsk(const ReceiptOrigin &origin, std::optional<RollupStatus> status) const
{
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    // The pane blocked again since the answer: whatever it asks now is a new ask, even in the very
    // same words. States made on demand (sequence 0) belong to no blocked period.
    if (state && state->blockedSequence != 0 && origin.blockedSequence &&
        state->blockedSequence != *origin.blockedSequence)
        return true;
    if (status != RollupStatus::blocked)
        return false;
    // Blocked with the answered state gone: the pane left its blocked period and is in a new one.
    if (!state)
        return true;
    return state->interaction && state->interaction->kind != InteractionKind::unknown &&
           state->fingerprint() != origin.prompt;
}

bool AnswerDesk::answerNotTaken(const ReceiptOrigin &origin, std::optional<RollupStatus> status) const
{
    if (!origin.confirmed || !origin.leavesPrompt || status != RollupStatus::blocked)
        return false;
    // The answer's own blocked period, showing the prompt answered: the send's settle reads and
    // the read after them put it there, so the agent kept it past the keys.
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    return state && state->interaction && state->blockedSequence == origin.blockedSequence &&
           state->fingerprint() == origin.prompt;
}

std::optional<SentReceipt> AnswerDesk::selectedReceipt() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return std::nullopt;
    const auto found = m_sentReceipts.find(*agent);
    if (found == m_sentReceipts.end())
        return std::nullopt;
    const std::optional<RollupStatus> status = m_context.selectedStatus();
    const auto origin = m_receiptOrigins.find(*agent);
    if (origin == m_receiptOrigins.end()) {
        // An escalation answer's receipt: hidden while the agent is blocked again.
        if (status == RollupStatus::blocked)
            return std::nullopt;
        return found->second.describing(status);
    }
    if (!origin->second.confirmed || showsAnotherAsk(origin->second, status) || answerNotTaken(origin->second, status))
        return std::nullopt;
    return found->second.describing(status);
}

std::optional<NotTakenNote> AnswerDesk::selectedNotTakenNote() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return std::nullopt;
    const auto found = m_sentReceipts.find(*agent);
    const auto origin = m_receiptOrigins.find(*agent);
    if (found == m_sentReceipts.end() || origin == m_receiptOrigins.end() ||
        !answerNotTaken(origin->second, m_context.selectedStatus()))
        return std::nullopt;
    return NotTakenNote::of(found->second);
}

std::optional<SendingNote> AnswerDesk::selectedSendingNote() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent || !m_sentReceipts.contains(*agent))
        return std::nullopt;
    const auto origin = m_receiptOrigins.find(*agent);
    if (origin == m_receiptOrigins.end() || origin->second.confirmed || origin->second.unconfirmedNotice)
        return std::nullopt;
    // The coordinator settles only once every request of the send was answered.
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    const bool taken = state && state->phase == PaneInteractionPhase::settling &&
                       state->blockedSequence == origin->second.blockedSequence &&
                       state->fingerprint() == origin->second.prompt;
    return SendingNote::of(origin->second.label, origin->second.throughServer, taken);
}

void AnswerDesk::dismissReceiptAndCollapse()
{
    if (const std::optional<AgentRef> agent = m_context.selected())
        setSentReceipt(*agent, std::nullopt);
    m_context.collapse();
}

// --- recommended answer --------------------------------------------------------------------------

std::optional<RecommendedChoiceOrder> AnswerDesk::selectedRecommendedOrder() const
{
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (!state || !state->interaction)
        return std::nullopt;
    std::optional<NeedsHumanSignal> signal;
    if (const std::optional<AgentRef> agent = m_context.selected()) {
        if (const SessionRuntime *owner = m_context.runtime(agent->sessionID))
            signal = owner->signal(agent->paneID);
    }
    if (state->interaction->evidence.providerID != "pi-screen" && !signal)
        return std::nullopt;
    return RecommendedChoiceOrder(state->interaction->choices, signal);
}

// Claude, Codex and other agents mark the recommended option in its label too; only the question
// flow's order is kept to pi prompts and published asks.
std::optional<std::int64_t> AnswerDesk::selectedRecommendedChoice() const
{
    if (const std::optional<RecommendedChoiceOrder> order = selectedRecommendedOrder())
        return order->recommended;
    const std::optional<PendingInteraction> prompt = selectedPrompt(m_context);
    if (!prompt || prompt->kind == InteractionKind::unknown)
        return std::nullopt;
    return RecommendedChoiceOrder(prompt->choices, std::nullopt).recommended;
}

void AnswerDesk::answerRecommendedSelected(DrawnPrompt drawn)
{
    if (isCapturingShortcut()) {
        sayPressSentNothing(drawn, recordingShortcutPressNotice);
        return;
    }
    // A high-risk approval is never answered by one key, armed or not.
    if (selectedHardFloor()) {
        sayPressSentNothing(drawn, floorNeedsCardPressNotice);
        return;
    }
    const std::optional<std::int64_t> recommended = selectedRecommendedChoice();
    if (!recommended) {
        sayPressSentNothing(drawn, noRecommendedPressNotice);
        return;
    }
    respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*recommended), std::move(drawn));
}

// --- gates and hard-floor arming -----------------------------------------------------------------

std::optional<std::string> AnswerDesk::answerRefusal(const InteractionResponseIntent &intent) const
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return std::nullopt;
    AttentionAnswerGate::Input input;
    input.hasSelection = true;
    input.status = m_context.selectedStatus();
    if (input.status != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = m_context.selectedEscalation())
            input.escalationCanAnswer = card->canAnswer;
    }
    input.prompt = selectedPrompt(m_context);
    input.isRoot = isRootAgent(m_context, *agent);
    input.floor = selectedHardFloor();
    input.typedConfirmation = selectedFloorConfirmation();
    return AttentionAnswerGate::answerRefusal(input, intent);
}

std::optional<HardFloorVerdict> AnswerDesk::selectedHardFloor() const
{
    if (!m_context.selected())
        return std::nullopt;
    if (m_context.selectedStatus() != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = m_context.selectedEscalation())
            return card->floor();
    }
    const std::optional<PendingInteraction> prompt = selectedPrompt(m_context);
    const std::optional<NeedsHumanSignal> signal = selectedSignal(m_context);
    if (!prompt && !signal)
        return std::nullopt;
    return HardFloor::classify(prompt, signal, m_context.selectedProjectTitle());
}

std::string AnswerDesk::selectedFloorAskKey() const
{
    if (!m_context.selected())
        return AttentionAnswerGate::askKey(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const std::optional<RollupStatus> status = m_context.selectedStatus();
    std::optional<std::string> questionID;
    if (status != RollupStatus::blocked) {
        if (const std::optional<EscalationCardModel> card = m_context.selectedEscalation())
            questionID = card->questionID;
    }
    return AttentionAnswerGate::askKey(status, questionID, selectedSignal(m_context), selectedPrompt(m_context));
}

std::string AnswerDesk::selectedFloorConfirmation() const
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return {};
    const auto found = m_floorConfirmations.find(*agent);
    if (found == m_floorConfirmations.end() || found->second.askKey != selectedFloorAskKey())
        return {};
    return found->second.text;
}

void AnswerDesk::setSelectedFloorConfirmation(std::string text)
{
    const std::optional<AgentRef> agent = m_context.selected();
    if (!agent)
        return;
    // The key goes with the text: typed for this ask, it counts for no other.
    setFloorConfirmation(*agent, FloorConfirmation{.askKey = selectedFloorAskKey(), .text = std::move(text)});
    setRefusalNotice(*agent, std::nullopt);
}

bool AnswerDesk::selectedFloorArmed() const
{
    const std::optional<HardFloorVerdict> floor = selectedHardFloor();
    return !floor || AttentionAnswerGate::isArmed(*floor, selectedFloorConfirmation());
}

} // namespace velquin
