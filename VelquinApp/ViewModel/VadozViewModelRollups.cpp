#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "Platform/Desktop/NotificationSettingsOpening.h"

namespace velquin {

SessionRuntime::Connection VadozViewModel::connection() const
{
    const std::vector<SessionRuntime *> &runtimes = m_registry->runtimes();
    bool anyConnecting = false;
    for (const SessionRuntime *runtime : runtimes) {
        if (runtime->connection() == SessionRuntime::Connection::connected)
            return SessionRuntime::Connection::connected;
        anyConnecting = anyConnecting || runtime->connection() == SessionRuntime::Connection::connecting;
    }
    if (anyConnecting || runtimes.empty())
        return SessionRuntime::Connection::connecting;
    return SessionRuntime::Connection::unavailable;
}

RollupStatus VadozViewModel::overallStatus() const
{
    std::vector<RollupStatus> statuses;
    for (const SessionRuntime *runtime : m_registry->runtimes())
        statuses.push_back(runtime->attention().overallStatus);
    return rollup(statuses);
}

std::int64_t VadozViewModel::agentCount() const
{
    std::int64_t count = 0;
    for (const SessionRuntime *runtime : m_registry->runtimes()) {
        for (const auto &[paneID, pane] : runtime->store().panes()) {
            if (pane.agent)
                ++count;
        }
    }
    return count;
}

CompactSignalSnapshot VadozViewModel::compactSignalSnapshot() const
{
    CompactSignalSnapshot snapshot;
    snapshot.status = overallStatus();
    for (const SessionRuntime *runtime : m_registry->runtimes()) {
        for (const auto &[paneID, pane] : runtime->store().panes()) {
            if (runtime->store().derivedStatus(paneID) == snapshot.status)
                ++snapshot.count;
        }
    }
    if (snapshot.count < 1)
        snapshot.count = agentCount();
    if (m_compactSignalTracker.status == snapshot.status)
        snapshot.enteredAt = m_compactSignalTracker.enteredAt;
    snapshot.triggerRevision = m_compactSignalTracker.triggerRevision;
    return snapshot;
}

std::optional<std::string> VadozViewModel::lastError() const
{
    const std::optional<AgentRef> agent = selected();
    if (agent) {
        if (const auto notice = m_answerDesk.refusalNotices().find(*agent);
            notice != m_answerDesk.refusalNotices().end())
            return notice->second;
    }
    if (const std::optional<PaneActivityState> activity = selectedActivityState()) {
        if (activity->promptError)
            return activity->promptError;
        if (activity->outputError)
            return activity->outputError;
    }
    if (const std::optional<PaneInteractionState> interaction = selectedInteractionState()) {
        if (interaction->error)
            return interaction->error;
    }
    if (const SessionRuntime *runtime = selectedRuntime())
        return runtime->error();
    if (const std::vector<std::string> tunnelMessages = m_registry->pendingTunnelMessages(); !tunnelMessages.empty())
        return tunnelMessages.front();
    for (const SessionRuntime *runtime : m_registry->runtimes()) {
        if (runtime->error())
            return runtime->error();
    }
    return m_registry->discoveryError();
}

void VadozViewModel::setLastError(std::optional<std::string> error)
{
    if (const std::optional<AgentRef> agent = selected()) {
        if (SessionRuntime *owner = runtime(agent->sessionID)) {
            owner->interactions().setError(std::move(error), agent->paneID);
            return;
        }
    }
    if (!m_registry->runtimes().empty())
        m_registry->runtimes().front()->setError(std::move(error));
}

std::string VadozViewModel::notificationAuthorizationSummary() const
{
    if (!m_notificationController)
        return "Unavailable";
    switch (m_notificationController->authorization()) {
    case AgentNotificationAuthorization::unknown: return "Checking system permission…";
    // A freedesktop notification service asks no permission: it answers, or nobody does.
    case AgentNotificationAuthorization::notDetermined: return "No notification service answered";
    case AgentNotificationAuthorization::denied: return "Disabled in the system's notification settings";
    case AgentNotificationAuthorization::authorized: return "Shown by your desktop's notification service";
    }
    return "Unavailable";
}

bool VadozViewModel::canOpenNotificationSettings() const
{
    return m_notificationSettingsOpener && m_notificationSettingsOpener->canOpenNotificationSettings();
}

void VadozViewModel::openNotificationSettings()
{
    if (m_notificationSettingsOpener)
        m_notificationSettingsOpener->openNotificationSettings();
}

std::optional<std::string> VadozViewModel::changedUnderYouText(const AgentRef &agent) const
{
    const auto found = m_answerDesk.changedUnderYou().find(agent);
    return found == m_answerDesk.changedUnderYou().end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace velquin
