#pragma once

#include "HerdrClient/Interaction/InteractionPaneSnapshot.h"
#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Interaction/InteractionReconcileResult.h"
#include "HerdrClient/Interaction/InteractionRefreshReason.h"
#include "HerdrClient/Interaction/InteractionResponding.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/InteractionResponseOutcome.h"
#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/Interaction/PaneInteractionDraft.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Task.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

// The prompt states of one herdr session: for every blocked pane its live prompt as last read,
// the user's unsent draft, the phase of reading or answering, and the last error. Each pass
// decides which panes to read again and reads them one after another; answers go through the
// responder, manual actions run here and are followed by settle reads.
//
// Main thread only. The phase of a state is its lock: a read, an answer or a manual action starts
// only from `idle`. After every await an operation checks that it still holds the same state (same
// blocked period) in the phase it expects, and drops its result otherwise; nothing in flight is
// cancelled. The reader, responder and sleeper are shared so that the coordinator may be destroyed
// while one of them is awaited: the suspended operation then ends without touching anything.
//
// Observable fields (states, selectedPaneID, archivedDrafts, completionSummaries) each have a
// change signal, emitted once per synchronous stretch of an operation that really changed the
// field, before the operation suspends or returns.
class InteractionCoordinator final : public QObject {
    Q_OBJECT

public:
    using StateMap = std::map<std::string, PaneInteractionState>;
    using DraftMap = std::map<std::string, PaneInteractionDraft>;
    using SummaryMap = std::map<std::string, std::string>;
    // An action run on a pane (typing, raw keys, a mode cycle). It is called only once the pane
    // is free, so it must not start any work before it is called.
    using ManualOperation = std::function<Task<>()>;

    static constexpr std::string_view staleResponseMessage =
        "This interaction changed before the response was sent. Nothing was sent.";
    static constexpr std::string_view staleDraftMessage = "This saved draft belongs to an older interaction.";
    static constexpr std::string_view unconfirmedResponseMessage =
        "herdr did not confirm the answer in time; the keys may still reach the agent, so its screen is the truth "
        "and the next read shows whether they arrived.";

    // `reader` and `responder` must not be null. `fallbackPollInterval` below 1 counts as 1. Null
    // `clock` and `sleeper` mean the system clock and real-time sleeps.
    InteractionCoordinator(std::shared_ptr<InteractionProviding> reader,
                           std::shared_ptr<InteractionResponding> responder, std::int64_t fallbackPollInterval,
                           bool revisionReliable, std::int64_t settleAttempts, std::chrono::nanoseconds settleDelay,
                           std::shared_ptr<const Clock> clock = nullptr, std::shared_ptr<Sleeper> sleeper = nullptr,
                           QObject *parent = nullptr);
    // Ends pending settle pauses early; suspended operations find the coordinator gone and return.
    ~InteractionCoordinator() override;
    InteractionCoordinator(const InteractionCoordinator &) = delete;
    InteractionCoordinator &operator=(const InteractionCoordinator &) = delete;

    const StateMap &states() const { return m_states; }
    const std::optional<std::string> &selectedPaneID() const { return m_selectedPaneID; }
    // Non-empty drafts of removed states, stale, returned when their pane blocks again.
    const DraftMap &archivedDrafts() const { return m_archivedDrafts; }
    // The final answer text of finished agents.
    const SummaryMap &completionSummaries() const { return m_completionSummaries; }

    // The selected pane's state; none when nothing is selected or it has no state.
    std::optional<PaneInteractionState> selectedState() const;
    std::optional<PaneInteractionState> state(const std::string &paneID) const;
    // The blocked panes with a state, in the order to offer them: the selected one first, then
    // the most recently blocked, ties by pane id.
    std::vector<std::string> attentionOrder() const;
    std::optional<std::string> completionSummary(const std::string &paneID) const;
    // The keys and text the pane's last answer sent, as the responder planned them from its fresh
    // read; none before an answer went out or when it went another way than the terminal.
    std::optional<InteractionResponsePlan> lastSentPlan(const std::string &paneID) const;

    // Brings the coordinator up to date with one update of the session, then reads the prompts
    // that are due, one after another. `panes` holds each pane id once (a repeated id: the last
    // one counts). Counting passes advance the fallback cadence and re-read the selected pane.
    [[nodiscard]] Task<InteractionReconcileResult> reconcile(std::vector<InteractionPaneSnapshot> panes,
                                                             std::vector<std::string> newlyBlockedPaneIDs,
                                                             bool preserveSelectedResolvedBlocked,
                                                             bool countsTowardFallbackCadence);
    // Selects the pane and, when it is known and blocked, reads its prompt at once.
    [[nodiscard]] Task<> select(std::string paneID);
    void clearSelection();
    // Stores the trimmed text for a known pane that is neither blocked nor working.
    void cacheCompletionSummary(std::string text, const std::string &paneID);
    // Shows (or with none clears) an error on a pane with a state, or on a known pane, which gets
    // a state first.
    void setError(std::optional<std::string> error, const std::string &paneID);

    // Answers the pane's prompt through the responder; true when the responder succeeded. Refused
    // (false, nothing changed) unless the pane is known, blocked, idle and shows a prompt.
    [[nodiscard]] Task<bool> respond(std::string paneID, InteractionResponseIntent intent);
    // The same answer with how it ended: sent, not ready (refused as above), changed (the fresh
    // read showed another prompt), unconfirmed (herdr took a request of the send and never
    // answered it: the keys may still arrive) or failed. `expectedFingerprint` names the prompt the user saw:
    // when the state holds another one, nothing is sent and the outcome is changed; the fresh read
    // is compared with it. Without it, the state's prompt is taken as the one seen. `onSent` runs
    // the moment the responder reports the answer sent, before the screen it settled on is put into
    // the pane's state and before the read that follows, so a caller can say so in the same turn.
    [[nodiscard]] Task<InteractionResponseOutcome>
    respondWithOutcome(std::string paneID, InteractionResponseIntent intent,
                       std::optional<InteractionFingerprint> expectedFingerprint = std::nullopt,
                       std::function<void()> onSent = {});
    // Runs the operation as an action on the pane and, when the pane is blocked, reads until its
    // screen settles; true when the operation succeeded. Refused (false, the operation is not
    // called) when the pane has no state and is not known, or is busy.
    [[nodiscard]] Task<bool> performManualAction(std::string paneID, ManualOperation operation);

