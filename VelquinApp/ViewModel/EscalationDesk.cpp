/*
 * Shows the selected agent's escalated question as a card and delivers the user's answer to the
 * pane that is recorded as its origin. selectedEscalation rebuilds the card from the runtime on
 * each call, and answerEscalation checks it against what was drawn before it starts deliver as a
 * detached coroutine. Drafts, errors, sent answers and running sends are kept per question id, and
 * their setters report changes through the context. A question is marked as sending before
 * delivery starts and unmarked when it ends, which together with the sent answers blocks a second
 * send.
 */
#include "VelquinApp/ViewModel/EscalationDesk.h"

#include "HerdrClient/State/EscalationAnswer.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "VelquinApp/ViewModel/ObservableWrites.h"

#include <exception>
#include <variant>

namespace velquin {

namespace {

constexpr std::string_view changedEscalationRefusal =
    "This question changed before your answer was sent. Nothing was sent.";

struct CardStatus {
    std::string text;
    bool canAnswer;
};

// The first failing check decides the text, so a question whose resolution has started reads
// "Answer delivery unconfirmed" even if its notification was not confirmed either. Only a question
// that passes all three can be answered.
CardStatus cardStatus(const EscalatedQuestion &question)
{
    if (question.resolutionStarted)
        return {"Answer delivery unconfirmed", false};
    if (!question.notificationConfirmed)
        return {"Escalation delivery unconfirmed", false};
    if (!question.originPaneID)
        return {"Escalation missing recorded origin", false};
    return {"Escalated question", true};
}

// The exception must be rethrown to learn its type. Anything not derived from std::exception falls
// through to the generic text, so no exception leaves this function. The pointer must not be null.
std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return userMessage(error);
    } catch (...) {
    }
    return "unknown error";
}

} // namespace

EscalationDesk::EscalationDesk(Context &context, QObject *parent) : QObject(parent), m_context(context) {}

// Each setter passes its helper's result here, so an assignment that changes nothing causes no
// notification.
void EscalationDesk::notifyIf(bool changed, Field field)
{
    if (changed)
        m_context.escalationDeskChanged(field);
}

// --- observable fields ---------------------------------------------------------------------------

void EscalationDesk::setShowsStaleEscalations(bool shows)
{
    notifyIf(assignIfChanged(m_showsStaleEscalations, shows), Field::showsStaleEscalations);
}

void EscalationDesk::setEscalationDrafts(std::map<std::string, std::string> drafts)
{
    notifyIf(assignIfChanged(m_escalationDrafts, std::move(drafts)), Field::escalationDrafts);
}

void EscalationDesk::setEscalationDraft(const std::string &questionID, std::optional<std::string> draft)
{
    notifyIf(assignEntry(m_escalationDrafts, questionID, std::move(draft)), Field::escalationDrafts);
}

void EscalationDesk::setEscalationErrors(std::map<std::string, std::string> errors)
{
    notifyIf(assignIfChanged(m_escalationErrors, std::move(errors)), Field::escalationErrors);
}

void EscalationDesk::setEscalationError(const std::string &questionID, std::optional<std::string> error)
{
    notifyIf(assignEntry(m_escalationErrors, questionID, std::move(error)), Field::escalationErrors);
}

void EscalationDesk::setSentEscalationAnswers(std::map<std::string, std::string> answers)
{
    notifyIf(assignIfChanged(m_sentEscalationAnswers, std::move(answers)), Field::sentEscalationAnswers);
}

void EscalationDesk::setSentEscalationAnswer(const std::string &questionID, std::optional<std::string> answer)
{
    notifyIf(assignEntry(m_sentEscalationAnswers, questionID, std::move(answer)), Field::sentEscalationAnswers);
}

void EscalationDesk::setSendingEscalations(std::set<std::string> questionIDs)
{
    notifyIf(assignIfChanged(m_sendingEscalations, std::move(questionIDs)), Field::sendingEscalations);
}

