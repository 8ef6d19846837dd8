#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "Platform/SystemTerminalPresenter.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Shell/UpdateChecking.h"

#include <QMetaObject>
#include <QProcessEnvironment>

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

// Assigns and notifies only on a real change.
template <typename Value>
bool assignIfChanged(Value &stored, Value value)
{
    if (stored == value)
        return false;
    stored = std::move(value);
    return true;
}

// Sets or removes one entry; true always, since single-entry writes notify on every write.
template <typename Map, typename Key, typename Value>
bool assignEntry(Map &map, const Key &key, std::optional<Value> value)
{
    if (value)
        map.insert_or_assign(key, std::move(*value));
    else
        map.erase(key);
    return true;
}

} // namespace

VadozViewModel::VadozViewModel(std::optional<ResolvedSession> pinnedSession, QObject *parent)
    : VadozViewModel(std::move(pinnedSession), Options{}, parent)
{
}

VadozViewModel::VadozViewModel(std::optional<ResolvedSession> pinnedSession, Options options, QObject *parent)
    : VadozModel(parent), m_registry(new SessionRegistry(std::move(options.registry), this)),
      m_pinnedSession(std::move(pinnedSession)), m_clock(std::move(options.clock)),
      m_sleeper(std::move(options.sleeper)), m_makeDirectory(std::move(options.makeDirectory)),
      m_makeTerminalPresenter(std::move(options.makeTerminalPresenter)), m_clipboard(std::move(options.clipboard)),
      m_urlOpener(std::move(options.urlOpener)),
      m_notificationSettingsOpener(std::move(options.notificationSettingsOpener))
{
    if (!m_clock)
        m_clock = std::make_shared<SystemClock>();
    if (!m_sleeper)
        m_sleeper = std::make_shared<TimerSleeper>();
    if (!m_makeTerminalPresenter) {
        m_makeTerminalPresenter = [](TerminalActivator::Selection selection) {
            return makeSystemTerminalPresenter(std::move(selection));
        };
    }
    connect(m_registry, &SessionRegistry::changed, this, &VadozViewModel::scheduleChanged);
    connect(m_registry, &SessionRegistry::runtimesChanged, this, &VadozViewModel::watchRuntimes);
}