    // The draft text, or "" when the pane has no state or its draft is stale.
    std::string draftText(const std::string &paneID) const;
    // Stores the text as the draft of the prompt shown. False when the pane shows no prompt, or
    // its draft is stale (the stale text stays and the error says so).
    bool setDraftText(std::string text, const std::string &paneID);
    // Attaches a stale draft to the prompt shown; true when it did.
    bool confirmDraftReuse(const std::string &paneID);
    // Empties the draft and forgets the archived one.
    void discardDraft(const std::string &paneID);

signals:
    void statesChanged();
    void selectedPaneIDChanged();
    void archivedDraftsChanged();
    void completionSummariesChanged();

private:
    // Identifies one state across awaits. `blockedSequence` tells blocked periods apart; the
    // incarnation also tells apart two on-demand states (both of sequence 0) of the same pane, so a
    // late result never reaches a state made after the one it started on.
    struct Generation {
        std::uint64_t blockedSequence = 0;
        std::uint64_t incarnation = 0;
        friend bool operator==(const Generation &, const Generation &) = default;
    };
    using RefreshList = std::vector<std::pair<std::string, InteractionRefreshReason>>;
    using PaneMap = std::map<std::string, InteractionPaneSnapshot>;

    enum Field : unsigned {
        statesField = 1u << 0,
        selectedPaneIDField = 1u << 1,
        archivedDraftsField = 1u << 2,
        completionSummariesField = 1u << 3,
    };

    [[nodiscard]] Task<bool> refresh(std::string paneID, InteractionRefreshReason reason);
    [[nodiscard]] Task<> settleManual(std::string paneID, std::optional<PendingInteraction> original,
                                      Generation generation);

    bool ensureBlockedState(const std::string &paneID);
    void ensureStateForKnownPane(const std::string &paneID);
    void storeNewState(const std::string &paneID, const InteractionPaneSnapshot &snapshot,
                       std::uint64_t blockedSequence);
    void archiveAndRemove(const std::string &paneID);
    // Forgets the prompt of a state whose answer left nothing to settle on.
    void dropAnsweredPrompt(const std::string &paneID);
    void install(const PendingInteraction &interaction, const std::string &paneID, InteractionRefreshReason reason,
                 std::optional<std::uint64_t> observedRevision, bool preservingPhase);
    void setPhase(PaneInteractionPhase phase, const std::string &paneID);
    void clearDraft(const std::string &paneID);
    // The draft typed for the prompt `answered`, wherever the pane's move since keeps it.
    void dropDraftOf(const std::string &paneID, const InteractionFingerprint &answered);
    void applyResponsePhase(InteractionResponsePhase phase, const std::string &paneID,
                            const InteractionFingerprint &expected, Generation generation);
    static void appendRefresh(const std::string &paneID, InteractionRefreshReason reason, RefreshList &list);
    // The text shown for a failure: what() of the error (its user-facing sentence where it has
    // one, else its plain form).
    static std::string message(std::exception_ptr error);
    // A failure of a request that herdr may still carry out: it timed out or its connection closed
    // before the reply.
    static bool leavesSendUnconfirmed(std::exception_ptr error);
    // What the pane says of such a send.
    static std::string unconfirmedMessage(std::exception_ptr error);

    std::optional<Generation> generationOf(const std::string &paneID) const;
    // The pane still has the state the operation started on, in the expected phase when given.
    bool isCurrent(const std::string &paneID, Generation generation,
                   std::optional<PaneInteractionPhase> expectedPhase = std::nullopt) const;
    bool isKnownBlocked(const std::string &paneID) const;
    void storeState(PaneInteractionState state);
    void setSelectedPaneID(std::optional<std::string> paneID);
    void releaseRefreshMarker(const std::string &paneID, Generation generation);
    // Emits one signal per changed field, in declaration order, and resets the record.
    void notifyChanges();

    StateMap m_states;
    std::optional<std::string> m_selectedPaneID;
    DraftMap m_archivedDrafts;
    SummaryMap m_completionSummaries;
    std::map<std::string, InteractionResponsePlan> m_sentPlans;

    std::shared_ptr<InteractionProviding> m_reader;
    std::shared_ptr<InteractionResponding> m_responder;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<Sleeper> m_sleeper;
    std::int64_t m_fallbackPollInterval;
    bool m_revisionReliable;
    std::int64_t m_settleAttempts;
    std::chrono::nanoseconds m_settleDelay;

    PaneMap m_knownPanes;
    // For a pane whose read is in flight, the state it was started for.
    std::map<std::string, Generation> m_refreshingGenerations;
    std::map<std::string, std::uint64_t> m_incarnations;
    // For a pane whose last read failed, the revision it failed at.
    std::map<std::string, std::optional<std::uint64_t>> m_failedReadRevisions;
    std::int64_t m_pollIndex = 0;
    std::uint64_t m_nextBlockedSequence = 0;
    std::uint64_t m_nextIncarnation = 0;
    std::stop_source m_stop;
    unsigned m_changedFields = 0;
};

} // namespace velquin
