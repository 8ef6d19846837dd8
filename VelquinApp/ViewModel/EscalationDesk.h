#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "VelquinApp/ViewModel/FloorConfirmation.h"
#include "VelquinApp/ViewModel/SentReceipt.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace velquin {

class SessionRuntime;
class Settings;

// The cards of escalated questions and their answers: drafts, sends in flight, errors, answers
// sent, and whether stale escalations are shown. Main thread only.
class EscalationDesk final : public QObject {
    Q_OBJECT

public:
    // The observable fields; each write is reported through the context.
    enum class Field {
        showsStaleEscalations,
        escalationDrafts,
        escalationErrors,
        sentEscalationAnswers,
        sendingEscalations
    };

    // What the desk reads and asks of the rest of the model.
    class Context {
    public:
        virtual SessionRuntime *runtime(const std::string &sessionID) const = 0;
        virtual std::optional<AgentRef> selected() const = 0;
        virtual Settings *settings() const = 0;
        virtual std::string selectedProjectTitle() const = 0;
        virtual void markCardEngaged() = 0;
        // The answer gates and receipts live with the other answers.
        virtual std::string selectedFloorConfirmation() const = 0;
        virtual void setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation) = 0;
        virtual void setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice) = 0;
        virtual void setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt) = 0;
        // Called after every write that changed `field` (single-entry writes always count).
        virtual void escalationDeskChanged(Field field) = 0;

    protected:
        ~Context() = default;
    };

    explicit EscalationDesk(Context &context, QObject *parent = nullptr);

    // --- observable fields ---------------------------------------------------------------------
    bool showsStaleEscalations() const { return m_showsStaleEscalations; }
    void setShowsStaleEscalations(bool shows);
    const std::map<std::string, std::string> &escalationDrafts() const { return m_escalationDrafts; }
    void setEscalationDrafts(std::map<std::string, std::string> drafts);
    void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft);
    const std::map<std::string, std::string> &escalationErrors() const { return m_escalationErrors; }
    void setEscalationErrors(std::map<std::string, std::string> errors);
    void setEscalationError(const std::string &questionID, std::optional<std::string> error);
    const std::map<std::string, std::string> &sentEscalationAnswers() const { return m_sentEscalationAnswers; }
    void setSentEscalationAnswers(std::map<std::string, std::string> answers);
    void setSentEscalationAnswer(const std::string &questionID, std::optional<std::string> answer);
    const std::set<std::string> &sendingEscalations() const { return m_sendingEscalations; }
    void setSendingEscalations(std::set<std::string> questionIDs);
    void setSendingEscalation(const std::string &questionID, bool sending);

    // The card of the selected agent's escalated question, if it shows one.
    std::optional<EscalationCardModel> selectedEscalation() const;
    // The question of the escalation the runtime's attention shows on that pane, if any.
    static std::optional<std::string> escalationQuestionOf(const SessionRuntime &runtime, const std::string &paneID);
    // Sends the answer, as one message, to the question's recorded origin pane. Returns at once.
    void answerEscalation(std::string answer, DrawnPrompt drawn);

private:
    void notifyIf(bool changed, Field field);
    // The message goes to the recorded origin, never to the worker.
    [[nodiscard]] Task<> deliver(QPointer<SessionRuntime> runtime, EscalationCardModel card, std::string originPaneID,
                                 std::string answer, bool underFloor, AgentRef agent);

    Context &m_context;
    bool m_showsStaleEscalations = false;
    std::map<std::string, std::string> m_escalationDrafts;
    std::map<std::string, std::string> m_escalationErrors;
    std::map<std::string, std::string> m_sentEscalationAnswers;
    std::set<std::string> m_sendingEscalations;
};

} // namespace velquin
