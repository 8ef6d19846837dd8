#pragma once

#include "HerdrClient/Actions/ActionResult.h"
#include "HerdrClient/Actions/Actions.h"
#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Actions/ScreenAgentModeProvider.h"
#include "HerdrClient/Actions/ScreenCompletionSummaryProvider.h"
#include "HerdrClient/Interaction/InteractionReconcileResult.h"
#include "HerdrClient/Protocol/EventEnvelope.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/State/AttentionItem.h"
#include "HerdrClient/State/AttentionPolicy.h"
#include "HerdrClient/State/AttentionSnapshot.h"
#include "HerdrClient/State/EscalatedQuestion.h"
#include "HerdrClient/State/NeedsHumanSignal.h"
#include "HerdrClient/State/PiHarnessFiles.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/Runtime/SessionRuntimeTransitions.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class HerdrClient;
class InteractionCoordinator;
class OpenCodeNativeRequesting;
class OpenCodePaneRegistry;
class PaneActivityCoordinator;
class RequestSending;
class SessionRuntimeHost;
class Sleeper;
class StateStore;
class TerminalPresenting;

// The live side of one connected herdr session: its pane store, attention, prompt reads, the
// selected pane's activity and every command on its panes. Two loops keep it current, a snapshot
// poll and an event stream; both run on the main thread and meet only at their awaits, so each
// step reads the state as it is when it runs. After every round the host is told.
//
// Observable fields have a getter and a change signal emitted only on a real change (a single
// mode entry read by refreshAgentMode always notifies); `changed()` follows any of them, and any
// change of its interaction or activity coordinator, once per event-loop turn.
class SessionRuntime final : public QObject {
    Q_OBJECT

public:
    using Transitions = SessionRuntimeTransitions;

    enum class Connection { connecting, connected, unavailable };

    // Every client a runtime talks through bounds each send and receive by this many seconds: a herdr
    // that accepts and never answers would otherwise hold a round for ever. The registry builds its
    // clients with it; a client given without a time-out is replaced by one with it.
    static constexpr double requestTimeoutSeconds = 10.0;
    // How long a plainly blocked root waits before it becomes an alert.
    static constexpr double attentionGraceSeconds = 30.0;
    // The pause before the event stream subscribes again.
    static constexpr std::chrono::milliseconds resubscribePause{500};

    static constexpr std::string_view localUnavailableText = "Couldn't reach herdr — is it running?";
    static constexpr std::string_view subscriptionRejectedPrefix = "herdr rejected the event subscription: ";

    // The answer to an escalated question no longer matches what the user saw; nothing was typed.
    class EscalationChanged : public VelquinError {
    public:
        static constexpr std::string_view text =
            "Escalation changed or delivery is unconfirmed. Nothing was sent; re-read its status.";
        EscalationChanged() : VelquinError(std::string(text)) {}
        std::string description() const { return what(); }
    };

    // What the runtime is built on besides its session and client. Every empty field gets the
    // production default.
    struct Services {
        // Time stamps of the store and the attention policy, and the coordinators' clocks.
        std::shared_ptr<const Clock> clock;
        // Poll pauses, the resubscribe pause, settle pauses and the jump's refocus pause.
        std::shared_ptr<Sleeper> sleeper;
        // Sends every request instead of the client (the event stream still uses the client).
        std::shared_ptr<RequestSending> requests;
        // The agent actions' own terminal presenter, for jumps whose caller passes none; without one
        // no terminal is ever found. The application passes this desktop's presenter.
        std::shared_ptr<TerminalPresenting> terminal;
        // The OpenCode server client of the native reader and responder.
        std::shared_ptr<OpenCodeNativeRequesting> openCode;
        // The pi harness folder; by default ordwenDirectory().
        std::optional<std::filesystem::path> ordwenDirectory;
        // The home folder whose asks folder explicit asks are read from; by default pi's own asks
        // folder (PiAgentFolders).
        std::optional<std::filesystem::path> homeDirectory;
        // Folds the pi question journal, on the runtime's file thread; by default the journal's own fold.
        PiHarnessFiles::JournalParser journalParser;
    };

    SessionRuntime(SessionDescriptor descriptor, std::shared_ptr<HerdrClient> client, Services services = {},
                   QObject *parent = nullptr);
    // Stops both loops; a suspended round finds the runtime gone and returns.
    ~SessionRuntime() override;
    SessionRuntime(const SessionRuntime &) = delete;
    SessionRuntime &operator=(const SessionRuntime &) = delete;

