#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/UpdateFeed/UpdateChecking.h"
#include "VelquinApp/ViewModel/ObservableWrites.h"

#include <QMetaObject>
#include <QProcessEnvironment>

#include <algorithm>
#include <utility>

namespace velquin {
namespace {

ExecutableLocator::Environment processEnvironment()
{
    ExecutableLocator::Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        environment[key.toStdString()] = system.value(key).toStdString();
    return environment;
}

// Without a factory a jump passes no presenter, and the runtime uses its own.
JumpDesk::PresenterFactory presenterFactoryOr(JumpDesk::PresenterFactory factory)
{
    if (factory)
        return factory;
    return [](TerminalActivator::Selection) { return std::shared_ptr<TerminalPresenting>(); };
}

} // namespace

VadozViewModel::VadozViewModel(std::optional<ResolvedSession> pinnedSession, QObject *parent)
    : VadozViewModel(std::move(pinnedSession), Options{}, parent)
{
}

VadozViewModel::VadozViewModel(std::optional<ResolvedSession> pinnedSession, Options options, QObject *parent)
    : VadozModel(parent), m_registry(new SessionRegistry(std::move(options.registry), this)),
      m_pinnedSession(std::move(pinnedSession)),
      m_clock(options.clock ? std::move(options.clock) : std::make_shared<SystemClock>()),
      m_sleeper(options.sleeper ? std::move(options.sleeper) : std::make_shared<TimerSleeper>()),
      m_makeDirectory(std::move(options.makeDirectory)),
      m_notificationSettingsOpener(std::move(options.notificationSettingsOpener)), m_selection(*this),
      m_answerDesk(*this, m_sleeper, modeCycleSettle), m_escalationDesk(*this),
      m_jumpDesk(*this, JumpDesk::Dependencies{.makeTerminalPresenter =
                                                   presenterFactoryOr(std::move(options.makeTerminalPresenter)),
                                               .clipboard = options.clipboard,
                                               .sleeper = m_sleeper,
                                               .notificationJumpAttempts = notificationJumpAttempts,
                                               .notificationJumpPause = notificationJumpPause}),
      m_updateBanner(*this, std::move(options.clipboard), std::move(options.urlOpener))
{
    connect(m_registry, &SessionRegistry::changed, this, &VadozViewModel::scheduleChanged);
    connect(m_registry, &SessionRegistry::runtimesChanged, this, &VadozViewModel::watchRuntimes);
    m_gitAnswers.setSingleShot(true);
    m_gitAnswers.setInterval(gitAnswersPause);
    connect(&m_gitAnswers, &QTimer::timeout, this, &VadozViewModel::scheduleChanged);
}

VadozViewModel::~VadozViewModel()
{
    cancelDiscoveryLoop();
    m_jumpDesk.cancelNotificationWaits();
    m_registry->stop();
}

// --- life cycle ------------------------------------------------------------------------------------

void VadozViewModel::start()
{
    // Never two loops: a start without stop ends the running one first.
    cancelDiscoveryLoop();
    m_registry->start(this);
    if (m_pinnedSession) {
        m_registry->apply({*m_pinnedSession});
        return;
    }
    startDiscoveryLoop();
}

void VadozViewModel::stop()
{
    cancelDiscoveryLoop();
    m_jumpDesk.cancelNotificationWaits();
    m_answerDesk.cancelNoticeLifetimes();
    setInterruptingAgents({});
    setInterruptErrors({});
    m_registry->stop();
}

void VadozViewModel::remoteHostsDidChange()
{
    if (m_pinnedSession)
        return;
    cancelDiscoveryLoop();
    startDiscoveryLoop();
}

void VadozViewModel::startDiscoveryLoop()
{
    m_discoveryStop.emplace();
    detach(discoveryLoop(m_discoveryStop->get_token()), "The discovery loop");
}

void VadozViewModel::cancelDiscoveryLoop()
{
    if (!m_discoveryStop)
        return;
    m_discoveryStop->request_stop();
    m_discoveryStop.reset();
}

SessionDirectory VadozViewModel::makeDirectory() const
{
    if (m_makeDirectory)
        return m_makeDirectory();
    // Looked up before every round, so a program installed while we run is found.
    const ExecutableLocator::Environment environment = processEnvironment();
    SessionDirectory directory(std::make_shared<ProcessCommandRunner>(),
                               ExecutableLocator::locate("herdr", environment),
                               ExecutableLocator::locate("ssh", environment));
    directory.setFallbackSocketPath(SessionDirectory::environmentSocketPath(environment));
    return directory;
}

Task<> VadozViewModel::discoveryLoop(std::stop_token stop)
{
    const QPointer<VadozViewModel> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    while (true) {
        if (!self || stop.stop_requested())
            co_return;
        std::vector<RemoteHostConfiguration> hosts;
        if (m_settings)
            hosts = m_settings->remoteHosts();
        SessionDirectory fullDirectory = makeDirectory();
        Task<> refreshing = m_registry->refresh(std::move(hosts), std::move(fullDirectory), stop);
        co_await refreshing;
        if (!self || stop.stop_requested())
            co_return;
        Task<bool> sleeping = sleeper->sleep(discoveryPause, stop);
        const bool slept = co_await sleeping;
        (void)slept;
        for (int round = 0; round < localRoundsPerCycle; ++round) {
            if (!self || stop.stop_requested())
                co_return;
            SessionDirectory localDirectory = makeDirectory();
            Task<> refreshingLocal = m_registry->refreshLocalSessions(std::move(localDirectory), stop);
            co_await refreshingLocal;
            if (!self || stop.stop_requested())
                co_return;
            Task<bool> pausing = sleeper->sleep(discoveryPause, stop);
            const bool paused = co_await pausing;
            (void)paused;
        }
    }
}

// --- collaborators -----------------------------------------------------------------------------------

void VadozViewModel::setSettings(Settings *settings) { m_settings = settings; }

void VadozViewModel::setNotificationController(AgentNotificationControlling *controller)
{
    if (m_notificationController)
        disconnect(m_notificationController, nullptr, this, nullptr);
    m_notificationController = controller;
    if (controller)
        connect(controller, &AgentNotificationControlling::authorizationChanged, this,
                &VadozViewModel::scheduleChanged);
}

void VadozViewModel::setUpdateChecker(UpdateChecking *checker)
{
    if (m_updateChecker)
        disconnect(m_updateChecker, nullptr, this, nullptr);
    m_updateChecker = checker;
    if (checker)
        connect(checker, &UpdateChecking::stateChanged, this, &VadozViewModel::scheduleChanged);
}

// --- observable fields --------------------------------------------------------------------------------

void VadozViewModel::setPresentation(VadozPresentation presentation)
{
    notifyIf(assignIfChanged(m_presentation, presentation), &VadozViewModel::presentationChanged);
}

void VadozViewModel::setScreenSaveVisible(bool visible)
{
    notifyIf(assignIfChanged(m_isScreenSaveVisible, visible), &VadozViewModel::isScreenSaveVisibleChanged);
}

void VadozViewModel::setInterruptingAgents(AgentRefSet agents)
{
    m_answerDesk.setInterruptingAgents(std::move(agents));
}

void VadozViewModel::setInterrupting(const AgentRef &agent, bool interrupting)
{
    m_answerDesk.setInterrupting(agent, interrupting);
}

void VadozViewModel::setInterruptErrors(AgentRefMap<std::string> errors)
{
    m_answerDesk.setInterruptErrors(std::move(errors));
}

void VadozViewModel::setInterruptError(const AgentRef &agent, std::optional<std::string> error)
{
    m_answerDesk.setInterruptError(agent, std::move(error));
}

void VadozViewModel::setFloorConfirmations(AgentRefMap<FloorConfirmation> confirmations)
{
    m_answerDesk.setFloorConfirmations(std::move(confirmations));
}

void VadozViewModel::setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation)
{
    m_answerDesk.setFloorConfirmation(agent, std::move(confirmation));
}