// Unlike the other setters, this one notifies even when the set already had the requested state.
void EscalationDesk::setSendingEscalation(const std::string &questionID, bool sending)
{
    if (sending)
        m_sendingEscalations.insert(questionID);
    else
        m_sendingEscalations.erase(questionID);
    notifyIf(true, Field::sendingEscalations);
}

// --- cards and answers ---------------------------------------------------------------------------

std::optional<EscalationCardModel> EscalationDesk::selectedEscalation() const
{
    // The owner is looked up only when an agent is selected, so a non-null owner also guarantees
    // that agent can be dereferenced in the loop.
    const std::optional<AgentRef> agent = m_context.selected();
    const SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return std::nullopt;
    const AttentionSnapshot &attention = owner->attention();
    for (const AttentionItem &item : attention.items) {
        const auto *escalated = std::get_if<AttentionItem::Escalation>(&item.reason());
        if (item.rootPaneID() != agent->paneID || escalated == nullptr)
            continue;
        // An attention item can outlast its question in the runtime; such an item is skipped so
        // that a later one for the same pane can still supply the card.
        const std::optional<EscalatedQuestion> question = owner->escalation(escalated->questionID);
        if (!question)
            continue;
        const CardStatus status = cardStatus(*question);
        std::optional<std::string> workerTab;
        // Without a label the tab stays empty instead of falling back to the pane id, which the
        // card carries separately.
        if (const auto label = attention.tree.tabLabelOf().find(escalated->worker);
            label != attention.tree.tabLabelOf().end())
            workerTab = label->second;
        std::optional<std::string> sentAnswer;
        if (const auto sent = m_sentEscalationAnswers.find(escalated->questionID);
            sent != m_sentEscalationAnswers.end())
            sentAnswer = sent->second;
        return EscalationCardModel{
            .questionID = escalated->questionID,
            .question = question->question,
            .header = question->header,
            .options = question->options,
            .optionDescriptions = question->optionDescriptions,
            .orchestratorTitle = m_context.selectedProjectTitle(),
            .orchestratorPaneID = question->ownerPaneID,
            .workerPaneID = escalated->worker,
            .workerTab = std::move(workerTab),
            .since = question->since,
            .originPaneID = question->originPaneID,
            .canAnswer = status.canAnswer,
            .status = status.text,
            .sentAnswer = std::move(sentAnswer),
        };
    }
    return std::nullopt;
}

// Applies the same match as selectedEscalation, the first item of the pane whose question still
// resolves, so both name the same question for a given pane and runtime state.
std::optional<std::string> EscalationDesk::escalationQuestionOf(const SessionRuntime &runtime,
                                                                const std::string &paneID)
{
    for (const AttentionItem &item : runtime.attention().items) {
        const auto *escalated = std::get_if<AttentionItem::Escalation>(&item.reason());
        if (escalated != nullptr && item.rootPaneID() == paneID && runtime.escalation(escalated->questionID))
            return escalated->questionID;
    }
    return std::nullopt;
}

