#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/State/EscalationAnswer.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"

#include <QPointer>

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

// The message goes to the recorded origin, never to the worker; the runtime reads the journal again
// before it types. The message is built by the state subsystem, which replaces control characters.
Task<> deliverEscalationAnswer(QPointer<VadozViewModel> model, QPointer<SessionRuntime> runtime,
                               EscalationCardModel card, std::string originPaneID, std::string answer, bool underFloor,
                               AgentRef agent)
{
    std::string message = EscalationAnswer::message(card.questionID, card.workerTab, card.workerPaneID, answer);
    std::exception_ptr failure;
    if (!runtime) {
        failure = std::make_exception_ptr(SessionRuntime::EscalationChanged());
    } else {
        try {
            Task<> sending = runtime->sendEscalationAnswer(card.questionID, card.orchestratorPaneID, originPaneID,
                                                           std::move(message));
            co_await sending;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!model)
        co_return;
    if (failure) {
        model->setEscalationError(card.questionID, failureText(failure));
    } else {
        model->setEscalationDraft(card.questionID, std::nullopt);
        model->setSentEscalationAnswer(card.questionID, answer);
        if (underFloor)
            model->setFloorConfirmation(agent, std::nullopt);
        model->setSentReceipt(
            agent, SentReceipt{
                       .headline = "Sent to recorded origin " + originPaneID + ": \u201C" + answer + "\u201D.",
                       .detail = "The origin can deliver the answer to the worker. This stays visible until the "
                                 "journal confirms completion.",
                       .footnote = "One message to " + originPaneID + " \u00B7 fresh read before typing",
                       .paneTitle = std::nullopt,
                   });
    }
    model->setSendingEscalation(card.questionID, false);
}

} // namespace

std::optional<EscalationCardModel> VadozViewModel::selectedEscalation() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return std::nullopt;
    const AttentionSnapshot &attention = owner->attention();
    for (const AttentionItem &item : attention.items) {
        const auto *escalated = std::get_if<AttentionItem::Escalation>(&item.reason());
        if (item.rootPaneID() != agent->paneID || escalated == nullptr)
            continue;
        const std::optional<EscalatedQuestion> question = owner->escalation(escalated->questionID);
        if (!question)
            continue;
        const CardStatus status = cardStatus(*question);
        std::optional<std::string> workerTab;
        if (const auto label = attention.tree.tabLabelOf().find(escalated->worker);
            label != attention.tree.tabLabelOf().end())
            workerTab = label->second;
        std::optional<std::string> sentAnswer;
        if (const auto sent = sentEscalationAnswers().find(escalated->questionID);
            sent != sentEscalationAnswers().end())
            sentAnswer = sent->second;
        return EscalationCardModel{
            .questionID = escalated->questionID,
            .question = question->question,
            .header = question->header,
            .options = question->options,
            .optionDescriptions = question->optionDescriptions,
            .orchestratorTitle = selectedProjectTitle(),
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

std::optional<std::string> VadozViewModel::escalationQuestionOf(const SessionRuntime &runtime,
                                                                const std::string &paneID)
{
    for (const AttentionItem &item : runtime.attention().items) {
        const auto *escalated = std::get_if<AttentionItem::Escalation>(&item.reason());
        if (escalated != nullptr && item.rootPaneID() == paneID && runtime.escalation(escalated->questionID))
            return escalated->questionID;
    }
    return std::nullopt;
}

void VadozViewModel::answerEscalation(std::string answer, DrawnPrompt drawn)
{
    if (settings() != nullptr && settings()->isCapturingShortcut())
        return;
    const std::optional<AgentRef> agent = selected();
    SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (owner == nullptr)
        return;
    const std::optional<EscalationCardModel> card = selectedEscalation();
    if (!card)
        return;
    if (*agent != drawn.agent || drawn.escalationQuestionID != card->questionID) {
        // Another question took the drawn one's place: it gets no answer meant for the old one.
        if (*agent == drawn.agent)
            setRefusalNotice(*agent, std::string(changedEscalationRefusal));
        return;
    }
    if (card->sentAnswer || sentEscalationAnswers().contains(card->questionID))
        return;
    if (!card->canAnswer || !card->originPaneID) {
        setEscalationError(card->questionID,
                           card->status + ". Nothing was sent; Jump to the owning orchestrator for help.");
        return;
    }
    std::string trimmed = text::trimmedFully(answer);
    if (trimmed.empty() || sendingEscalations().contains(card->questionID))
        return;
    markCardEngaged();
    const std::optional<HardFloorVerdict> floor = card->floor();
    std::optional<std::string> refusal;
    if (floor && !AttentionAnswerGate::isRefusal(trimmed))
        refusal = AttentionAnswerGate::armRefusal(*floor, selectedFloorConfirmation());
    setRefusalNotice(*agent, refusal);
    if (refusal)
        return;
    setEscalationError(card->questionID, std::nullopt);
    setSendingEscalation(card->questionID, true);
    detach(deliverEscalationAnswer(QPointer<VadozViewModel>(this), QPointer<SessionRuntime>(owner), *card,
                                   *card->originPaneID, std::move(trimmed), floor.has_value(), *agent),
           "answering an escalated question");
}

} // namespace velquin