void VadozViewModel::setSentReceipts(AgentRefMap<SentReceipt> receipts)
{
    m_answerDesk.setSentReceipts(std::move(receipts));
}

void VadozViewModel::setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt)
{
    m_answerDesk.setSentReceipt(agent, std::move(receipt));
}

void VadozViewModel::setGoneCard(std::optional<GoneCard> card)
{
    notifyIf(assignIfChanged(m_goneCard, std::move(card)), &VadozViewModel::goneCardChanged);
}

void VadozViewModel::setExpandedRoots(AgentRefSet roots)
{
    notifyIf(assignIfChanged(m_expandedRoots, std::move(roots)), &VadozViewModel::expandedRootsChanged);
}

void VadozViewModel::setShowsStaleEscalations(bool shows) { m_escalationDesk.setShowsStaleEscalations(shows); }

void VadozViewModel::setEscalationDrafts(std::map<std::string, std::string> drafts)
{
    m_escalationDesk.setEscalationDrafts(std::move(drafts));
}

void VadozViewModel::setEscalationDraft(const std::string &questionID, std::optional<std::string> draft)
{
    m_escalationDesk.setEscalationDraft(questionID, std::move(draft));
}

void VadozViewModel::setEscalationErrors(std::map<std::string, std::string> errors)
{
    m_escalationDesk.setEscalationErrors(std::move(errors));
}

