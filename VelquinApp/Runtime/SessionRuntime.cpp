#include "VelquinApp/Runtime/SessionRuntime.h"

#include "VelquinApp/Runtime/SessionRuntimeHost.h"
#include "VelquinApp/Runtime/SnapshotFailureText.h"

#include "HerdrClient/Actions/AgentModeCycling.h"
#include "HerdrClient/Actions/UnavailableTerminalPresenter.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/InteractionPaneSnapshot.h"
#include "HerdrClient/Interaction/InteractionResponder.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Interaction/OpenCodeHTTPClient.h"
#include "HerdrClient/Interaction/OpenCodeNativeInteractionProvider.h"
#include "HerdrClient/Interaction/OpenCodeNativeInteractionResponder.h"
#include "HerdrClient/Interaction/OpenCodePaneRegistry.h"
#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"
#include "HerdrClient/Interaction/RoutedInteractionProvider.h"
#include "HerdrClient/Interaction/RoutedInteractionResponder.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivitySnapshot.h"
#include "HerdrClient/PaneActivity/SafeIdlePromptSender.h"
#include "HerdrClient/PaneActivity/ScreenRecentOutputProvider.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/EventStream.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SnapshotPollingPolicy.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Protocol/Subscription.h"
#include "HerdrClient/State/AgentTree.h"
#include "HerdrClient/State/PiAgentFolders.h"
#include "HerdrClient/State/PiHarnessJournal.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

constexpr std::int64_t fallbackPollInterval = 4;
constexpr std::int64_t settleAttempts = 8;
constexpr std::chrono::nanoseconds settleDelay{160'000'000};
constexpr std::int64_t completionLineLimit = 80;

std::shared_ptr<HerdrClient> withRequestTimeout(std::shared_ptr<HerdrClient> client)
{
    if (client && client->requestTimeout())
        return client;
    const HerdrEndpoint endpoint = client ? client->endpoint() : HerdrEndpoint::unixSocket(SocketPath::defaultPath());
    return std::make_shared<HerdrClient>(endpoint, SessionRuntime::requestTimeoutSeconds);
}

// The manual operations run inside the coordinator; free coroutines over copies, so nothing they
// use can go away while they wait.
Task<> replyOperation(Actions actions, std::string pane, std::string text, bool submit)
{
    Task<ActionResult> pending = actions.reply(std::move(pane), std::move(text), submit);
    const ActionResult result = co_await pending;
    (void)result;
}

Task<> rawKeysOperation(Actions actions, std::string pane, std::vector<std::string> keys)
{
    // Manual keys follow a fresh read like every other send to a prompt.
    Task<ActionResult> pending = actions.sendRawKeysWhileBlocked(std::move(pane), std::move(keys));
    const ActionResult result = co_await pending;
    (void)result;
}

Task<> cycleModeOperation(Actions actions, std::string pane)
{
    Task<ActionResult> pending = actions.cycleAgentMode(std::move(pane));
    const ActionResult result = co_await pending;
    (void)result;
}

} // namespace

