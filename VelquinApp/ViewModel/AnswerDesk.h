#pragma once

#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/AttentionItem.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/ViewModel/AgentNotices.h"
#include "VelquinApp/ViewModel/AgentRefCollections.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "VelquinApp/ViewModel/FloorConfirmation.h"
#include "VelquinApp/ViewModel/ManualOperation.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"
#include "VelquinApp/ViewModel/SentReceipt.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class Settings;
class Sleeper;

// Everything that acts on the selected agent's pane: answers and the gates in front of them, the
// hard-floor confirmations, receipts, direct commands, the idle prompt, interrupts and mode cycling.
// The notices they leave (refusals, presses that sent nothing, changed prompts, interrupt errors)
// keep their own lifetimes in `AgentNotices`. Main thread only.
class AnswerDesk final : public QObject {
    Q_OBJECT

public:
    // The observable fields; each write is reported through the context.
    enum class Field {
        interruptingAgents,
        interruptErrors,
        floorConfirmations,
        sentReceipts,
        refusalNotices,
        changedUnderYou,
        pressNotices
    };

    // What the desk reads and asks of the rest of the model.
    class Context {
    public:
        virtual SessionRuntime *runtime(const std::string &sessionID) const = 0;
        virtual std::optional<AgentRef> selected() const = 0;
        virtual SessionRuntime *selectedRuntime() const = 0;
        virtual std::optional<RollupStatus> selectedStatus() const = 0;
        virtual std::optional<PaneInteractionState> selectedInteractionState() const = 0;
        virtual std::optional<PaneActivityState> selectedActivityState() const = 0;
        virtual SessionRuntime::Connection connection() const = 0;
        virtual Settings *settings() const = 0;
        virtual std::vector<InteractionAttentionDisplayModel> attentionItems(TimePoint now) const = 0;
        virtual TimePoint now() const = 0;
        virtual std::string selectedProjectTitle() const = 0;
        virtual std::optional<EscalationCardModel> selectedEscalation() const = 0;
        virtual void markCardEngaged() = 0;
        virtual void setLastError(std::optional<std::string> error) = 0;
        virtual void collapse() = 0;
        // Called after every write that changed `field` (single-entry writes always count).
        virtual void answerDeskChanged(Field field) = 0;

    protected:
        ~Context() = default;
    };

    // How long a notice that reports one press, and nothing that stays true, is shown.
    static constexpr std::chrono::seconds passingNoticeLifetime{10};
    // Why a press sent nothing, where no other notice says it.
    static constexpr std::string_view unsettledPressNotice =
        "The prompt had only just appeared when you pressed. Look it over, then press again. Nothing was sent.";
    static constexpr std::string_view cardChangedPressNotice =
        "The card changed under your press. Check what it shows now, then press again. Nothing was sent.";
    static constexpr std::string_view sessionGonePressNotice =
        "This agent's session is no longer connected. Nothing was sent.";
    static constexpr std::string_view recordingShortcutPressNotice =
        "A shortcut is being recorded in Settings. Finish or cancel it, then press again. Nothing was sent.";
    static constexpr std::string_view floorNeedsCardPressNotice =
        "A high-risk approval is answered on its card, never by one key. Nothing was sent.";
    static constexpr std::string_view noRecommendedPressNotice =
        "This prompt names no recommended answer. Pick one on the card. Nothing was sent.";

    // `modeCycleSettle` is the pause after a mode cycle before the new mode is read.
    AnswerDesk(Context &context, std::shared_ptr<Sleeper> sleeper, std::chrono::milliseconds modeCycleSettle,
               QObject *parent = nullptr);
    ~AnswerDesk() override;