void VadozViewModel::setEscalationError(const std::string &questionID, std::optional<std::string> error)
{
    m_escalationDesk.setEscalationError(questionID, std::move(error));
}

void VadozViewModel::setSentEscalationAnswers(std::map<std::string, std::string> answers)
{
    m_escalationDesk.setSentEscalationAnswers(std::move(answers));
}

void VadozViewModel::setSentEscalationAnswer(const std::string &questionID, std::optional<std::string> answer)
{
    m_escalationDesk.setSentEscalationAnswer(questionID, std::move(answer));
}

void VadozViewModel::setRefusalNotices(AgentRefMap<std::string> notices)
{
    m_answerDesk.setRefusalNotices(std::move(notices));
}

void VadozViewModel::setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice)
{
    m_answerDesk.setRefusalNotice(agent, std::move(notice));
}

void VadozViewModel::setChangedUnderYou(AgentRefMap<std::string> notices)
{
    m_answerDesk.setChangedUnderYou(std::move(notices));
}

void VadozViewModel::setChangedUnderYouEntry(const AgentRef &agent, std::optional<std::string> notice)
{
    m_answerDesk.setChangedUnderYouEntry(agent, std::move(notice));
}

void VadozViewModel::setSendingEscalations(std::set<std::string> questionIDs)
{
    m_escalationDesk.setSendingEscalations(std::move(questionIDs));
}

void VadozViewModel::setSendingEscalation(const std::string &questionID, bool sending)
{
    m_escalationDesk.setSendingEscalation(questionID, sending);
}

void VadozViewModel::setHotkeyConflict(bool conflict)
{
    notifyIf(assignIfChanged(m_hotkeyConflict, conflict), &VadozViewModel::hotkeyConflictChanged);
}

void VadozViewModel::setHotkeyWarning(std::optional<std::string> warning)
{
    notifyIf(assignIfChanged(m_hotkeyWarning, std::move(warning)), &VadozViewModel::hotkeyConflictChanged);
}

void VadozViewModel::setJumpNotice(std::optional<JumpNotice> notice) { m_jumpDesk.setJumpNotice(std::move(notice)); }

void VadozViewModel::setUpdateCommandCopied(bool copied) { m_updateBanner.setUpdateCommandCopied(copied); }

void VadozViewModel::setCompactSignalTracker(CompactSignalTracker tracker)
{
    notifyIf(assignIfChanged(m_compactSignalTracker, tracker), &VadozViewModel::compactSignalTrackerChanged);
}

// --- what the desks report ------------------------------------------------------------------------

void VadozViewModel::answerDeskChanged(AnswerDesk::Field field)
{
    switch (field) {
    case AnswerDesk::Field::interruptingAgents: notifyIf(true, &VadozViewModel::interruptingAgentsChanged); return;
    case AnswerDesk::Field::interruptErrors: notifyIf(true, &VadozViewModel::interruptErrorsChanged); return;
    case AnswerDesk::Field::floorConfirmations: notifyIf(true, &VadozViewModel::floorConfirmationsChanged); return;
    case AnswerDesk::Field::sentReceipts: notifyIf(true, &VadozViewModel::sentReceiptsChanged); return;
    case AnswerDesk::Field::refusalNotices: notifyIf(true, &VadozViewModel::refusalNoticesChanged); return;
    case AnswerDesk::Field::changedUnderYou: notifyIf(true, &VadozViewModel::changedUnderYouChanged); return;
    case AnswerDesk::Field::pressNotices: notifyIf(true, &VadozViewModel::pressNoticesChanged); return;
    }
}

void VadozViewModel::escalationDeskChanged(EscalationDesk::Field field)
{
    switch (field) {
    case EscalationDesk::Field::showsStaleEscalations:
        notifyIf(true, &VadozViewModel::showsStaleEscalationsChanged);
        return;
    case EscalationDesk::Field::escalationDrafts: notifyIf(true, &VadozViewModel::escalationDraftsChanged); return;
    case EscalationDesk::Field::escalationErrors: notifyIf(true, &VadozViewModel::escalationErrorsChanged); return;
    case EscalationDesk::Field::sentEscalationAnswers:
        notifyIf(true, &VadozViewModel::sentEscalationAnswersChanged);
        return;
    case EscalationDesk::Field::sendingEscalations: notifyIf(true, &VadozViewModel::sendingEscalationsChanged); return;
    }
}

void VadozViewModel::jumpDeskChanged() { notifyIf(true, &VadozViewModel::jumpNoticeChanged); }

void VadozViewModel::updateBannerChanged() { notifyIf(true, &VadozViewModel::updateCommandCopiedChanged); }

void VadozViewModel::notifyIf(bool changed, void (VadozViewModel::*signal)())
{
    if (!changed)
        return;
    emit(this->*signal)();
    scheduleChanged();
}