SessionRuntime::SessionRuntime(SessionDescriptor descriptor, std::shared_ptr<HerdrClient> client, Services services,
                               QObject *parent)
    : QObject(parent), m_descriptor(std::move(descriptor)), m_client(withRequestTimeout(std::move(client))),
      m_endpoint(m_client->endpoint()),
      m_requests(services.requests ? services.requests : std::static_pointer_cast<RequestSending>(m_client)),
      m_clock(services.clock ? services.clock : std::make_shared<SystemClock>()),
      m_sleeper(services.sleeper ? services.sleeper : std::make_shared<TimerSleeper>()),
      m_store(new StateStore(*m_clock, this)), m_interactions(nullptr), m_activity(nullptr),
      m_actions(m_requests, services.terminal ? services.terminal : std::make_shared<UnavailableTerminalPresenter>(),
                m_sleeper),
      m_completionProvider(m_requests, completionLineLimit), m_modeProvider(m_requests),
      m_nativeRegistry(std::make_shared<OpenCodePaneRegistry>()),
      m_harnessFiles(services.ordwenDirectory ? *services.ordwenDirectory : ordwenDirectory(),
                     std::move(services.journalParser)),
      m_fileThread(std::make_unique<QThreadPool>()),
      m_attentionPolicy(services.homeDirectory
                            ? AttentionPolicy(*services.homeDirectory)
                            : AttentionPolicy::readingAsksFrom(PiAgentFolders::asksDirectoryForProcess()))
{
    // One pass at a time, so passes apply in the order they began.
    m_fileThread->setMaxThreadCount(1);
    std::shared_ptr<OpenCodeNativeRequesting> openCode =
        services.openCode ? services.openCode : std::make_shared<OpenCodeHTTPClient>();

    // pi's published question completes what its screen shows of it, for the card's reads and for the
    // fresh read before an answer alike.
    auto screenReader = std::make_shared<PublishedAskInteractionProvider>(
        std::make_shared<ScreenInteractionProvider>(m_requests, PromptClassifier(ScreenAdapterRegistry::standard())),
        [self = QPointer<SessionRuntime>(this)](const std::string &paneID) -> std::optional<NeedsHumanSignal> {
            return self ? self->signal(paneID) : std::nullopt;
        });
    OpenCodeNativeInteractionProvider nativeReader(m_nativeRegistry, openCode);
    auto reader = std::make_shared<RoutedInteractionProvider>(m_nativeRegistry, nativeReader, screenReader);
    auto screenResponder =
        std::make_shared<InteractionResponder>(screenReader, m_actions, InteractionResponsePlanner(),
                                               static_cast<int>(settleAttempts), settleDelay, m_sleeper);
    OpenCodeNativeInteractionResponder nativeResponder(m_nativeRegistry, openCode);
    auto responder = std::make_shared<RoutedInteractionResponder>(m_nativeRegistry, nativeResponder, screenResponder);
    m_interactions = new InteractionCoordinator(reader, responder, fallbackPollInterval, true, settleAttempts,
                                                settleDelay, m_clock, m_sleeper, this);

    auto outputReader = std::make_shared<ScreenRecentOutputProvider>(m_requests, 40, 16, 4096);
    auto promptSender = std::make_shared<SafeIdlePromptSender>(m_requests);
    m_activity = new PaneActivityCoordinator(outputReader, promptSender, fallbackPollInterval, m_clock, this);

    // The card shows the prompt, phase, error and output as the coordinators hold them now, not
    // as of the next unrelated change.
    for (auto signal :
         {&InteractionCoordinator::statesChanged, &InteractionCoordinator::selectedPaneIDChanged,
          &InteractionCoordinator::archivedDraftsChanged, &InteractionCoordinator::completionSummariesChanged})
        connect(m_interactions, signal, this, &SessionRuntime::noteChange);
    connect(m_activity, &PaneActivityCoordinator::statesChanged, this, &SessionRuntime::noteChange);
    connect(m_store, &StateStore::panesChanged, this, [this] { m_storedPanes.reset(); });
}

SessionRuntime::~SessionRuntime()
{
    if (m_pollStop)
        m_pollStop->request_stop();
    if (m_eventStop)
        m_eventStop->request_stop();
    // The rounds' frames keep the client alive; their requests must not outlive the runtime.
    m_client->abandonRequestsInFlight();
}

std::filesystem::path SessionRuntime::ordwenDirectory()
{
    return PiHarnessFiles::directoryFor(SocketPath::processEnvironment(), SocketPath::homeFolder());
}

const std::vector<PaneInfo> &SessionRuntime::storedPanes()
{
    if (!m_storedPanes) {
        std::vector<PaneInfo> panes;
        panes.reserve(m_store->panes().size());
        for (const auto &[id, pane] : m_store->panes())
            panes.push_back(pane);
        m_storedPanes = std::move(panes);
    }
    return *m_storedPanes;
}

bool SessionRuntime::isLocalDefaultSession() const { return sessionID() == SessionDescriptor::localDefaultID; }

std::string SessionRuntime::unavailableText() const
{
    if (const auto target = m_descriptor.sshTarget())
        return "Couldn't reach herdr on " + *target + " — is it running there?";
    return std::string(localUnavailableText);
}

SessionRuntimeHost *SessionRuntime::host() const
{
    if (!m_pollStop || !m_hostObject)
        return nullptr;
    return m_host;
}

// --- life cycle ------------------------------------------------------------------------------

