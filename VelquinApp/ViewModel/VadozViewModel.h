#pragma once

#include "HerdrClient/Actions/ActionResult.h"
#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Actions/TerminalActivator.h"
#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneDisplayIdentity.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Sessions/SessionDirectory.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Runtime/ResolvedSession.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Runtime/SessionRuntimeHost.h"
#include "VelquinApp/Settings/AgentHotKey.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/UpdateFeed/UpdateChecking.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"
#include "VelquinApp/ViewModel/AgentRefCollections.h"
#include "VelquinApp/ViewModel/AnswerDesk.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"
#include "VelquinApp/ViewModel/CompactSignalSnapshot.h"
#include "VelquinApp/ViewModel/CompactSignalTracker.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "VelquinApp/ViewModel/EscalationDesk.h"
#include "VelquinApp/ViewModel/FloorConfirmation.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"
#include "VelquinApp/ViewModel/GoneCard.h"
#include "VelquinApp/ViewModel/JumpDesk.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/ViewModel/PaneSelection.h"
#include "VelquinApp/ViewModel/PressedCardCommands.h"
#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"
#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/SessionView.h"
#include "VelquinApp/ViewModel/UpdateBanner.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozDisplaySnapshot.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velquin {

class ClipboardWriting;
class NotificationSettingsOpening;
class Sleeper;
class SoundEngine;
class URLOpening;