    // VELQUIN_PI_ORDWEN_DIR when set and not empty (taken literally), else ".pi/agent/ordwen" in the
    // home folder.
    static std::filesystem::path ordwenDirectory();

    const SessionDescriptor &descriptor() const { return m_descriptor; }
    const HerdrEndpoint &endpoint() const { return m_endpoint; }
    std::string sessionID() const { return m_descriptor.id(); }
    bool isLocalDefaultSession() const;
    const std::shared_ptr<HerdrClient> &client() const { return m_client; }

    StateStore &store() const { return *m_store; }
    InteractionCoordinator &interactions() const { return *m_interactions; }
    PaneActivityCoordinator &activity() const { return *m_activity; }
    const Actions &actions() const { return m_actions; }
    const PiHarnessFiles &harnessFiles() const { return m_harnessFiles; }

    // --- life cycle ------------------------------------------------------------------------
    // Stores the host (weakly, through its hostObject()). Starts the poll loop and the event task
    // unless either runs; then only the host is replaced.
    void start(SessionRuntimeHost *host);
    // Cancels both loops and ends the requests in flight; no host method is called afterwards,
    // until the next start.
    void stop();
    // Replaces the event task when the host's per-pane status choice differs from the running one.
    void refreshEventSubscriptionPolicy();
    std::optional<bool> eventIncludesPerPaneStatus() const { return m_eventIncludesPerPaneStatus; }
    bool hasEventTask() const { return m_eventStop.has_value(); }
    bool hasPollTask() const { return m_pollStop.has_value(); }

    // --- observable fields -------------------------------------------------------------------
    Connection connection() const { return m_connection; }
    const std::optional<std::string> &error() const { return m_error; }
    void setError(std::optional<std::string> error);
    const AttentionSnapshot &attention() const { return m_attention; }
    const std::map<std::string, AgentMode> &agentModesByPane() const { return m_agentModesByPane; }

    // --- rounds ----------------------------------------------------------------------------
    // One snapshot poll and its upkeep; failures end up in connection and error, never thrown.
    [[nodiscard]] Task<> pollOnce();
    // The text a failed poll round shows.
    std::string unavailableText() const;

    // --- upkeep ----------------------------------------------------------------------------
    // Evaluates attention from the store and the harness files as last read; touches no file.
    void refreshAttention(TimePoint now);
    // Re-reads the pi harness files of the local default session on the file thread.
    [[nodiscard]] Task<> loadHarnessFiles();
    [[nodiscard]] Task<InteractionReconcileResult> reconcileInteractions(std::vector<std::string> newlyBlocked,
                                                                         bool countsTowardFallbackCadence);
    [[nodiscard]] Task<std::vector<std::string>> reconcileActivity(bool countsTowardFallbackCadence);
    [[nodiscard]] Task<> captureCompletionSummaries(std::vector<std::string> paneIDs);
    [[nodiscard]] Task<> refreshAgentMode(std::string paneID);
    // The queued alerts still in attention, in queue order; empties the queue. An alert whose item
    // left attention is dropped, and announced again should the item return.
    std::vector<AttentionItem> takeNewAlerts();

    // Root panes that run an agent or have a known status, as stored (valid until the store changes);
    // no defined order.
    std::vector<std::reference_wrapper<const PaneInfo>> displayablePanes() const;
    RollupStatus displayStatus(const std::string &paneID) const;
    // The explicit ask of the first item of that root that is one.
    std::optional<NeedsHumanSignal> signal(const std::string &rootPaneID) const;
    std::optional<EscalatedQuestion> escalation(const std::string &id) const;
    bool supportsModeCycling(const std::string &paneID) const;
    std::int64_t agentCount() const;
    bool hasWorkingPanes() const;
    bool isActing() const;

    // --- pane commands -----------------------------------------------------------------------
    [[nodiscard]] Task<> select(std::string paneID);
    // The actions' error reaches the caller unchanged.
    [[nodiscard]] Task<ActionResult> jump(std::string paneID, std::shared_ptr<TerminalPresenting> presenter);
    // Manual actions: refused silently while the pane's prompt work is under way; failures land on
    // the pane's interaction state.
    [[nodiscard]] Task<> reply(std::string paneID, std::string text, bool submit);
    [[nodiscard]] Task<> sendRawKeys(std::string paneID, std::vector<std::string> keys);
    [[nodiscard]] Task<> cycleAgentMode(std::string paneID);
    // Types `message` into the origin pane once the journal still shows the question as the user
    // saw it; throws EscalationChanged otherwise, or the actions' error.
    [[nodiscard]] Task<> sendEscalationAnswer(std::string questionID, std::string ownerPaneID, std::string originPaneID,
                                              std::string message);

signals:
    void connectionChanged();
    void errorChanged();
    void attentionChanged();
    void agentModesByPaneChanged();
    // Once per event-loop turn after any observable field changed.
    void changed();

private:
    // The host while the runtime runs and the host object lives; null otherwise.
    SessionRuntimeHost *host() const;