void SessionRuntime::start(SessionRuntimeHost *host)
{
    m_host = host;
    m_hostObject = host ? host->hostObject() : nullptr;
    if (m_pollStop || m_eventStop)
        return;
    m_pollStop.emplace();
    detach(pollLoop(m_pollStop->get_token()), "Session runtime poll loop");
    SessionRuntimeHost *current = this->host();
    const bool includePerPaneStatus = current ? current->usesPerPaneStatusSubscriptions(*this) : true;
    startEventTask(includePerPaneStatus);
}

void SessionRuntime::stop()
{
    if (m_pollStop) {
        m_pollStop->request_stop();
        m_pollStop.reset();
    }
    if (m_eventStop) {
        m_eventStop->request_stop();
        m_eventStop.reset();
    }
    m_eventIncludesPerPaneStatus.reset();
    // A request of a round in flight would otherwise hold its socket until herdr answers.
    m_client->abandonRequestsInFlight();
}

void SessionRuntime::refreshEventSubscriptionPolicy()
{
    if (!m_eventStop)
        return;
    SessionRuntimeHost *current = host();
    const bool wanted = current ? current->usesPerPaneStatusSubscriptions(*this) : true;
    if (m_eventIncludesPerPaneStatus == wanted)
        return;
    m_eventStop->request_stop();
    m_eventStop.reset();
    startEventTask(wanted);
}

void SessionRuntime::startEventTask(bool includePerPaneStatus)
{
    m_eventIncludesPerPaneStatus = includePerPaneStatus;
    m_eventStop.emplace();
    detach(eventLoop(includePerPaneStatus, std::make_shared<EventRounds>(), m_eventStop->get_token()),
           "Session runtime event task");
}

// --- observable fields -------------------------------------------------------------------------

void SessionRuntime::setConnection(Connection connection)
{
    if (m_connection == connection)
        return;
    m_connection = connection;
    emit connectionChanged();
    noteChange();
}

void SessionRuntime::setError(std::optional<std::string> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    noteChange();
}

void SessionRuntime::setAttention(AttentionSnapshot attention)
{
    if (m_attention == attention)
        return;
    m_attention = std::move(attention);
    emit attentionChanged();
    noteChange();
}

void SessionRuntime::setAgentModesByPane(std::map<std::string, AgentMode> modes)
{
    if (m_agentModesByPane == modes)
        return;
    m_agentModesByPane = std::move(modes);
    emit agentModesByPaneChanged();
    noteChange();
}

void SessionRuntime::noteChange() { m_changeNotice.schedule(); }

// --- poll loop -----------------------------------------------------------------------------------

std::chrono::nanoseconds SessionRuntime::pollPause() const
{
    SessionRuntimeHost *current = host();
    const bool isExpanded = current ? current->isExpanded() : false;
    const bool isVisible = current ? current->isVisibleSession(*this) : true;
    const SnapshotPollingPolicy::SessionContext context{.isVisible = isVisible, .isRemote = m_descriptor.isRemote()};
    const std::uint64_t pause =
        SnapshotPollingPolicy::nanoseconds(isExpanded, !m_attention.blockedPaneIDs().empty(), hasWorkingPanes(),
                                           m_connection == Connection::unavailable, context);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(pause));
}

Task<> SessionRuntime::pollLoop(std::stop_token stop)
{
    const QPointer<SessionRuntime> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    while (!stop.stop_requested()) {
        Task<> round = pollRound(stop);
        co_await round;
        if (!self || stop.stop_requested())
            co_return;
        const std::chrono::nanoseconds pause = pollPause();
        Task<bool> sleeping = sleeper->sleep(pause, stop);
        const bool slept = co_await sleeping;
        (void)slept;
        if (!self)
            co_return;
    }
}

Task<> SessionRuntime::pollOnce()
{
    std::stop_source unstoppable;
    Task<> round = pollRound(unstoppable.get_token());
    co_await round;
}

Task<SessionRuntime::SnapshotReading> SessionRuntime::fetchSnapshot(std::shared_ptr<RequestSending> requests)
{
    std::string method = "session.snapshot";
    JSONValue params = JSONValue::Object{};
    std::string id = "1";
    SnapshotReading reading;
    try {
        Task<JSONValue> pending = requests->request(std::move(method), std::move(params), std::move(id));
        const JSONValue result = co_await pending;
        const JSONValue *member = result.member("snapshot");
        const JSONValue &value = member ? *member : result;
        reading.snapshot = value.decode<Snapshot>();
    } catch (const std::exception &error) {
        reading.failure = snapshotFailureText(error);
    } catch (...) {
    }
    co_return reading;
}