    // --- observable fields ---------------------------------------------------------------------
    const AgentRefSet &interruptingAgents() const { return m_interruptingAgents; }
    void setInterruptingAgents(AgentRefSet agents);
    void setInterrupting(const AgentRef &agent, bool interrupting);
    const AgentRefMap<std::string> &interruptErrors() const { return m_interruptErrors.entries(); }
    void setInterruptErrors(AgentRefMap<std::string> errors);
    void setInterruptError(const AgentRef &agent, std::optional<std::string> error);
    const AgentRefMap<FloorConfirmation> &floorConfirmations() const { return m_floorConfirmations; }
    void setFloorConfirmations(AgentRefMap<FloorConfirmation> confirmations);
    void setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation);
    const AgentRefMap<SentReceipt> &sentReceipts() const { return m_sentReceipts; }
    void setSentReceipts(AgentRefMap<SentReceipt> receipts);
    void setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt);
    const AgentRefMap<std::string> &refusalNotices() const { return m_refusalNotices.entries(); }
    // Each notice remembers the ask it was raised on.
    void setRefusalNotices(AgentRefMap<std::string> notices);
    void setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice);
    const AgentRefMap<std::string> &changedUnderYou() const { return m_changedUnderYou.entries(); }
    void setChangedUnderYou(AgentRefMap<std::string> notices);
    void setChangedUnderYouEntry(const AgentRef &agent, std::optional<std::string> notice);
    // Why a person's press sent nothing when no other notice says it: the card's control was held
    // back (its prompt had only just reached the screen, the card changed under it) or could not
    // act. Said under the card's answers, so no row moves from under the pointer; it goes after
    // `passingNoticeLifetime`, with the next press that goes through, or once the prompt changes.
    const AgentRefMap<std::string> &pressNotices() const { return m_pressNotices.entries(); }
    void setPressNotice(const AgentRef &agent, std::optional<std::string> notice);

    // Drops the refusal and press notices whose ask changed since; true when any went. Reports
    // nothing through the context: the caller is publishing and says so itself.
    [[nodiscard]] bool dropNoticesOfChangedPrompts();
    // Drops the selected agent's receipt once its card draws another ask than the one answered;
    // true when it went. Reports nothing through the context, as above.
    [[nodiscard]] bool dropReceiptOfReplacedAsk();
    // Shows the selected agent's receipt of an answer herdr never confirmed once a read finds the
    // agent past the ask answered, and takes the notice of the unconfirmed send away; true when it
    // did. Reports nothing through the context, as above.
    [[nodiscard]] bool confirmReceiptOfArrivedAnswer();
    // Whether a new alert of `agent` replaces its receipt: a new ask does, but the alert of the ask
    // answered may only come after the press (announced in the round after it, or named by the
    // agent once its screen was read) and leaves the receipt be.
    bool alertReplacesReceipt(const AgentRef &agent, const AttentionItem &alert) const;
    // A session went away: its agents' interrupt state goes with it.
    void forgetSession(const std::string &sessionID);
    // The model stops: the notices' pending departures end now, their notices stay.
    void cancelNoticeLifetimes();

    // --- answering -----------------------------------------------------------------------------
    void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn);
    void replySelected(DrawnPrompt drawn);
    void denySelected(DrawnPrompt drawn);
    void answerSelected(std::int64_t index, DrawnPrompt drawn);
    DrawnPrompt shownPrompt() const;
    DrawnPrompt promptOf(const AgentRef &agent) const;
    bool stillShows(const DrawnPrompt &drawn);
    // The changed-prompt notice for the selected agent when `drawn` is its, else the notice that the
    // card changed under the press; nothing is sent.
    void refuseChangedPrompt(const DrawnPrompt &drawn);
    // A press on a prompt that has not been on the screen for the settle time: nothing is sent, and
    // the card says so.
    void refuseUnsettledPress(const DrawnPrompt &drawn);
    std::string replyText() const;
    void setReplyText(std::string text);
    void reReadSelected();
    void confirmSelectedDraftReuse();
    void discardSelectedDraft();

    // --- receipts ------------------------------------------------------------------------------
    void recordReceipt(const AgentRef &agent, const InteractionResponseIntent &intent,
                       const PendingInteraction &interaction);
    // None until herdr confirmed the answer's send (or, herdr never confirming it, a read found the
    // agent past the ask), none while reads since the send still find the answered prompt with the
    // agent blocked on it, and none over another ask than the one answered: a later blocked period
    // of the pane, or another prompt in the same one. An agent may stay blocked after an answer
    // without asking anything new (a refusal fires no hook): the receipt then stays over whatever
    // the pane shows.
    std::optional<SentReceipt> selectedReceipt() const;
    // What the card says while herdr took the answer and the agent still shows the prompt answered,
    // blocked on it: it has not taken the answer yet; none otherwise.
    std::optional<NotTakenNote> selectedNotTakenNote() const;
    // What the card says while the selected agent's answer is on its way; none otherwise.
    std::optional<SendingNote> selectedSendingNote() const;
    void dismissReceiptAndCollapse();

    // --- recommended answer --------------------------------------------------------------------
    std::optional<RecommendedChoiceOrder> selectedRecommendedOrder() const;
    // The option the card shows as recommended and the send-recommended key sends: the order's, or
    // for any agent's prompt without one, the first option whose label carries the marker.
    std::optional<std::int64_t> selectedRecommendedChoice() const;
    void answerRecommendedSelected(DrawnPrompt drawn);

    // --- gates and hard-floor arming -----------------------------------------------------------
    std::optional<std::string> answerRefusal(const InteractionResponseIntent &intent) const;
    std::optional<HardFloorVerdict> selectedHardFloor() const;
    std::string selectedFloorAskKey() const;
    std::string selectedFloorConfirmation() const;
    void setSelectedFloorConfirmation(std::string text);
    bool selectedFloorArmed() const;

    // --- direct commands -----------------------------------------------------------------------
    void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn);
    void sendManualTextSelected(DrawnPrompt drawn);
    void typeTextWithoutSubmitSelected(DrawnPrompt drawn);
    void retrySelectedWorkingOutput();
    void sendIdlePromptSelected();
    std::string promptText() const;
    void setPromptText(std::string text);
    bool canSendIdlePrompt() const;
    bool canInterrupt(const AgentRef &agent) const;
    void interrupt(AgentRef agent);
    void cycleSelectedAgentMode();
    bool canCycleSelectedAgentMode() const;
    std::optional<AgentMode> selectedAgentMode() const;