    void startEventTask(bool includePerPaneStatus);
    [[nodiscard]] Task<> pollLoop(std::stop_token stop);
    [[nodiscard]] Task<> pollRound(std::stop_token stop);
    // What the events since the last event round changed, folded: the store already holds the
    // latest status of every pane, so only the panes that moved and the selection before the
    // first of them are kept.
    struct EventBatch {
        std::vector<std::string> newlyBlockedPaneIDs;
        std::vector<std::string> newlyFinishedPaneIDs;
        std::optional<std::string> selectedBefore;
    };
    // The event rounds of one event task. One round runs at a time; events that arrive meanwhile
    // only update the store and the batch, and one more round follows for all of them.
    struct EventRounds {
        std::optional<EventBatch> pending;
        bool running = false;
    };

    [[nodiscard]] Task<> eventLoop(bool includePerPaneStatus, std::shared_ptr<EventRounds> rounds,
                                   std::stop_token stop);
    // Applies the event to the store and starts an event round unless one runs.
    void take(const EventEnvelope &envelope, const std::shared_ptr<EventRounds> &rounds, std::stop_token stop);
    [[nodiscard]] Task<> runEventRounds(std::shared_ptr<EventRounds> rounds, std::stop_token stop);
    [[nodiscard]] Task<> eventRound(EventBatch batch, std::stop_token stop);
    [[nodiscard]] Task<bool> liveHasUnwatchedPane(std::set<std::string> watched);
    // The snapshot of session.snapshot, or none when the request or its decoding failed; then, for
    // a herdr that answered in bytes that are not text, that failure's sentence.
    struct SnapshotReading {
        std::optional<Snapshot> snapshot;
        std::optional<std::string> failure;
    };
    [[nodiscard]] static Task<SnapshotReading> fetchSnapshot(std::shared_ptr<RequestSending> requests);
    std::chrono::nanoseconds pollPause() const;

    // The store's panes in id order, copied once per change of the store's panes: attention and
    // the interaction pass of a round read the same list.
    const std::vector<PaneInfo> &storedPanes();

    void setConnection(Connection connection);
    void setAttention(AttentionSnapshot attention);
    void setAgentModesByPane(std::map<std::string, AgentMode> modes);
    void noteChange();

    const SessionDescriptor m_descriptor;
    std::shared_ptr<HerdrClient> m_client;
    const HerdrEndpoint m_endpoint;
    std::shared_ptr<RequestSending> m_requests;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<Sleeper> m_sleeper;

    StateStore *m_store;
    InteractionCoordinator *m_interactions;
    PaneActivityCoordinator *m_activity;
    std::map<std::string, AgentMode> m_agentModesByPane;
    std::optional<std::vector<PaneInfo>> m_storedPanes;
    Connection m_connection = Connection::connecting;
    std::optional<std::string> m_error;
    Actions m_actions;
    ScreenCompletionSummaryProvider m_completionProvider;
    ScreenAgentModeProvider m_modeProvider;
    std::shared_ptr<OpenCodePaneRegistry> m_nativeRegistry;

    SessionRuntimeHost *m_host = nullptr;
    QPointer<QObject> m_hostObject;
    std::optional<std::stop_source> m_eventStop;
    std::optional<std::stop_source> m_pollStop;
    std::optional<bool> m_eventIncludesPerPaneStatus;

    PiHarnessFiles m_harnessFiles;
    // Harness files are read and folded here, one pass after another, never on the main thread.
    std::unique_ptr<QThreadPool> m_fileThread;
    AttentionPolicy m_attentionPolicy;
    AttentionSnapshot m_attention;
    std::vector<AttentionItem> m_pendingAlerts;

    ChangeCoalescer m_changeNotice{this, [this] { emit changed(); }};
    // Events seen while an event round waits on a read still reach attention, once per turn.
    ChangeCoalescer m_attentionNotice{this, [this] { refreshAttention(m_clock->now()); }};
};

} // namespace velquin