Task<> SessionRuntime::pollRound(std::stop_token stop)
{
    const QPointer<SessionRuntime> self(this);
    Task<SnapshotReading> fetching = fetchSnapshot(m_requests);
    SnapshotReading reading = co_await fetching;
    if (!self || stop.stop_requested())
        co_return;
    const std::optional<Snapshot> snapshot = std::move(reading.snapshot);

    if (!snapshot) {
        setConnection(Connection::unavailable);
        setError(reading.failure ? std::move(reading.failure) : unavailableText());
        if (SessionRuntimeHost *current = host()) {
            Transitions transitions{{}, {}, m_interactions->selectedPaneID()};
            Task<> observing = current->sessionRuntimeDidObserve(this, std::move(transitions));
            co_await observing;
        }
        co_return;
    }

    setConnection(Connection::connected);
    setError(std::nullopt);
    const std::optional<std::string> selectedBefore = m_interactions->selectedPaneID();
    const StateTransitionResult changes = m_store->reconcileTransitions(*snapshot);
    Task<> harness = loadHarnessFiles();
    co_await harness;
    if (!self || stop.stop_requested())
        co_return;
    refreshAttention(m_clock->now());
    {
        std::map<std::string, AgentMode> kept;
        for (const auto &[paneID, mode] : m_agentModesByPane)
            if (m_store->panes().contains(paneID))
                kept.emplace(paneID, mode);
        setAgentModesByPane(std::move(kept));
    }

    Task<InteractionReconcileResult> interactionsPass = reconcileInteractions(changes.newlyBlockedPaneIDs, true);
    const InteractionReconcileResult interactionResult = co_await interactionsPass;
    (void)interactionResult;
    if (!self || stop.stop_requested())
        co_return;

    Task<std::vector<std::string>> activityPass = reconcileActivity(true);
    const std::vector<std::string> refreshed = co_await activityPass;
    (void)refreshed;
    if (!self || stop.stop_requested())
        co_return;

    if (const std::optional<std::string> selected = m_interactions->selectedPaneID()) {
        Task<> modeRead = refreshAgentMode(*selected);
        co_await modeRead;
        if (!self || stop.stop_requested())
            co_return;
    }

    Task<> summaries = captureCompletionSummaries(changes.newlyFinishedPaneIDs);
    co_await summaries;
    if (!self || stop.stop_requested())
        co_return;

    if (SessionRuntimeHost *current = host()) {
        Transitions transitions{changes.newlyBlockedPaneIDs, changes.newlyFinishedPaneIDs, selectedBefore};
        Task<> observing = current->sessionRuntimeDidObserve(this, std::move(transitions));
        co_await observing;
    }
}

// --- event task ----------------------------------------------------------------------------------

Task<> SessionRuntime::eventLoop(bool includePerPaneStatus, std::shared_ptr<EventRounds> rounds, std::stop_token stop)
{
    const QPointer<SessionRuntime> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    const std::shared_ptr<HerdrClient> client = m_client;
    while (!stop.stop_requested()) {
        const std::vector<Subscription> subscriptions = m_store->currentSubscriptions(includePerPaneStatus);
        std::set<std::string> watched;
        for (const auto &[paneID, pane] : m_store->panes())
            watched.insert(paneID);
        SubscriptionsProvider provider = [subscriptions] { return subscriptions; };
        std::unique_ptr<EventStream> stream = client->events(std::move(provider), BackoffPolicy::defaultPolicy());
        EventStream *const raw = stream.get();
        auto stopStream = [raw] { raw->stop(); };
        bool keepGoing = true;
        {
            const std::stop_callback onStop(stop, stopStream);
            for (;;) {
                Task<std::optional<JSONValue>> pending = raw->next();
                const std::optional<JSONValue> line = co_await pending;
                if (!line)
                    break;
                if (!self || stop.stop_requested()) {
                    keepGoing = false;
                    break;
                }
                const std::optional<EventEnvelope> envelope = EventEnvelope::from(*line);
                if (!envelope)
                    continue;
                // Never waits on the round's reads: a burst is folded into the store while they run.
                take(*envelope, rounds, stop);
                if (!self || stop.stop_requested()) {
                    keepGoing = false;
                    break;
                }
                const bool announcesPane =
                    envelope->event == "pane_created" || envelope->event == "pane_agent_detected";
                const std::optional<std::string> paneID = envelope->paneID();
                if (!announcesPane || !paneID || watched.contains(*paneID))
                    continue;
                Task<bool> checking = liveHasUnwatchedPane(watched);
                const bool unwatched = co_await checking;
                if (!self || stop.stop_requested()) {
                    keepGoing = false;
                    break;
                }
                if (unwatched)
                    break;
            }
        }
        stream.reset();
        if (!keepGoing || !self || stop.stop_requested())
            co_return;
        Task<bool> pausing = sleeper->sleep(resubscribePause, stop);
        const bool paused = co_await pausing;
        (void)paused;
        if (!self)
            co_return;
    }
}

