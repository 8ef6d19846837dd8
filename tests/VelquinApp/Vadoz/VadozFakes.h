#pragma once

#include "Platform/Desktop/DesktopWindowLocating.h"
#include "Platform/Desktop/OutsideClickMonitoring.h"
#include "Platform/Desktop/ReduceMotionPreference.h"
#include "Platform/Desktop/ScreenProviding.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Vadoz/ViewTimers.h"
#include "VelquinApp/ViewModel/VadozModel.h"

#include <QObject>

#include <map>

namespace velquin::test {

// Delayed calls in virtual time: nothing runs until advance() moves the clock past it.
class FakeViewTimers final : public ViewTimers {
public:
    Instant now() const override { return m_now; }
    CallID after(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        const CallID id = m_next++;
        m_pending.emplace(id, Pending{m_now + delay, std::move(call)});
        return id;
    }
    void cancel(CallID call) override { m_pending.erase(call); }

    // Runs every call due within `by`, in time order, each at its own time.
    void advance(std::chrono::milliseconds by)
    {
        const Instant end = m_now + by;
        for (;;) {
            auto earliest = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->second.due <= end && (earliest == m_pending.end() || it->second.due < earliest->second.due))
                    earliest = it;
            }
            if (earliest == m_pending.end())
                break;
            m_now = std::max(m_now, earliest->second.due);
            std::function<void()> call = std::move(earliest->second.call);
            m_pending.erase(earliest);
            call();
        }
        m_now = end;
    }
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        Instant due;
        std::function<void()> call;
    };
    Instant m_now{std::chrono::seconds(1000)};
    std::map<CallID, Pending> m_pending;
    CallID m_next = 1;
};

// The model as the vadoz views read it, with every field settable by the test.
class FakeVadozModel final : public VadozModel {
    Q_OBJECT

public:
    const VadozPresentation &presentation() const override { return m_presentation; }
    void setPresentation(VadozPresentation presentation) override
    {
        ++presentationWrites;
        if (m_presentation == presentation)
            return;
        m_presentation = presentation;
        emit changed();
    }
    void setSentReceipts(std::unordered_map<AgentRef, SentReceipt> receipts) override
    {
        ++receiptClears;
        sentReceipts = std::move(receipts);
    }
    SessionRegistry &registry() const override { return *m_registry; }
    void collapse() override
    {
        ++receiptClears;
        sentReceipts.clear();
        record("collapse");
        setPresentation(VadozPresentation::compact());
    }
    void toggle() override
    {
        ++toggles;
        record("toggle");
        setPresentation(m_presentation.isCompact() ? VadozPresentation::overview() : VadozPresentation::compact());
    }
    std::optional<std::string> selectedFocusedSizingIdentity() const override { return sizingIdentity; }
    std::optional<PaneInteractionState> selectedInteractionState() const override { return interactionState; }
    FocusedPaneSurfaceKind selectedFocusedSurfaceKind() const override { return surfaceKind; }
    std::int64_t agentCount() const override { return agents; }
    SessionRuntime::Connection connection() const override { return connectionState; }
    bool hotkeyConflict() const override { return conflict; }
    const std::optional<JumpNotice> &jumpNotice() const override { return notice; }
    std::optional<UpdateManifest> pendingUpdate() const override { return update; }
    RollupStatus overallStatus() const override { return snapshot.status; }
    CompactSignalSnapshot compactSignalSnapshot() const override { return snapshot; }
    TimePoint now() const override { return clock; }