private:
    // The reply draft typed into the selected pane, then Enter when `submit`; nothing when empty.
    void typeReplySelected(DrawnPrompt drawn, bool submit);
    bool isCapturingShortcut() const;
    void notifyIf(bool changed, Field field);
    // Gates the command as a submission, stores or clears the agent's refusal notice, and runs it;
    // nothing runs unless the selected agent still shows the ask drawn.
    void runManualAction(DrawnPrompt drawn, ManualOperation operation);
    // The answer's send; decides on the coordinator's typed outcome, never on its error text.
    [[nodiscard]] Task<> deliverAnswer(QPointer<SessionRuntime> runtime, AgentRef agent,
                                       InteractionResponseIntent intent, std::optional<InteractionFingerprint> drawn,
                                       std::string typed, bool underFloor);
    // The runtime's actions are copied, so the send survives its runtime; the outcome is kept only
    // while the model still has that very runtime for the session.
    [[nodiscard]] Task<> runInterrupt(QPointer<SessionRuntime> runtime, Actions actions, AgentRef agent);
    // A press that could not be carried out: said on the card it was made on, or on the card now
    // selected when the press's own has gone.
    void sayPressSentNothing(const DrawnPrompt &drawn, std::string_view notice);
    // What the desk does once herdr (or the agent's server) took an answer: the receipt may show,
    // naming what went out, and a floor confirmation is spent. Runs once per answer.
    void answerSent(const AgentRef &agent, QPointer<SessionRuntime> runtime, bool underFloor);

    Context &m_context;
    std::shared_ptr<Sleeper> m_sleeper;
    std::chrono::milliseconds m_modeCycleSettle;

    AgentRefSet m_interruptingAgents;
    AgentRefMap<FloorConfirmation> m_floorConfirmations;
    // Where a receipt recorded for an answer came from; receipts without one (escalation answers)
    // were stored once their answer had gone out.
    struct ReceiptOrigin {
        // The ask answered: its prompt, and the pane's blocked period when the pane had a state.
        InteractionFingerprint prompt;
        std::optional<std::uint64_t> blockedSequence;
        // The agent's attention items when the answer was started.
        std::vector<std::string> attentionIDs;
        // The answer's label, for rewording the receipt once the send reports what it sent.
        std::string label;
        bool throughServer = false;
        // herdr (or the agent's server) confirmed the send; until then the receipt is not shown.
        bool confirmed = false;
        // The answer means to take the agent past its prompt; a choice's preview only moves the
        // cursor, and the prompt stays by design.
        bool leavesPrompt = true;
        // The notice said when the send ended with herdr never confirming it; the next read of the
        // pane decides whether the answer arrived.
        std::optional<std::string> unconfirmedNotice;
    };
    // The ask on the selected pane is another one than `origin` answered.
    bool showsAnotherAsk(const ReceiptOrigin &origin, std::optional<RollupStatus> status) const;
    // herdr took the answer, yet the pane is still blocked and its reads since find the very prompt
    // answered: the agent has not taken it.
    bool answerNotTaken(const ReceiptOrigin &origin, std::optional<RollupStatus> status) const;

    AgentRefMap<SentReceipt> m_sentReceipts;
    AgentRefMap<ReceiptOrigin> m_receiptOrigins;

    // Refusals and press notices speak of the ask they were raised on.
    AgentNotices m_refusalNotices;
    AgentNotices m_pressNotices;
    AgentNotices m_changedUnderYou;
    AgentNotices m_interruptErrors;
};

} // namespace velquin