namespace {

void appendOnce(std::vector<std::string> &list, const std::vector<std::string> &added)
{
    for (const std::string &paneID : added)
        if (std::find(list.begin(), list.end(), paneID) == list.end())
            list.push_back(paneID);
}

} // namespace

void SessionRuntime::take(const EventEnvelope &envelope, const std::shared_ptr<EventRounds> &rounds,
                          std::stop_token stop)
{
    if (envelope.event == subscribeErrorEvent) {
        setConnection(Connection::unavailable);
        const JSONValue *message = envelope.data.member("message");
        const std::string *text = message ? message->stringValue() : nullptr;
        const std::string detail = text ? *text : "invalid_request";
        setError(std::string(subscriptionRejectedPrefix) + detail);
        return;
    }

    if (!rounds->pending)
        rounds->pending = EventBatch{{}, {}, m_interactions->selectedPaneID()};
    const StateTransitionResult changes = m_store->applyTransitions(envelope);
    appendOnce(rounds->pending->newlyBlockedPaneIDs, changes.newlyBlockedPaneIDs);
    appendOnce(rounds->pending->newlyFinishedPaneIDs, changes.newlyFinishedPaneIDs);
    if (rounds->running) {
        m_attentionNotice.schedule();
        return;
    }
    detach(runEventRounds(rounds, std::move(stop)), "Session runtime event round");
}