// The one model behind every vadoz surface: owns the session registry, hosts every runtime, turns
// their state into the presentation, the selection and the attention list, and reacts to each
// round's alerts. Main thread only.
//
// Every observable field has a getter and a change signal emitted only on a real change; writes of
// a single map or set entry notify on every write. `changed()` follows any of them, and any change
// of the registry or a runtime, once per event-loop turn.
class VadozViewModel final : public VadozModel,
                             public PanelCommands,
                             public OverviewCommands,
                             public CardCommands,
                             public EscalationCommands,
                             public UpdateCommands,
                             public SessionRuntimeHost,
                             private PressedCardCommands::Judge,
                             private PaneSelection::Context,
                             private AnswerDesk::Context,
                             private EscalationDesk::Context,
                             private JumpDesk::Context,
                             private UpdateBanner::Context {
    Q_OBJECT

public:
    // Everything the model is built on besides its pinned session; every empty field gets the
    // production default.
    struct Options {
        // Handed to the registry (tests swap tunnels and runtime services here).
        SessionRegistry::Options registry;
        // Time of the rounds, the attention rows and the pill's clock.
        std::shared_ptr<const Clock> clock;
        // The discovery loop's pauses and the notification waits.
        std::shared_ptr<Sleeper> sleeper;
        // Called before every discovery round; by default herdr and ssh are looked up over the
        // process's current environment and run as child processes.
        std::function<SessionDirectory()> makeDirectory;
        // The presenter a jump hands to its runtime; by default none, and the runtime's own is used.
        // The application passes this desktop's terminal presenter.
        std::function<std::shared_ptr<TerminalPresenting>(TerminalActivator::Selection)> makeTerminalPresenter;
        std::shared_ptr<ClipboardWriting> clipboard;
        std::shared_ptr<URLOpening> urlOpener;
        std::shared_ptr<NotificationSettingsOpening> notificationSettingsOpener;
    };

    // The pause between two discovery rounds.
    static constexpr std::chrono::seconds discoveryPause{10};
    // Local rounds between two full rounds.
    static constexpr int localRoundsPerCycle = 5;
    // A notification's session is looked up this often, this far apart, before the wait gives up.
    static constexpr int notificationJumpAttempts = 120;
    static constexpr std::chrono::milliseconds notificationJumpPause{250};
    // How long answers of the repository look-up gather before they are drawn.
    static constexpr std::chrono::milliseconds gitAnswersPause{250};
    static constexpr double chimeVolume = 0.35;

    explicit VadozViewModel(std::optional<ResolvedSession> pinnedSession, QObject *parent = nullptr);
    VadozViewModel(std::optional<ResolvedSession> pinnedSession, Options options, QObject *parent = nullptr);
    // Stops the loops, the waits and the registry.
    ~VadozViewModel();
    VadozViewModel(const VadozViewModel &) = delete;
    VadozViewModel &operator=(const VadozViewModel &) = delete;

    // --- display state ---------------------------------------------------------------------------
    // The state published at the last `changed()`; every view reads only this.
    std::shared_ptr<const VadozDisplayState> state() const override { return m_state; }
    void refreshClock() override;
    // The commands of the views: the card's and the escalation's go through the press gate.
    VadozCommands commands() { return {*this, *this, m_pressed, m_pressed, *this}; }
    // Whether the selected agent's runtime can cycle its permission mode at all.
    bool selectedSupportsModeCycling() const;
    // Where the first unreachable runtime lives: its socket path, or "ssh <target>" for a remote.
    std::optional<std::string> unreachableEndpoint() const;
    // That runtime's error when it names a cause of its own (a socket of another user, a reply that
    // could not be read), rather than the plain "couldn't reach herdr".
    std::optional<std::string> unreachableReason() const;
    // The selected agent's runtime is reading, sending or settling its pane; false without one.
    bool selectedIsActing() const;

    // --- what reached the screen -----------------------------------------------------------------
    // On in the application with a shown vadoz: the card's controls and the hot keys then act only
    // on the prompt of the last frame that reached the screen, once it has settled. Off (automation
    // runs without a panel, tests of the model alone), they act on the state last published.
    void setAnswersFollowPaintedFrames(bool follow);
    bool answersFollowPaintedFrames() const { return m_answersFollowPaintedFrames; }
    const std::optional<PaintedPrompt> &paintedPrompt() const { return m_paintedPrompt; }
    void cardFramePainted(std::optional<DrawnPrompt> drawn) override;
    void cardPromptSettled(DrawnPrompt drawn) override;
    // What a press on a control built for `target` may do now.
    PressVerdict judgePress(const DrawnPrompt &target) const override;
    // The prompt a hot key answers: the painted one, or with painted frames off the one published.
    std::optional<DrawnPrompt> hotKeyPrompt() const;

    // --- life cycle ------------------------------------------------------------------------------
    // Hosts the registry; applies the pinned session or starts the discovery loop. A second start
    // without stop replaces the running loop, never adds one.
    void start();
    // Ends the discovery loop, the notification waits, the interrupt state and every runtime.
    void stop();
    // Restarts the discovery loop with a full round; nothing when a session is pinned.
    void remoteHostsDidChange();
    bool isDiscoveryRunning() const { return m_discoveryStop.has_value(); }

    SessionRegistry &registry() const { return *m_registry; }
    const std::optional<ResolvedSession> &pinnedSession() const { return m_pinnedSession; }
    // Only while stopped.
    void setPinnedSession(std::optional<ResolvedSession> session) { m_pinnedSession = std::move(session); }

    // --- collaborators (not owned; each may be absent) -------------------------------------------
    Settings *settings() const { return m_settings.data(); }
    void setSettings(Settings *settings);
    const std::shared_ptr<SoundEngine> &soundEngine() const { return m_soundEngine; }
    void setSoundEngine(std::shared_ptr<SoundEngine> engine) { m_soundEngine = std::move(engine); }
    AgentNotificationControlling *notificationController() const { return m_notificationController.data(); }
    void setNotificationController(AgentNotificationControlling *controller);
    UpdateChecking *updateChecker() const { return m_updateChecker.data(); }
    void setUpdateChecker(UpdateChecking *checker);

    // --- observable fields -------------------------------------------------------------------------
    const VadozPresentation &presentation() const { return m_presentation; }
    void setPresentation(VadozPresentation presentation);
    bool isScreenSaveVisible() const { return m_isScreenSaveVisible; }
    void setScreenSaveVisible(bool visible);
    const AgentRefSet &interruptingAgents() const { return m_answerDesk.interruptingAgents(); }
    void setInterruptingAgents(AgentRefSet agents);
    void setInterrupting(const AgentRef &agent, bool interrupting);
    const AgentRefMap<std::string> &interruptErrors() const { return m_answerDesk.interruptErrors(); }
    void setInterruptErrors(AgentRefMap<std::string> errors);
    void setInterruptError(const AgentRef &agent, std::optional<std::string> error);
    const AgentRefMap<FloorConfirmation> &floorConfirmations() const { return m_answerDesk.floorConfirmations(); }
    void setFloorConfirmations(AgentRefMap<FloorConfirmation> confirmations);
    void setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation);
    const AgentRefMap<SentReceipt> &sentReceipts() const { return m_answerDesk.sentReceipts(); }
    void setSentReceipts(AgentRefMap<SentReceipt> receipts);
    void setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt);
    const std::optional<GoneCard> &goneCard() const { return m_goneCard; }
    void setGoneCard(std::optional<GoneCard> card);
    const AgentRefSet &expandedRoots() const { return m_expandedRoots; }
    void setExpandedRoots(AgentRefSet roots);
    bool showsStaleEscalations() const { return m_escalationDesk.showsStaleEscalations(); }
    void setShowsStaleEscalations(bool shows) override;
    const std::map<std::string, std::string> &escalationDrafts() const { return m_escalationDesk.escalationDrafts(); }
    void setEscalationDrafts(std::map<std::string, std::string> drafts);
    void setEscalationDraft(const std::string &questionID, std::optional<std::string> draft) override;
    const std::map<std::string, std::string> &escalationErrors() const { return m_escalationDesk.escalationErrors(); }
    void setEscalationErrors(std::map<std::string, std::string> errors);
    void setEscalationError(const std::string &questionID, std::optional<std::string> error);
    const std::map<std::string, std::string> &sentEscalationAnswers() const
    {
        return m_escalationDesk.sentEscalationAnswers();
    }
    void setSentEscalationAnswers(std::map<std::string, std::string> answers);
    void setSentEscalationAnswer(const std::string &questionID, std::optional<std::string> answer);
    const AgentRefMap<std::string> &refusalNotices() const { return m_answerDesk.refusalNotices(); }
    void setRefusalNotices(AgentRefMap<std::string> notices);
    void setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice);
    const AgentRefMap<std::string> &changedUnderYou() const { return m_answerDesk.changedUnderYou(); }
    void setChangedUnderYou(AgentRefMap<std::string> notices);
    void setChangedUnderYouEntry(const AgentRef &agent, std::optional<std::string> notice);
    const AgentRefMap<std::string> &pressNotices() const { return m_answerDesk.pressNotices(); }
    const std::set<std::string> &sendingEscalations() const { return m_escalationDesk.sendingEscalations(); }
    void setSendingEscalations(std::set<std::string> questionIDs);
    void setSendingEscalation(const std::string &questionID, bool sending);
    bool hotkeyConflict() const { return m_hotkeyConflict; }
    void setHotkeyConflict(bool conflict);
    // Which agent chords were refused and why; none when the grabs hold or nobody has said.
    const std::optional<std::string> &hotkeyWarning() const { return m_hotkeyWarning; }
    void setHotkeyWarning(std::optional<std::string> warning);
    const std::optional<JumpNotice> &jumpNotice() const { return m_jumpDesk.jumpNotice(); }
    void setJumpNotice(std::optional<JumpNotice> notice);
    bool updateCommandCopied() const { return m_updateBanner.updateCommandCopied(); }
    void setUpdateCommandCopied(bool copied) override;
    const CompactSignalTracker &compactSignalTracker() const { return m_compactSignalTracker; }
    void setCompactSignalTracker(CompactSignalTracker tracker);

    // --- SessionRuntimeHost ----------------------------------------------------------------------
    QObject *hostObject() override { return this; }
    bool isExpanded() const override;
    bool isVisibleSession(const SessionRuntime &runtime) const override;
    bool usesPerPaneStatusSubscriptions(const SessionRuntime &runtime) const override;
    bool preservesResolvedSelection() const override;
    Task<> sessionRuntimeDidObserve(SessionRuntime *runtime, SessionRuntimeTransitions transitions) override;
    void sessionRuntimeWasRemoved(std::string sessionID) override;

    // --- roll-ups, errors, update advice, notification settings ----------------------------------
    SessionRuntime::Connection connection() const;
    RollupStatus overallStatus() const;
    std::int64_t agentCount() const;
    CompactSignalSnapshot compactSignalSnapshot() const;
    std::optional<std::string> lastError() const;
    void setLastError(std::optional<std::string> error);
    std::string notificationAuthorizationSummary() const;
    // Whether the desktop has a notification settings program to open.
    bool canOpenNotificationSettings() const;
    void openNotificationSettings();
    std::optional<UpdateManifest> pendingUpdate() const;
    void copyUpdateCommand() override;
    // Opens only an https: link.
    void openUpdateLink() override;
    std::optional<UpdateAdvice::Guidance> updateAdvice() const;
    void skipPendingUpdate() override;

    // --- presentation and selection --------------------------------------------------------------
    // Collapses when expanded; when compact, opens the single waiting agent or the overview.
    void toggle() override;
    void collapse() override;
    // Clears the transient notices and every selection and shows the overview.
    void showOverview() override;
    // Focuses that agent, or returns to the overview when it is the one focused.
    void selectPane(AgentRef agent) override;
    // -1 or +1 through the attention list.
    void selectAdjacentPane(int delta) override;
    void navigateStep(int delta, DrawnPrompt drawn);
    std::optional<AgentRef> selected() const;
    SessionRuntime *selectedRuntime() const;
    std::optional<RollupStatus> selectedStatus() const;
    std::optional<PaneInteractionState> selectedInteractionState() const;
    std::optional<PaneActivityState> selectedActivityState() const;
    FocusedPaneSurfaceKind selectedFocusedSurfaceKind() const;
    std::optional<std::string> selectedFocusedSizingIdentity() const;
    // The runtime of that session id, or null.
    SessionRuntime *runtime(const std::string &sessionID) const;

    // --- attention list and display snapshot -----------------------------------------------------
    // The agents that need the user now, oldest first.
    std::vector<AgentRef> needsYouRefs() const;
    std::vector<InteractionAttentionDisplayModel> attentionItems(TimePoint now) const;
    VadozDisplaySnapshot displaySnapshot(TimePoint now) const;
    TimePoint now() const override;

    // --- jumps -----------------------------------------------------------------------------------
    // Starts a jump to that agent; nothing when its session has no runtime.
    void jump(AgentRef agent) override;
    // Jumps now when the agent's session is connected, else waits up to 30 s for it.
    void handleNotificationJump(AgentRef agent);
    void copyJumpAttachCommand() override;
    bool hasPendingNotificationJump(const AgentRef &agent) const
    {
        return m_jumpDesk.notificationJumps().count(agent) != 0;
    }
    // The banner of an outcome; `current` when the outcome leaves it as it was.
    static std::optional<JumpNotice> jumpNoticeFor(const ActionResult &result,
                                                   const std::optional<std::string> &terminalID,
                                                   const SessionDescriptor &descriptor,
                                                   std::optional<JumpNotice> current);
    static std::string jumpFailureMessage(const TerminalPresentationFailure &failure);

    // The agent's ask as it stands now (its prompt and escalated question).
    DrawnPrompt promptOf(const AgentRef &agent) const;
    // Whether the selected agent still shows what was drawn; when the ask changed under the
    // person, the changed-prompt notice goes up and false comes back.
    bool stillShows(const DrawnPrompt &drawn);
    // The question of the escalation the runtime's attention shows on that pane, if any.
    static std::optional<std::string> escalationQuestionOf(const SessionRuntime &runtime, const std::string &paneID);

    // Marks a focused card as engaged (origin unchanged); other presentations stay as they are.
    void markCardEngaged();
    // A press on a control of a prompt that never reached the screen: the changed-prompt notice
    // goes up, the receipt goes, nothing is sent.
    void refuseUnpaintedPress(const DrawnPrompt &target) override;
    // A press on a prompt still settling on the screen: nothing is sent, and the card says why.
    void refuseUnsettledPress(const DrawnPrompt &target) override;

    // A global hot key's press (VadozViewModelHotKeys.cpp): with the vadoz collapsed or on the
    // overview it opens a card, except the arrow keys on a blocked pane; on a card it ends in the
    // same operation as the card's own control. Ignored while a shortcut is being recorded.
    void performHotKey(AgentHotKey::Action action);
    // Shortcut texts the views show, from the preferences; none without them.
    std::optional<std::string> localShortcutKeys(AppShortcutID shortcut) const;
    std::optional<std::string> shortcutLabel(AppShortcutID shortcut) const;
    std::optional<std::string> choiceShortcutLabel(std::int64_t choiceIndex) const;
    std::optional<std::string> sendTaskShortcutLabel() const;
    std::optional<std::string> sendTaskKeySequence() const;

    // ============================================================================================
    // Answering, commands, escalations and the attention board
    // ============================================================================================
    // The selected prompt answered with `intent` (navigateStep uses it): gated, receipt recorded,
    // then sent through the runtime's interaction coordinator, which reads the pane again and
    // sends only when the prompt is still the one shown. Returns at once.
    void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) override;
    // The typed reply as the selected prompt takes it (idle agents get the idle prompt instead).
    void replySelected(DrawnPrompt drawn);
    // deny for an approval, cancel for everything else.
    void denySelected(DrawnPrompt drawn);
    // previewChoice when the prompt previews choices, else selectChoice.
    void answerSelected(std::int64_t index, DrawnPrompt drawn);
    DrawnPrompt shownPrompt() const;
    // What the vadoz drew at the last `changed()`: the selected agent's ask while a card is shown,
    // none otherwise. Commands that draw nothing themselves (hot keys, automation) answer this.
    const std::optional<DrawnPrompt> &drawnPrompt() const { return m_drawnPrompt; }
    // The selected pane's draft reply; writing marks the card engaged.
    std::string replyText() const;
    void setReplyText(std::string text) override;
    // Clears the changed-prompt notice and the pane's error, and reads the prompt again.
    void reReadSelected() override;
    void confirmSelectedDraftReuse() override;
    void discardSelectedDraft() override;
    std::optional<std::string> changedUnderYouText(const AgentRef &agent) const;

    // Receipts.
    // Stores the agent's receipt for an answer that has a label; nothing for other intents.
    void recordReceipt(const AgentRef &agent, const InteractionResponseIntent &intent,
                       const PendingInteraction &interaction);
    // The selected agent's receipt worded from its status, once herdr confirmed the send; none
    // while it is blocked on a new ask.
    std::optional<SentReceipt> selectedReceipt() const;
    // What the card says while the selected agent's answer is on its way.
    std::optional<SendingNote> selectedSendingNote() const;
    std::optional<NotTakenNote> selectedNotTakenNote() const;
    void dismissReceiptAndCollapse() override;

    // Direct commands. Every one aimed at the pane passes the gates as a submission first.
    void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt drawn) override;
    void sendManualTextSelected(DrawnPrompt drawn) override;
    void typeTextWithoutSubmitSelected(DrawnPrompt drawn) override;
    void retrySelectedWorkingOutput() override;
    void sendIdlePromptSelected() override;
    std::string promptText() const;
    void setPromptText(std::string text) override;
    bool canSendIdlePrompt() const;
    bool canInterrupt(const AgentRef &agent) const;
    void interrupt(AgentRef agent) override;
    void cycleSelectedAgentMode() override;
    bool canCycleSelectedAgentMode() const;
    std::optional<AgentMode> selectedAgentMode() const;
    // The pause after a mode cycle before the new mode is read from the screen.
    static constexpr std::chrono::milliseconds modeCycleSettle{160};

    // Recommended answer.
    std::optional<RecommendedChoiceOrder> selectedRecommendedOrder() const;
    std::optional<std::int64_t> selectedRecommendedChoice() const;
    void answerRecommendedSelected(DrawnPrompt drawn);

    // Answer gates and hard-floor arming.
    // The sentence that refuses `intent` for the selected agent; none lets it through.
    std::optional<std::string> answerRefusal(const InteractionResponseIntent &intent) const;
    std::optional<HardFloorVerdict> selectedHardFloor() const;
    std::string selectedFloorAskKey() const;
    // The confirmation typed for the current ask; writing ties it to that ask.
    std::string selectedFloorConfirmation() const;
    void setSelectedFloorConfirmation(std::string text) override;
    bool selectedFloorArmed() const;

    // Escalation cards.
    // The card of the selected agent's escalated question, if it shows one.
    std::optional<EscalationCardModel> selectedEscalation() const;
    // Sends the answer, as one message, to the question's recorded origin pane. Returns at once.
    void answerEscalation(std::string answer, DrawnPrompt drawn) override;

    // Card context.
    std::string cardSubtitle(const InteractionAttentionDisplayModel &row) const;
    std::optional<std::string> cwd(const AgentRef &agent) const;
    std::string selectedProjectTitle() const;

    // Attention board.
    AttentionBoard attentionBoard(TimePoint now) const;
    // The board of an attention list already built at `now`.
    AttentionBoard attentionBoard(TimePoint now, const std::vector<InteractionAttentionDisplayModel> &items) const;
    void toggleRootExpansion(const AgentRef &agent) override;