VadozViewModel::~VadozViewModel()
{
    cancelDiscoveryLoop();
    cancelNotificationWaits();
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
    cancelNotificationWaits();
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
    return SessionDirectory(std::make_shared<ProcessCommandRunner>(), ExecutableLocator::locate("herdr", environment),
                            ExecutableLocator::locate("ssh", environment));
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
        co_await m_registry->refresh(std::move(hosts), std::move(fullDirectory), stop);
        if (!self || stop.stop_requested())
            co_return;
        const bool slept = co_await sleeper->sleep(discoveryPause, stop);
        (void)slept;
        for (int round = 0; round < localRoundsPerCycle; ++round) {
            if (!self || stop.stop_requested())
                co_return;
            SessionDirectory localDirectory = makeDirectory();
            co_await m_registry->refreshLocalSessions(std::move(localDirectory), stop);
            if (!self || stop.stop_requested())
                co_return;
            const bool paused = co_await sleeper->sleep(discoveryPause, stop);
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
    notifyIf(assignIfChanged(m_interruptingAgents, std::move(agents)), &VadozViewModel::interruptingAgentsChanged);
}

void VadozViewModel::setInterrupting(const AgentRef &agent, bool interrupting)
{
    if (interrupting)
        m_interruptingAgents.insert(agent);
    else
        m_interruptingAgents.erase(agent);
    notifyIf(true, &VadozViewModel::interruptingAgentsChanged);
}

void VadozViewModel::setInterruptErrors(AgentRefMap<std::string> errors)
{
    notifyIf(assignIfChanged(m_interruptErrors, std::move(errors)), &VadozViewModel::interruptErrorsChanged);
}

void VadozViewModel::setInterruptError(const AgentRef &agent, std::optional<std::string> error)
{
    notifyIf(assignEntry(m_interruptErrors, agent, std::move(error)), &VadozViewModel::interruptErrorsChanged);
}

void VadozViewModel::setFloorConfirmations(AgentRefMap<FloorConfirmation> confirmations)
{
    notifyIf(assignIfChanged(m_floorConfirmations, std::move(confirmations)),
             &VadozViewModel::floorConfirmationsChanged);
}

void VadozViewModel::setFloorConfirmation(const AgentRef &agent, std::optional<FloorConfirmation> confirmation)
{
    notifyIf(assignEntry(m_floorConfirmations, agent, std::move(confirmation)),
             &VadozViewModel::floorConfirmationsChanged);
}

void VadozViewModel::setSentReceipts(AgentRefMap<SentReceipt> receipts)
{
    notifyIf(assignIfChanged(m_sentReceipts, std::move(receipts)), &VadozViewModel::sentReceiptsChanged);
}

void VadozViewModel::setSentReceipt(const AgentRef &agent, std::optional<SentReceipt> receipt)
{
    notifyIf(assignEntry(m_sentReceipts, agent, std::move(receipt)), &VadozViewModel::sentReceiptsChanged);
}

void VadozViewModel::setGoneCard(std::optional<GoneCard> card)
{
    notifyIf(assignIfChanged(m_goneCard, std::move(card)), &VadozViewModel::goneCardChanged);
}

void VadozViewModel::setExpandedRoots(AgentRefSet roots)
{
    notifyIf(assignIfChanged(m_expandedRoots, std::move(roots)), &VadozViewModel::expandedRootsChanged);
}

void VadozViewModel::setShowsStaleEscalations(bool shows)
{
    notifyIf(assignIfChanged(m_showsStaleEscalations, shows), &VadozViewModel::showsStaleEscalationsChanged);
}

void VadozViewModel::setEscalationDrafts(std::map<std::string, std::string> drafts)
{
    notifyIf(assignIfChanged(m_escalationDrafts, std::move(drafts)), &VadozViewModel::escalationDraftsChanged);
}

void VadozViewModel::setEscalationDraft(const std::string &questionID, std::optional<std::string> draft)
{
    notifyIf(assignEntry(m_escalationDrafts, questionID, std::move(draft)), &VadozViewModel::escalationDraftsChanged);
}

void VadozViewModel::setEscalationErrors(std::map<std::string, std::string> errors)
{
    notifyIf(assignIfChanged(m_escalationErrors, std::move(errors)), &VadozViewModel::escalationErrorsChanged);
}

void VadozViewModel::setEscalationError(const std::string &questionID, std::optional<std::string> error)
{
    notifyIf(assignEntry(m_escalationErrors, questionID, std::move(error)), &VadozViewModel::escalationErrorsChanged);
}

void VadozViewModel::setSentEscalationAnswers(std::map<std::string, std::string> answers)
{
    notifyIf(assignIfChanged(m_sentEscalationAnswers, std::move(answers)),
             &VadozViewModel::sentEscalationAnswersChanged);
}

void VadozViewModel::setSentEscalationAnswer(const std::string &questionID, std::optional<std::string> answer)
{
    notifyIf(assignEntry(m_sentEscalationAnswers, questionID, std::move(answer)),
             &VadozViewModel::sentEscalationAnswersChanged);
}

void VadozViewModel::setRefusalNotices(AgentRefMap<std::string> notices)
{
    m_refusalPrompts.clear();
    for (const auto &[agent, text] : notices)
        m_refusalPrompts.emplace(agent, promptOf(agent));
    notifyIf(assignIfChanged(m_refusalNotices, std::move(notices)), &VadozViewModel::refusalNoticesChanged);
}

void VadozViewModel::setRefusalNotice(const AgentRef &agent, std::optional<std::string> notice)
{
    if (notice)
        m_refusalPrompts.insert_or_assign(agent, promptOf(agent));
    else
        m_refusalPrompts.erase(agent);
    notifyIf(assignEntry(m_refusalNotices, agent, std::move(notice)), &VadozViewModel::refusalNoticesChanged);
}

void VadozViewModel::setChangedUnderYou(AgentRefMap<std::string> notices)
{
    notifyIf(assignIfChanged(m_changedUnderYou, std::move(notices)), &VadozViewModel::changedUnderYouChanged);
}

void VadozViewModel::setChangedUnderYouEntry(const AgentRef &agent, std::optional<std::string> notice)
{
    notifyIf(assignEntry(m_changedUnderYou, agent, std::move(notice)), &VadozViewModel::changedUnderYouChanged);
}

void VadozViewModel::setSendingEscalations(std::set<std::string> questionIDs)
{
    notifyIf(assignIfChanged(m_sendingEscalations, std::move(questionIDs)), &VadozViewModel::sendingEscalationsChanged);
}

void VadozViewModel::setSendingEscalation(const std::string &questionID, bool sending)
{
    if (sending)
        m_sendingEscalations.insert(questionID);
    else
        m_sendingEscalations.erase(questionID);
    notifyIf(true, &VadozViewModel::sendingEscalationsChanged);
}

void VadozViewModel::setHotkeyConflict(bool conflict)
{
    notifyIf(assignIfChanged(m_hotkeyConflict, conflict), &VadozViewModel::hotkeyConflictChanged);
}

void VadozViewModel::setJumpNotice(std::optional<JumpNotice> notice)
{
    notifyIf(assignIfChanged(m_jumpNotice, std::move(notice)), &VadozViewModel::jumpNoticeChanged);
}

void VadozViewModel::setUpdateCommandCopied(bool copied)
{
    notifyIf(assignIfChanged(m_updateCommandCopied, copied), &VadozViewModel::updateCommandCopiedChanged);
}

void VadozViewModel::setCompactSignalTracker(CompactSignalTracker tracker)
{
    notifyIf(assignIfChanged(m_compactSignalTracker, tracker), &VadozViewModel::compactSignalTrackerChanged);
}

void VadozViewModel::notifyIf(bool changed, void (VadozViewModel::*signal)())
{
    if (!changed)
        return;
    emit(this->*signal)();
    scheduleChanged();
}

void VadozViewModel::scheduleChanged() { m_changedNotice.schedule(); }

void VadozViewModel::publish()
{
    dropNoticesOfChangedPrompts();
    m_state = buildVadozDisplayState(*this);
    m_drawnPrompt =
        m_presentation.isFocused() && m_state->card.selected ? std::optional(m_state->card.drawn) : std::nullopt;
    emit changed();
}

// A refusal speaks of the ask it was raised on; over the next, different ask it would mislead.
void VadozViewModel::dropNoticesOfChangedPrompts()
{
    bool dropped = false;
    for (auto entry = m_refusalPrompts.begin(); entry != m_refusalPrompts.end();) {
        if (promptOf(entry->first) == entry->second) {
            ++entry;
            continue;
        }
        m_refusalNotices.erase(entry->first);
        entry = m_refusalPrompts.erase(entry);
        dropped = true;
    }
    if (dropped)
        emit refusalNoticesChanged();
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
    return agent && m_sentReceipts.count(*agent) != 0;
}

void VadozViewModel::sessionRuntimeWasRemoved(std::string sessionID)
{
    if (m_notificationController)
        m_notificationController->removeNotifications(sessionID);
    AgentRefSet interrupting;
    for (const AgentRef &agent : m_interruptingAgents) {
        if (agent.sessionID != sessionID)
            interrupting.insert(agent);
    }
    setInterruptingAgents(std::move(interrupting));
    AgentRefMap<std::string> errors;
    for (const auto &[agent, text] : m_interruptErrors) {
        if (agent.sessionID != sessionID)
            errors.emplace(agent, text);
    }
    setInterruptErrors(std::move(errors));
}

void VadozViewModel::markCardEngaged()
{
    if (const std::optional<VadozFocusContext> context = m_presentation.focusContext())
        setPresentation(VadozPresentation::focused({context->origin, true}));
}

TimePoint VadozViewModel::now() const { return m_clock->now(); }

} // namespace velquin