Task<> SessionRuntime::runEventRounds(std::shared_ptr<EventRounds> rounds, std::stop_token stop)
{
    const QPointer<SessionRuntime> self(this);
    // Cleared however the loop ends, so a failed round never stops later events from being read.
    struct Running {
        EventRounds &rounds;
        explicit Running(EventRounds &owner) : rounds(owner) { rounds.running = true; }
        ~Running() { rounds.running = false; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;
    };
    const Running running(*rounds);
    while (rounds->pending && !stop.stop_requested()) {
        EventBatch batch = std::move(*rounds->pending);
        rounds->pending.reset();
        Task<> round = eventRound(std::move(batch), stop);
        co_await round;
        if (!self)
            co_return;
    }
}

Task<> SessionRuntime::eventRound(EventBatch batch, std::stop_token stop)
{
    const QPointer<SessionRuntime> self(this);
    Task<> harness = loadHarnessFiles();
    co_await harness;
    if (!self || stop.stop_requested())
        co_return;
    refreshAttention(m_clock->now());

    // The last status wins: a pane that blocked and moved on within the batch is no news.
    std::vector<std::string> newlyBlocked;
    for (const std::string &paneID : batch.newlyBlockedPaneIDs)
        if (m_store->derivedStatus(paneID) == RollupStatus::blocked)
            newlyBlocked.push_back(paneID);
    std::vector<std::string> newlyFinished;
    for (const std::string &paneID : batch.newlyFinishedPaneIDs)
        if (m_store->finishedUnseen().contains(paneID))
            newlyFinished.push_back(paneID);

    Task<InteractionReconcileResult> interactionsPass = reconcileInteractions(newlyBlocked, false);
    const InteractionReconcileResult interactionResult = co_await interactionsPass;
    (void)interactionResult;
    if (!self || stop.stop_requested())
        co_return;

    Task<std::vector<std::string>> activityPass = reconcileActivity(false);
    const std::vector<std::string> refreshed = co_await activityPass;
    (void)refreshed;
    if (!self || stop.stop_requested())
        co_return;

    Task<> summaries = captureCompletionSummaries(newlyFinished);
    co_await summaries;
    if (!self || stop.stop_requested())
        co_return;

    if (SessionRuntimeHost *current = host()) {
        Transitions transitions{std::move(newlyBlocked), std::move(newlyFinished), batch.selectedBefore};
        Task<> observing = current->sessionRuntimeDidObserve(this, std::move(transitions));
        co_await observing;
    }
}

Task<bool> SessionRuntime::liveHasUnwatchedPane(std::set<std::string> watched)
{
    Task<SnapshotReading> fetching = fetchSnapshot(m_requests);
    const SnapshotReading reading = co_await fetching;
    const std::optional<Snapshot> &snapshot = reading.snapshot;
    if (!snapshot)
        co_return false;
    for (const PaneInfo &pane : snapshot->uniquePanes())
        if (!watched.contains(pane.paneID))
            co_return true;
    co_return false;
}

// --- upkeep --------------------------------------------------------------------------------------

void SessionRuntime::refreshAttention(TimePoint now)
{
    const bool localDefault = isLocalDefaultSession();
    const std::vector<PaneInfo> &panes = storedPanes();
    const AgentTree tree(panes, localDefault ? std::string_view(m_harnessFiles.registry()) : std::string_view(),
                         localDefault);
    const PiHarnessJournal noJournal;
    const PiHarnessJournal &journal = localDefault ? m_harnessFiles.journal() : noJournal;
    AttentionSnapshot snapshot =
        m_attentionPolicy.evaluate(panes, tree, journal, now, attentionGraceSeconds, localDefault);
    std::vector<AttentionItem> newlyAlerted = snapshot.newlyAlerted;
    setAttention(std::move(snapshot));
    for (AttentionItem &item : newlyAlerted)
        m_pendingAlerts.push_back(std::move(item));
}

Task<> SessionRuntime::loadHarnessFiles()
{
    if (!isLocalDefaultSession())
        co_return;
    const QPointer<SessionRuntime> self(this);
    QFuture<PiHarnessFiles::Reading> reading =
        QtConcurrent::run(m_fileThread.get(), &PiHarnessFiles::read, m_harnessFiles.directory(),
                          m_harnessFiles.signatures(), m_harnessFiles.parser());
    PiHarnessFiles::Reading result = co_await reading;
    if (!self)
        co_return;
    m_harnessFiles.apply(std::move(result));
}

std::vector<AttentionItem> SessionRuntime::takeNewAlerts()
{
    std::set<std::string> current;
    for (const AttentionItem &item : m_attention.items)
        current.insert(item.id());
    std::vector<AttentionItem> alerts;
    for (AttentionItem &item : m_pendingAlerts) {
        if (current.contains(item.id())) {
            alerts.push_back(std::move(item));
        } else {
            // Never shown to anyone: should it come back, it is news again.
            m_attentionPolicy.forgetAnnouncement(item);
        }
    }
    m_pendingAlerts.clear();
    return alerts;
}

Task<InteractionReconcileResult> SessionRuntime::reconcileInteractions(std::vector<std::string> newlyBlocked,
                                                                       bool countsTowardFallbackCadence)
{
    std::vector<InteractionPaneSnapshot> snapshots;
    {
        // Only read before the await below: the list is the store's, and the store moves on.
        const std::vector<PaneInfo> &panes = storedPanes();
        m_nativeRegistry->replace(panes, !m_descriptor.isRemote());
        snapshots.reserve(panes.size());
        for (const PaneInfo &pane : panes) {
            const RollupStatus status = m_store->derivedStatus(pane.paneID);
            snapshots.push_back(InteractionPaneSnapshot{.paneID = pane.paneID,
                                                        .agentID = pane.agent,
                                                        .revision = pane.revision,
                                                        .isBlocked = status == RollupStatus::blocked,
                                                        .isWorking = status == RollupStatus::working});
        }
    }
    SessionRuntimeHost *current = host();
    const bool preserve = current ? current->preservesResolvedSelection() : false;
    Task<InteractionReconcileResult> pass =
        m_interactions->reconcile(std::move(snapshots), std::move(newlyBlocked), preserve, countsTowardFallbackCadence);
    InteractionReconcileResult result = co_await pass;
    co_return result;
}

Task<std::vector<std::string>> SessionRuntime::reconcileActivity(bool countsTowardFallbackCadence)
{
    std::vector<PaneActivitySnapshot> snapshots;
    snapshots.reserve(m_store->panes().size());
    for (const auto &[paneID, pane] : m_store->panes())
        snapshots.push_back(PaneActivitySnapshot{pane.paneID, pane.agentStatus, pane.revision});
    std::optional<std::string> selected = m_interactions->selectedPaneID();
    Task<std::vector<std::string>> pass =
        m_activity->reconcile(std::move(snapshots), std::move(selected), countsTowardFallbackCadence);
    std::vector<std::string> refreshed = co_await pass;
    co_return refreshed;
}

Task<> SessionRuntime::captureCompletionSummaries(std::vector<std::string> paneIDs)
{
    const QPointer<SessionRuntime> self(this);
    // Copies the provider so a runtime gone mid-read leaves nothing dangling.
    const ScreenCompletionSummaryProvider provider = m_completionProvider;
    for (const std::string &paneID : paneIDs) {
        if (!self)
            co_return;
        if (!m_store->panes().contains(paneID))
            continue;
        std::optional<std::string> summary;
        try {
            ScreenCompletionSummaryProvider reader = provider;
            Task<std::optional<std::string>> reading = reader.completionSummary(paneID);
            summary = co_await reading;
        } catch (...) {
            continue;
        }
        if (!self)
            co_return;
        if (summary)
            m_interactions->cacheCompletionSummary(std::move(*summary), paneID);
    }
}

Task<> SessionRuntime::refreshAgentMode(std::string paneID)
{
    const QPointer<SessionRuntime> self(this);
    const auto found = m_store->panes().find(paneID);
    if (found == m_store->panes().end() || !found->second.agent)
        co_return;
    const std::optional<std::string> agent = found->second.agent;
    if (!AgentModeCycling::isSupported(*agent))
        co_return;
    const ScreenAgentModeProvider provider = m_modeProvider;
    std::optional<AgentMode> mode;
    try {
        Task<std::optional<AgentMode>> reading = provider.mode(paneID, agent);
        mode = co_await reading;
    } catch (...) {
        co_return;
    }
    if (!self || !mode)
        co_return;
    // A single entry always notifies, even when the mode is the same.
    m_agentModesByPane[paneID] = *mode;
    emit agentModesByPaneChanged();
    noteChange();
}

// --- views ---------------------------------------------------------------------------------------

RollupStatus SessionRuntime::displayStatus(const std::string &paneID) const
{
    if (m_attention.blockedPaneIDs().contains(paneID))
        return RollupStatus::blocked;
    if (!m_attention.waitingWorkers(paneID).empty())
        return RollupStatus::working;
    return m_store->derivedStatus(paneID);
}

std::vector<std::reference_wrapper<const PaneInfo>> SessionRuntime::displayablePanes() const
{
    std::vector<std::reference_wrapper<const PaneInfo>> panes;
    for (const auto &[paneID, pane] : m_store->panes()) {
        if (m_attention.tree.root(paneID) != paneID)
            continue;
        if (pane.agent || displayStatus(paneID) != RollupStatus::unknown)
            panes.push_back(pane);
    }
    return panes;
}

std::optional<NeedsHumanSignal> SessionRuntime::signal(const std::string &rootPaneID) const
{
    for (const AttentionItem &item : m_attention.items) {
        if (item.rootPaneID() != rootPaneID)
            continue;
        if (const auto *ask = std::get_if<AttentionItem::ExplicitAsk>(&item.reason()))
            return ask->signal;
    }
    return std::nullopt;
}

std::optional<EscalatedQuestion> SessionRuntime::escalation(const std::string &id) const
{
    for (const EscalatedQuestion &question : m_harnessFiles.journal().escalations)
        if (question.id == id)
            return question;
    return std::nullopt;
}

bool SessionRuntime::supportsModeCycling(const std::string &paneID) const
{
    const auto found = m_store->panes().find(paneID);
    return found != m_store->panes().end() && found->second.agent &&
           AgentModeCycling::isSupported(*found->second.agent);
}

std::int64_t SessionRuntime::agentCount() const
{
    std::int64_t count = 0;
    for (const auto &[paneID, pane] : m_store->panes())
        if (pane.agent)
            ++count;
    return count;
}

bool SessionRuntime::hasWorkingPanes() const
{
    for (const auto &[paneID, pane] : m_store->panes())
        if (m_store->derivedStatus(paneID) == RollupStatus::working)
            return true;
    return false;
}

bool SessionRuntime::isActing() const
{
    const auto prompt = m_interactions->selectedState();
    if (prompt && prompt->phase != PaneInteractionPhase::idle)
        return true;
    const auto activity = m_activity->selectedState();
    return activity && activity->promptPhase == PanePromptPhase::sending;
}

// --- pane commands -------------------------------------------------------------------------------

Task<> SessionRuntime::select(std::string paneID)
{
    const QPointer<SessionRuntime> self(this);
    Task<> selecting = m_interactions->select(paneID);
    co_await selecting;
    if (!self)
        co_return;
    Task<std::vector<std::string>> activityPass = reconcileActivity(false);
    const std::vector<std::string> refreshed = co_await activityPass;
    (void)refreshed;
    if (!self)
        co_return;
    Task<> modeRead = refreshAgentMode(std::move(paneID));
    co_await modeRead;
}

Task<ActionResult> SessionRuntime::jump(std::string paneID, std::shared_ptr<TerminalPresenting> presenter)
{
    std::optional<std::string> workspaceID;
    std::optional<std::string> tabID;
    if (const auto found = m_store->panes().find(paneID); found != m_store->panes().end()) {
        workspaceID = found->second.workspaceID;
        tabID = found->second.tabID;
    }
    const Actions actions = m_actions;
    Task<ActionResult> jumping =
        actions.jump(std::move(paneID), std::move(workspaceID), std::move(tabID), std::move(presenter));
    ActionResult result = co_await jumping;
    co_return result;
}

Task<> SessionRuntime::reply(std::string paneID, std::string text, bool submit)
{
    InteractionCoordinator::ManualOperation operation = [actions = m_actions, paneID, text, submit] {
        return replyOperation(actions, paneID, text, submit);
    };
    Task<bool> acting = m_interactions->performManualAction(std::move(paneID), std::move(operation));
    const bool ran = co_await acting;
    (void)ran;
}

Task<> SessionRuntime::sendRawKeys(std::string paneID, std::vector<std::string> keys)
{
    InteractionCoordinator::ManualOperation operation = [actions = m_actions, paneID, keys] {
        return rawKeysOperation(actions, paneID, keys);
    };
    Task<bool> acting = m_interactions->performManualAction(std::move(paneID), std::move(operation));
    const bool ran = co_await acting;
    (void)ran;
}

Task<> SessionRuntime::cycleAgentMode(std::string paneID)
{
    InteractionCoordinator::ManualOperation operation = [actions = m_actions, paneID] {
        return cycleModeOperation(actions, paneID);
    };
    Task<bool> acting = m_interactions->performManualAction(std::move(paneID), std::move(operation));
    const bool ran = co_await acting;
    (void)ran;
}

Task<> SessionRuntime::sendEscalationAnswer(std::string questionID, std::string ownerPaneID, std::string originPaneID,
                                            std::string message)
{
    if (!isLocalDefaultSession())
        throw EscalationChanged();
    const QPointer<SessionRuntime> self(this);
    QFuture<std::optional<EscalatedQuestion>> checking =
        QtConcurrent::run(m_fileThread.get(), &PiHarnessFiles::readEscalation, m_harnessFiles.directory(), questionID,
                          m_harnessFiles.parser());
    const std::optional<EscalatedQuestion> question = co_await checking;
    if (!self)
        throw EscalationChanged();
    const bool unchanged = question && question->originPaneID && question->notificationConfirmed &&
                           !question->resolutionStarted && question->ownerPaneID == ownerPaneID &&
                           *question->originPaneID == originPaneID;
    if (!unchanged)
        throw EscalationChanged();
    const Actions actions = m_actions;
    Task<ActionResult> sending = actions.sendMessage(std::move(originPaneID), std::move(message));
    const ActionResult result = co_await sending;
    (void)result;
}

} // namespace velquin