signals:
    void presentationChanged();
    void isScreenSaveVisibleChanged();
    void interruptingAgentsChanged();
    void interruptErrorsChanged();
    void floorConfirmationsChanged();
    void sentReceiptsChanged();
    void goneCardChanged();
    void expandedRootsChanged();
    void showsStaleEscalationsChanged();
    void escalationDraftsChanged();
    void escalationErrorsChanged();
    void sentEscalationAnswersChanged();
    void refusalNoticesChanged();
    void changedUnderYouChanged();
    void pressNoticesChanged();
    void sendingEscalationsChanged();
    void hotkeyConflictChanged();
    void jumpNoticeChanged();
    void updateCommandCopiedChanged();
    void compactSignalTrackerChanged();

private:
    void notifyIf(bool changed, void (VadozViewModel::*signal)());
    void scheduleChanged();
    void publish();
    void dropNoticesOfChangedPrompts();
    void watchRuntimes();
    void startDiscoveryLoop();
    void cancelDiscoveryLoop();
    [[nodiscard]] Task<> discoveryLoop(std::stop_token stop);
    SessionDirectory makeDirectory() const;

    // Observation rounds.
    void synchronizePresentationAfterInteractionReconcile(SessionRuntime *runtime,
                                                          std::optional<std::string> selectedBefore);
    void handleSelectedPaneResolutionIfNeeded();
    void showGoneCard(const AgentRef &agent);
    void leaveAnsweredCard(VadozExpansionOrigin origin);
    void rememberFocusedIdentity();
    void playChime();

    // Selection, as the rounds start it.
    [[nodiscard]] Task<bool> select(AgentRef agent);

    // The desks' contexts are met by the public operations of the same names above. What the desks
    // report back becomes the field's signal, then one `changed()` this turn.
    void answerDeskChanged(AnswerDesk::Field field) override;
    void escalationDeskChanged(EscalationDesk::Field field) override;
    void jumpDeskChanged() override;
    void updateBannerChanged() override;

    SessionRegistry *m_registry;
    std::optional<ResolvedSession> m_pinnedSession;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<Sleeper> m_sleeper;
    std::function<SessionDirectory()> m_makeDirectory;
    std::shared_ptr<NotificationSettingsOpening> m_notificationSettingsOpener;

    QPointer<Settings> m_settings;
    std::shared_ptr<SoundEngine> m_soundEngine;
    QPointer<AgentNotificationControlling> m_notificationController;
    QPointer<UpdateChecking> m_updateChecker;

    // The parts of the model that own their fields and logic; each reaches the rest through this
    // model's context side.
    PaneSelection m_selection;
    AnswerDesk m_answerDesk;
    EscalationDesk m_escalationDesk;
    JumpDesk m_jumpDesk;
    UpdateBanner m_updateBanner;

    // Observable fields.
    VadozPresentation m_presentation = VadozPresentation::compact();
    bool m_isScreenSaveVisible = false;
    std::optional<GoneCard> m_goneCard;
    AgentRefSet m_expandedRoots;
    bool m_hotkeyConflict = false;
    std::optional<std::string> m_hotkeyWarning;
    CompactSignalTracker m_compactSignalTracker;

    // Plain fields.
    std::optional<std::stop_source> m_discoveryStop;
    AgentRefMap<std::string> m_lastFocusedTitles;
    AgentRefMap<std::string> m_lastFocusedSubtitles;
    // Agents whose banner went out before their prompt was read: it is posted again, under the
    // same identifier, once the row carries the question.
    AgentRefSet m_bannersBeforeRead;
    ChangeCoalescer m_changedNotice{this, [this] { publish(); }};
    // Published with every `changed()`.
    std::optional<DrawnPrompt> m_drawnPrompt;
    bool m_answersFollowPaintedFrames = false;
    std::optional<PaintedPrompt> m_paintedPrompt;
    PressedCardCommands m_pressed{*this, *this, *this};
    std::shared_ptr<const VadozDisplayState> m_state = std::make_shared<VadozDisplayState>();
    // Answers of the repository look-up are drawn together, a moment after the first of them: one
    // redraw of every row per answer kept thousands of panes busy for many seconds.
    QTimer m_gitAnswers;
    // Project titles of local panes look for their repository off the main thread; answers redraw.
    mutable PaneDisplayIdentity::GitRootCache m_gitRootCache{[this] {
        if (!m_gitAnswers.isActive())
            m_gitAnswers.start();
    }};
    // Something other than the clock changed since the last publish: a publish for the clock alone
    // over rows without ages would draw the same rows again.
    bool m_inputsChanged = true;
};

// The display state of the model as it stands now.
std::shared_ptr<const VadozDisplayState> buildVadozDisplayState(const VadozViewModel &model);

} // namespace velquin