    // Expanded vadoz: fields read as set, operations recorded in `calls`.
    std::vector<AgentRef> needsYouRefs() const override { return needsYou; }
    VadozDisplaySnapshot displaySnapshot(TimePoint) const override { return display; }
    AttentionBoard attentionBoard(TimePoint) const override
    {
        ++boardBuilds;
        return board;
    }
    void showOverview() override { record("showOverview"); }
    void selectPane(AgentRef agent) override { record("selectPane " + agent.id()); }
    void selectAdjacentPane(int delta) override { record("selectAdjacentPane " + std::to_string(delta)); }
    void toggleRootExpansion(const AgentRef &agent) override { record("toggleRootExpansion " + agent.id()); }
    void jump(AgentRef agent) override { record("jump " + agent.id()); }
    void copyJumpAttachCommand() override { record("copyJumpAttachCommand"); }
    void dismissReceiptAndCollapse() override { record("dismissReceiptAndCollapse"); }
    bool showsStaleEscalations() const override { return showsStale; }
    void setShowsStaleEscalations(bool shows) override
    {
        record(std::string("setShowsStaleEscalations ") + (shows ? "true" : "false"));
        showsStale = shows;
        emit changed();
    }
    std::optional<AgentRef> selected() const override { return selection; }
    std::optional<RollupStatus> selectedStatus() const override { return status; }
    std::optional<SentReceipt> selectedReceipt() const override { return receipt; }
    std::optional<EscalationCardModel> selectedEscalation() const override { return escalation; }
    std::optional<HardFloorVerdict> selectedHardFloor() const override { return hardFloor; }
    std::optional<RecommendedChoiceOrder> selectedRecommendedOrder() const override { return recommendedOrder; }
    const std::optional<GoneCard> &goneCard() const override { return gone; }
    const std::unordered_map<AgentRef, std::string> &refusalNotices() const override { return refusals; }
    std::string cardSubtitle(const InteractionAttentionDisplayModel &row) const override
    {
        return "subtitle of " + row.id();
    }
    std::optional<std::string> cwd(const AgentRef &) const override { return workingDirectory; }
    std::string selectedFloorConfirmation() const override { return floorTyped; }
    void setSelectedFloorConfirmation(std::string text) override
    {
        record("setSelectedFloorConfirmation " + text);
        floorTyped = std::move(text);
    }
    // Armed exactly when the typed text is the target, as the model decides it.
    bool selectedFloorArmed() const override
    {
        const std::optional<HardFloorVerdict> floor =
            hardFloor ? hardFloor : (escalation ? escalation->floor() : std::nullopt);
        return !floor || floorTyped == floor->target;
    }
    // Prompt detail views
    // The selected agent with the fingerprint of the prompt and the question set here.
    DrawnPrompt shownPrompt() const override
    {
        DrawnPrompt shown{.agent = selection.value_or(AgentRef{})};
        if (interactionState)
            shown.fingerprint = interactionState->fingerprint();
        if (escalation)
            shown.escalationQuestionID = escalation->questionID;
        return shown;
    }
    void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) override
    {
        intents.push_back(std::move(intent));
        drawnPrompts.push_back(std::move(drawn));
    }
    const std::map<std::string, std::string> &escalationDrafts() const override { return drafts; }
    void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) override
    {
        if (draft)
            drafts[questionID] = *draft;
        else
            drafts.erase(questionID);
    }
    const std::map<std::string, std::string> &escalationErrors() const override { return errors; }
    const std::set<std::string> &sendingEscalations() const override { return sending; }
    void answerEscalation(std::string answer, DrawnPrompt drawn) override
    {
        record("answerEscalation " + answer);
        drawnPrompts.push_back(std::move(drawn));
    }
    std::optional<AgentMode> selectedAgentMode() const override { return mode; }
    bool canCycleSelectedAgentMode() const override { return canCycle; }
    void cycleSelectedAgentMode() override { record("cycleSelectedAgentMode"); }
    bool selectedSupportsModeCycling() const override { return supportsModeCycling; }
    std::optional<std::string> unreachableEndpoint() const override { return endpoint; }
    std::optional<std::string> localShortcutKeys(AppShortcutID shortcut) const override
    {
        auto found = shortcutKeys.find(shortcut);
        return found == shortcutKeys.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::string> shortcutLabel(AppShortcutID shortcut) const override
    {
        auto found = shortcutLabels.find(shortcut);
        return found == shortcutLabels.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::string replyText() const override { return reply; }
    void setReplyText(std::string text) override
    {
        replyWrites.push_back(text);
        reply = std::move(text);
        emit changed();
    }
    std::optional<std::string> choiceShortcutLabel(std::int64_t choiceIndex) const override
    {
        const auto found = choiceShortcuts.find(choiceIndex);
        return found == choiceShortcuts.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<PaneActivityState> selectedActivityState() const override { return activity; }
    void retrySelectedWorkingOutput() override { ++retries; }
    std::string promptText() const override { return prompt; }
    void setPromptText(std::string text) override
    {
        prompt = std::move(text);
        emit changed();
    }
    bool canSendIdlePrompt() const override { return canSendPrompt; }
    void sendIdlePromptSelected() override { ++idlePromptSends; }
    std::optional<std::string> sendTaskShortcutLabel() const override { return sendTaskLabel; }
    std::optional<std::string> sendTaskKeySequence() const override { return sendTaskKeys; }
    const std::unordered_set<AgentRef> &interruptingAgents() const override { return interrupting; }
    const std::unordered_map<AgentRef, std::string> &interruptErrors() const override { return interruptFailures; }
    bool canInterrupt(const AgentRef &agent) const override { return interruptible.count(agent) != 0; }
    void interrupt(AgentRef agent) override { interrupted.push_back(std::move(agent)); }
    // Answer shelves and card body
    std::optional<std::string> changedUnderYouText(const AgentRef &agent) const override
    {
        const auto found = changedUnderYou.find(agent);
        return found == changedUnderYou.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void reReadSelected() override { record("reReadSelected"); }
    void confirmSelectedDraftReuse() override { record("confirmSelectedDraftReuse"); }
    void discardSelectedDraft() override { record("discardSelectedDraft"); }
    void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn) override
    {
        std::string call = "sendRawKeysSelected";
        for (const std::string &key : keys)
            call += " " + key;
        record(call);
        drawnPrompts.push_back(std::move(drawn));
    }
    void sendManualTextSelected(DrawnPrompt drawn) override
    {
        record("sendManualTextSelected");
        drawnPrompts.push_back(std::move(drawn));
    }
    void typeTextWithoutSubmitSelected(DrawnPrompt drawn) override
    {
        record("typeTextWithoutSubmitSelected");
        drawnPrompts.push_back(std::move(drawn));
    }
    bool selectedIsActing() const override { return acting; }
    std::optional<UpdateAdvice::Guidance> updateAdvice() const override { return advice; }
    bool updateCommandCopied() const override { return commandCopied; }
    void setUpdateCommandCopied(bool copied) override
    {
        record(std::string("setUpdateCommandCopied ") + (copied ? "true" : "false"));
        commandCopied = copied;
    }
    void copyUpdateCommand() override { record("copyUpdateCommand"); }
    void openUpdateLink() override { record("openUpdateLink"); }
    void skipPendingUpdate() override { record("skipPendingUpdate"); }

    // Tells the readers that fields set directly changed.
    void notify() { emit changed(); }
    void record(std::string call) { calls.push_back(std::move(call)); }

    std::vector<AgentRef> needsYou;
    VadozDisplaySnapshot display;
    AttentionBoard board;
    mutable int boardBuilds = 0;
    bool showsStale = false;
    std::optional<AgentRef> selection;
    std::optional<RollupStatus> status;
    std::optional<SentReceipt> receipt;
    std::optional<EscalationCardModel> escalation;
    std::optional<HardFloorVerdict> hardFloor;
    std::optional<RecommendedChoiceOrder> recommendedOrder;
    std::optional<GoneCard> gone;
    std::unordered_map<AgentRef, std::string> refusals;
    std::optional<std::string> workingDirectory;
    std::string floorTyped;
    std::map<std::string, std::string> drafts;
    std::map<std::string, std::string> errors;
    std::set<std::string> sending;
    std::optional<AgentMode> mode;
    bool canCycle = true;
    bool supportsModeCycling = false;
    std::optional<std::string> endpoint;
    std::map<AppShortcutID, std::string> shortcutKeys;
    std::map<AppShortcutID, std::string> shortcutLabels;
    std::vector<std::string> calls;

    std::optional<std::string> sizingIdentity;
    std::optional<PaneInteractionState> interactionState;
    FocusedPaneSurfaceKind surfaceKind = FocusedPaneSurfaceKind::unknown;
    std::int64_t agents = 0;
    SessionRuntime::Connection connectionState = SessionRuntime::Connection::connected;
    bool conflict = false;
    std::optional<JumpNotice> notice;
    std::optional<UpdateManifest> update;
    CompactSignalSnapshot snapshot;
    TimePoint clock{std::chrono::seconds(1'800'000'000)};
    std::unordered_map<AgentRef, SentReceipt> sentReceipts;
    int toggles = 0;
    int receiptClears = 0;
    int presentationWrites = 0;

    // Prompt detail views
    std::vector<InteractionResponseIntent> intents;
    // What each command acting on a prompt said it was drawn for, in order.
    std::vector<DrawnPrompt> drawnPrompts;
    std::string reply;
    std::vector<std::string> replyWrites;
    std::map<std::int64_t, std::string> choiceShortcuts;
    std::optional<PaneActivityState> activity;
    int retries = 0;
    std::string prompt;
    bool canSendPrompt = false;
    int idlePromptSends = 0;
    std::optional<std::string> sendTaskLabel;
    std::optional<std::string> sendTaskKeys;
    std::unordered_set<AgentRef> interrupting;
    std::unordered_map<AgentRef, std::string> interruptFailures;
    std::unordered_set<AgentRef> interruptible;
    std::vector<AgentRef> interrupted;

    // Answer shelves and card body
    std::unordered_map<AgentRef, std::string> changedUnderYou;
    bool acting = false;
    std::optional<UpdateAdvice::Guidance> advice;
    bool commandCopied = false;

private:
    VadozPresentation m_presentation = VadozPresentation::compact();
    std::unique_ptr<SessionRegistry> m_registry = std::make_unique<SessionRegistry>();
};

class FakeScreens final : public ScreenProviding {
public:
    std::vector<ScreenDescription> screens() const override { return list; }
    void setScreensChangedHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void change(std::vector<ScreenDescription> next)
    {
        list = std::move(next);
        if (m_handler)
            m_handler();
    }
    std::vector<ScreenDescription> list;

private:
    std::function<void()> m_handler;
};

class FakeDesktopWindows final : public DesktopWindowLocating {
public:
    std::optional<QRect> activeWindowFrame() override { return active; }
    std::vector<DesktopWindow> windowsFrontToBack() override { return windows; }
    std::optional<QRect> active;
    std::vector<DesktopWindow> windows;
};

class FakeReduceMotion final : public ReduceMotionPreference {
public:
    bool reduceMotion() const override { return value; }
    void setChangedHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void set(bool next)
    {
        value = next;
        if (m_handler)
            m_handler();
    }
    bool value = true;

private:
    std::function<void()> m_handler;
};

class FakeClicks final : public OutsideClickMonitoring {
public:
    bool start(std::function<void(QPoint)> pressed) override
    {
        m_pressed = std::move(pressed);
        running = true;
        return true;
    }
    void stop() override
    {
        running = false;
        m_pressed = nullptr;
    }
    void press(QPoint at)
    {
        if (m_pressed)
            m_pressed(at);
    }
    bool running = false;

private:
    std::function<void(QPoint)> m_pressed;
};

// A plain screen without a cut-out, top-left at `origin`.
inline ScreenDescription plainScreen(std::string name, QRectF frame, double panelHeight = 0)
{
    ScreenDescription screen;
    screen.number = std::move(name);
    screen.frame = frame;
    screen.visibleFrame = frame.adjusted(0, panelHeight, 0, 0);
    return screen;
}

} // namespace velquin::test