void VadozViewModel::scheduleChanged()
{
    m_inputsChanged = true;
    m_changedNotice.schedule();
}

namespace {

// The overview as drawn would differ from `state` by the clock alone: some row shows an age.
bool overviewShowsAges(const VadozDisplayState &state)
{
    const auto aged = [](const InteractionAttentionDisplayModel &item) {
        return item.elapsedText.has_value() || item.freshnessText.has_value();
    };
    const AttentionBoard &board = state.overview.board;
    if (!board.needsYou.empty() || !board.grace.empty() || !board.stale.empty())
        return true;
    return std::any_of(state.snapshot.items.begin(), state.snapshot.items.end(), aged) ||
           std::any_of(board.rest.begin(), board.rest.end(),
                       [&](const AttentionBoardRow &row) { return aged(row.item); });
}

} // namespace

void VadozViewModel::publish()
{
    // Only the clock moved and the open overview shows no age: every row would come out the same,
    // and building thousands of them again each second is what kept a large idle board busy.
    if (!m_inputsChanged && m_state->panel.presentation.isOverview() && m_presentation.isOverview() &&
        !m_state->card.selected && !overviewShowsAges(*m_state))
        return;
    m_inputsChanged = false;
    dropNoticesOfChangedPrompts();
    m_state = buildVadozDisplayState(*this);
    m_drawnPrompt =
        m_presentation.isFocused() && m_state->card.selected ? std::optional(m_state->card.drawn) : std::nullopt;
    emit changed();
}

// Called while publishing: the signal goes out, no second `changed()` is scheduled.
void VadozViewModel::dropNoticesOfChangedPrompts()
{
    if (m_answerDesk.dropNoticesOfChangedPrompts()) {
        emit refusalNoticesChanged();
        emit pressNoticesChanged();
    }
    if (m_answerDesk.dropReceiptOfReplacedAsk())
        emit sentReceiptsChanged();
    if (m_answerDesk.confirmReceiptOfArrivedAnswer()) {
        emit refusalNoticesChanged();
        emit sentReceiptsChanged();
    }
}

void VadozViewModel::watchRuntimes()
{
    for (SessionRuntime *runtime : m_registry->runtimes())
        connect(runtime, &SessionRuntime::changed, this, &VadozViewModel::scheduleChanged, Qt::UniqueConnection);
}

// --- SessionRuntimeHost ---------------------------------------------------------------------------------

bool VadozViewModel::isExpanded() const { return m_presentation.isCompact() ? m_isScreenSaveVisible : true; }

bool VadozViewModel::isVisibleSession(const SessionRuntime &runtime) const
{
    if (m_isScreenSaveVisible)
        return true;
    if (m_registry->runtimes().size() < 2)
        return true;
    if (m_presentation.isCompact())
        return false;
    if (m_presentation.isOverview())
        return true;
    const std::optional<AgentRef> agent = selected();
    return agent && agent->sessionID == runtime.sessionID();
}

bool VadozViewModel::usesPerPaneStatusSubscriptions(const SessionRuntime &runtime) const
{
    if (m_registry->runtimes().size() < 2)
        return true;
    if (!m_presentation.isFocused())
        return false;
    const std::optional<AgentRef> agent = selected();
    return agent && agent->sessionID == runtime.sessionID();
}

bool VadozViewModel::preservesResolvedSelection() const
{
    if (const std::optional<VadozFocusContext> context = m_presentation.focusContext()) {
        if (context->origin == VadozExpansionOrigin::manual || context->hasUserEngaged)
            return true;
    }
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return false;
    if (sentReceipts().count(*agent) != 0)
        return true;
    // pi names its ask before herdr hears that the pane is blocked: the card the ask opened stays
    // until the ask is withdrawn, or its alert, taken already, would never open it again.
    const SessionRuntime *owner = runtime(agent->sessionID);
    return owner && owner->store().derivedStatus(agent->paneID) != RollupStatus::blocked &&
           owner->attention().blockedPaneIDs().contains(agent->paneID);
}

void VadozViewModel::sessionRuntimeWasRemoved(std::string sessionID)
{
    if (m_notificationController)
        m_notificationController->removeNotifications(sessionID);
    std::erase_if(m_bannersBeforeRead, [&](const AgentRef &agent) { return agent.sessionID == sessionID; });
    m_answerDesk.forgetSession(sessionID);
}

void VadozViewModel::markCardEngaged()
{
    if (const std::optional<VadozFocusContext> context = m_presentation.focusContext())
        setPresentation(VadozPresentation::focused({context->origin, true}));
}

TimePoint VadozViewModel::now() const { return m_clock->now(); }

} // namespace velquin
