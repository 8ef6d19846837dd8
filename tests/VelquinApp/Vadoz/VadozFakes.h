#pragma once

#include "Platform/Desktop/DesktopWindowLocating.h"
#include "Platform/Desktop/OutsideClickMonitoring.h"
#include "Platform/Desktop/ReduceMotionPreference.h"
#include "Platform/Desktop/ScreenProviding.h"
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/ViewModel/PressedCardCommands.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QObject>

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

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

// The model as the vadoz views read it: every field settable by the test, the display state built
// from them on each read, every command recorded.
class FakeVadozModel final : public VadozModel,
                             public PanelCommands,
                             public OverviewCommands,
                             public CardCommands,
                             public EscalationCommands,
                             public UpdateCommands {
    Q_OBJECT

public:
    VadozCommands commands() { return {*this, *this, *this, *this, *this}; }

    std::shared_ptr<const VadozDisplayState> state() const override
    {
        auto state = std::make_shared<VadozDisplayState>();
        state->builtAt = clock;
        VadozDisplayState::Panel &panel = state->panel;
        panel.presentation = m_presentation;
        panel.connection = connectionState;
        panel.agentCount = agents;
        panel.hotkeyConflict = conflict;
        panel.hotkeyWarning = hotkeyWarning;
        panel.jumpNotice = notice;
        panel.pendingUpdate = update;
        panel.needsYou = needsYou;
        for (const auto &[shortcut, keys] : shortcutKeys)
            panel.shortcuts[shortcut].keys = keys;
        for (const auto &[shortcut, label] : shortcutLabels)
            panel.shortcuts[shortcut].label = label;
        for (const auto &[index, label] : choiceShortcuts) {
            if (const std::optional<AppShortcutID> shortcut = appShortcutForPick(index))
                panel.shortcuts[*shortcut].label = label;
        }
        if (sendTaskLabel)
            panel.shortcuts[AppShortcutID::sendTask].label = sendTaskLabel;
        if (sendTaskKeys)
            panel.shortcuts[AppShortcutID::sendTask].keys = sendTaskKeys;
        state->pill = {snapshot.status, snapshot, needsInput, problem};
        state->overview = {board, showsStale, endpoint, problem, advice, commandCopied, unreachableReason};
        state->snapshot = display;

        VadozDisplayState::Card &card = state->card;
        card.selected = selection;
        card.status = status;
        card.interaction = interactionState;
        card.activity = activity;
        card.surfaceKind = surfaceKind;
        card.sizingIdentity = sizingIdentity;
        card.drawn = shownPrompt();
        card.settling = settling;
        card.receipt = receipt;
        card.escalation = escalation;
        card.hardFloor = hardFloor;
        card.recommendedOrder = recommendedOrder;
        card.goneCard = gone;
        card.cwd = workingDirectory;
        if (display.selectedItem)
            card.subtitle = "subtitle of " + display.selectedItem->id();
        card.agentMode = mode;
        card.supportsModeCycling = supportsModeCycling;
        card.canCycleAgentMode = canCycle;
        card.floorConfirmation = floorTyped;
        card.floorArmed = floorArmed();
        card.replyText = reply;
        card.promptText = prompt;
        card.canSendIdlePrompt = canSendPrompt;
        card.isActing = acting;
        if (selection) {
            if (const auto found = refusals.find(*selection); found != refusals.end())
                card.refusalNotice = found->second;
            if (const auto found = changedUnderYou.find(*selection); found != changedUnderYou.end())
                card.changedUnderYou = found->second;
            card.isInterrupting = interrupting.contains(*selection);
            card.canInterrupt = interruptible.contains(*selection);
            if (const auto found = interruptFailures.find(*selection); found != interruptFailures.end())
                card.interruptError = found->second;
        }
        state->escalations = {drafts, errors, sending};
        return state;
    }
    TimePoint now() const override { return clock; }

    const VadozPresentation &presentation() const { return m_presentation; }
    void setPresentation(VadozPresentation presentation)
    {
        if (m_presentation == presentation)
            return;
        m_presentation = presentation;
        emit changed();
    }

    // Panel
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
    void showOverview() override { record("showOverview"); }
    void selectAdjacentPane(int delta) override { record("selectAdjacentPane " + std::to_string(delta)); }
    void refreshClock() override
    {
        ++clockRefreshes;
        emit changed();
    }

    // Overview
    void selectPane(AgentRef agent) override { record("selectPane " + agent.id()); }
    void toggleRootExpansion(const AgentRef &agent) override { record("toggleRootExpansion " + agent.id()); }
    void jump(AgentRef agent) override { record("jump " + agent.id()); }
    void copyJumpAttachCommand() override { record("copyJumpAttachCommand"); }
    void setShowsStaleEscalations(bool shows) override
    {
        record(std::string("setShowsStaleEscalations ") + (shows ? "true" : "false"));
        showsStale = shows;
        emit changed();
    }

    // Card
    void dismissReceiptAndCollapse() override { record("dismissReceiptAndCollapse"); }
    void setSelectedFloorConfirmation(std::string text) override
    {
        record("setSelectedFloorConfirmation " + text);
        floorTyped = std::move(text);
    }
    // Armed exactly when the typed text is the target, as the model decides it.
    bool floorArmed() const
    {
        const std::optional<HardFloorVerdict> floor =
            hardFloor ? hardFloor : (escalation ? escalation->floor() : std::nullopt);
        return !floor || floorTyped == floor->target;
    }
    // The selected agent with the fingerprint of the prompt and the question set here.
    DrawnPrompt shownPrompt() const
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
    void cycleSelectedAgentMode() override { record("cycleSelectedAgentMode"); }
    void setReplyText(std::string text) override
    {
        replyWrites.push_back(text);
        reply = std::move(text);
        emit changed();
    }
    void retrySelectedWorkingOutput() override { ++retries; }
    void setPromptText(std::string text) override
    {
        prompt = std::move(text);
        emit changed();
    }
    void sendIdlePromptSelected() override { ++idlePromptSends; }
    void interrupt(AgentRef agent) override { interrupted.push_back(std::move(agent)); }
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

    // What the views reported reaching the screen, apart from `calls`.
    void cardFramePainted(std::optional<DrawnPrompt> drawn) override { paintedFrames.push_back(std::move(drawn)); }
    void cardPromptSettled(DrawnPrompt drawn) override { settledPrompts.push_back(std::move(drawn)); }

    // Escalations
    void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) override
    {
        if (draft)
            drafts[questionID] = *draft;
        else
            drafts.erase(questionID);
    }
    void answerEscalation(std::string answer, DrawnPrompt drawn) override
    {
        record("answerEscalation " + answer);
        drawnPrompts.push_back(std::move(drawn));
    }

    // Update notice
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
    int clockRefreshes = 0;
    std::int64_t needsInput = 0;
    std::optional<std::string> problem;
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
    std::optional<std::string> unreachableReason;
    std::map<AppShortcutID, std::string> shortcutKeys;
    std::map<AppShortcutID, std::string> shortcutLabels;
    std::vector<std::string> calls;
    std::vector<std::optional<DrawnPrompt>> paintedFrames;
    std::vector<DrawnPrompt> settledPrompts;
    // The card's prompt has not been on the screen for the settle time yet.
    bool settling = false;

    std::optional<std::string> sizingIdentity;
    std::optional<PaneInteractionState> interactionState;
    FocusedPaneSurfaceKind surfaceKind = FocusedPaneSurfaceKind::unknown;
    std::int64_t agents = 0;
    SessionRuntime::Connection connectionState = SessionRuntime::Connection::connected;
    bool conflict = false;
    std::optional<std::string> hotkeyWarning;
    std::optional<JumpNotice> notice;
    std::optional<UpdateManifest> update;
    CompactSignalSnapshot snapshot;
    TimePoint clock{std::chrono::seconds(1'800'000'000)};
    std::unordered_map<AgentRef, SentReceipt> sentReceipts;
    int toggles = 0;
    int receiptClears = 0;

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
};

// The gate's judge as the model answers it for the fake's card: a press on a prompt still settling
// is held back (and counted); every other press answers.
class SettlingJudge final : public PressedCardCommands::Judge {
public:
    explicit SettlingJudge(const FakeVadozModel &model) : m_model(model) {}
    PressVerdict judgePress(const DrawnPrompt &) const override
    {
        return m_model.settling ? PressVerdict::settling : PressVerdict::answer;
    }
    void refuseUnpaintedPress(const DrawnPrompt &target) override { refused.push_back(target); }
    void refuseUnsettledPress(const DrawnPrompt &target) override { unsettled.push_back(target); }

    std::vector<DrawnPrompt> refused;
    std::vector<DrawnPrompt> unsettled;

private:
    const FakeVadozModel &m_model;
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