// The checks run from context to content: selection, drawn question, earlier answer,
// answerability, text, then the hard floor. Nothing is marked as sending until all have passed.
void EscalationDesk::answerEscalation(std::string answer, DrawnPrompt drawn)
{
    if (m_context.settings() != nullptr && m_context.settings()->isCapturingShortcut())
        return;
    const std::optional<AgentRef> agent = m_context.selected();
    SessionRuntime *owner = agent ? m_context.runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    const std::optional<EscalationCardModel> card = selectedEscalation();
    if (!card)
        return;
    if (*agent != drawn.agent || drawn.escalationQuestionID != card->questionID) {
        // Another question took the drawn one's place: it gets no answer meant for the old one.
        if (*agent == drawn.agent)
            m_context.setRefusalNotice(*agent, std::string(changedEscalationRefusal));
        return;
    }
    // A recorded answer ends the matter for this question, even while the runtime still lists it.
    if (card->sentAnswer || m_sentEscalationAnswers.contains(card->questionID))
        return;
    // Testing the origin here also makes the dereference in the deliver call below valid.
    if (!card->canAnswer || !card->originPaneID) {
        setEscalationError(card->questionID,
                           card->status + ". Nothing was sent; Jump to the owning orchestrator for help.");
        return;
    }
    std::string trimmed = text::trimmedFully(answer);
    // Blank input and a second submit during a running send are ignored without an error.
    if (trimmed.empty() || m_sendingEscalations.contains(card->questionID))
        return;
    m_context.markCardEngaged();
    const std::optional<HardFloorVerdict> floor = card->floor();
    std::optional<std::string> refusal;
    // An answer that counts as a refusal skips the confirmation step, since the floor guards only
    // answers that would let the action go ahead. For others, armRefusal gives the reason to hold
    // back, or nothing when sending may proceed.
    if (floor && !AttentionAnswerGate::isRefusal(trimmed))
        refusal = AttentionAnswerGate::armRefusal(*floor, m_context.selectedFloorConfirmation());
    // Set on both outcomes, so an attempt that passes also hands over an empty notice in place of
    // an earlier one.
    m_context.setRefusalNotice(*agent, refusal);
    if (refusal)
        return;
    // The old error is cleared and the sending mark set before the coroutine starts, because
    // deliver removes the mark at its end.
    setEscalationError(card->questionID, std::nullopt);
    setSendingEscalation(card->questionID, true);
    detach(deliver(QPointer<SessionRuntime>(owner), *card, *card->originPaneID, std::move(trimmed), floor.has_value(),
                   *agent),
           "answering an escalated question");
}

// The runtime reads the journal again before it types. The message is built by the state
// subsystem, which replaces control characters.
Task<> EscalationDesk::deliver(QPointer<SessionRuntime> runtime, EscalationCardModel card, std::string originPaneID,
                               std::string answer, bool underFloor, AgentRef agent)
{
    // Taken before the first suspension: the desk may be destroyed during the send, and this
    // pointer then reads null. The parameters are values for the same reason, as the caller's
    // locals are gone by then.
    const QPointer<EscalationDesk> self(this);
    // The answer is not moved here because the sent record and the receipt below still quote it.
    std::string message = EscalationAnswer::message(card.questionID, card.workerTab, card.workerPaneID, answer);
    std::exception_ptr failure;
    if (!runtime) {
        // A runtime that is already gone is treated as a failed send, so the user gets an error
        // and the sending mark is still removed.
        failure = std::make_exception_ptr(SessionRuntime::EscalationChanged());
    } else {
        try {
            Task<> sending = runtime->sendEscalationAnswer(card.questionID, card.orchestratorPaneID, originPaneID,
                                                           std::move(message));
            co_await sending;
        } catch (...) {
            // The failure is stored and handled after the block, so both outcomes share the check
            // that the desk still exists.
            failure = std::current_exception();
        }
    }
    // No member, including the context, may be touched after the send without this check.
    if (!self)
        co_return;
    if (failure) {
        // The draft is left alone on failure, so the text is still there for another try.
        setEscalationError(card.questionID, failureText(failure));
    } else {
        setEscalationDraft(card.questionID, std::nullopt);
        setSentEscalationAnswer(card.questionID, answer);
        // The confirmation is used up by a successful send, so the next answer under a floor needs
        // its own. After a failure it is left in place.
        if (underFloor)
            m_context.setFloorConfirmation(agent, std::nullopt);
        m_context.setSentReceipt(
            agent, SentReceipt{
                       .headline = "Sent to recorded origin " + originPaneID + ": \u201C" + answer + "\u201D.",
                       .detail = "The origin can deliver the answer to the worker. This stays visible until the "
                                 "journal confirms completion.",
                       .footnote = "One message to " + originPaneID + " \u00B7 fresh read before typing",
                       .paneTitle = std::nullopt,
                   });
    }
    // Reached after success and failure alike; without it, answerEscalation would ignore further
    // attempts for this question.
    setSendingEscalation(card.questionID, false);
}

} // namespace velquin
