#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Alerts/SoundEngine.h"

#include <algorithm>

namespace velquin {

Task<> VadozViewModel::sessionRuntimeDidObserve(SessionRuntime *runtime, SessionRuntimeTransitions transitions)
{
    const QPointer<VadozViewModel> self(this);
    const QPointer<SessionRuntime> observed(runtime);
    const std::string sessionID = runtime->sessionID();

    setCompactSignalTracker(m_compactSignalTracker.advanced(
        overallStatus(), now(), !transitions.newlyBlockedPaneIDs.empty(), !transitions.newlyFinishedPaneIDs.empty()));

    for (const auto *paneIDs : {&transitions.newlyBlockedPaneIDs, &transitions.newlyFinishedPaneIDs}) {
        for (const std::string &paneID : *paneIDs) {
            const AgentRef agent{sessionID, paneID};
            if (m_answerDesk.interruptErrors().contains(agent))
                setInterruptError(agent, std::nullopt);
        }
    }

    const std::vector<AttentionItem> alerts = runtime->takeNewAlerts();
    for (const AttentionItem &alert : alerts) {
        playChime();
        const AgentRef agent{sessionID, alert.rootPaneID()};
        if (m_answerDesk.sentReceipts().contains(agent) && m_answerDesk.alertReplacesReceipt(agent, alert))
            setSentReceipt(agent, std::nullopt);
    }

    if (m_notificationController) {
        std::unordered_set<AgentRef> active;
        for (const std::string &paneID : runtime->attention().blockedPaneIDs())
            active.insert(AgentRef{sessionID, paneID});
        // An ask can be named before its prompt is drawn (pi names its question first), so a
        // banner may have gone out while the row still said it was reading.
        std::erase_if(m_bannersBeforeRead,
                      [&](const AgentRef &agent) { return agent.sessionID == sessionID && !active.contains(agent); });
        const bool awaitsRead = std::ranges::any_of(
            m_bannersBeforeRead, [&](const AgentRef &agent) { return agent.sessionID == sessionID; });
        // The display models of every session are only worth building for a banner to post: this
        // runs after every poll and event of every session.
        if (!alerts.empty() || awaitsRead) {
            AgentRefMap<InteractionAttentionDisplayModel> itemsByAgent;
            for (InteractionAttentionDisplayModel &item : attentionItems(now()))
                itemsByAgent.emplace(item.ref, std::move(item));
            const auto isRead = [](const InteractionAttentionDisplayModel &item) {
                return item.summary != InteractionAttentionDisplayModel::readingSummary;
            };
            for (const AttentionItem &alert : alerts) {
                const AgentRef agent{sessionID, alert.rootPaneID()};
                const auto item = itemsByAgent.find(agent);
                if (item == itemsByAgent.end())
                    continue;
                m_notificationController->post(item->second, AgentNotificationKind::blocked);
                if (isRead(item->second))
                    m_bannersBeforeRead.erase(agent);
                else
                    m_bannersBeforeRead.insert(agent);
            }
            // Replaces the banner that went out too early.
            std::erase_if(m_bannersBeforeRead, [&](const AgentRef &agent) {
                if (agent.sessionID != sessionID)
                    return false;
                const auto item = itemsByAgent.find(agent);
                if (item == itemsByAgent.end() || !isRead(item->second))
                    return false;
                m_notificationController->post(item->second, AgentNotificationKind::blocked);
                return true;
            });
        }
        m_notificationController->reconcileBlocked(sessionID, active);
    }

    if (m_presentation.isCompact() && !alerts.empty()) {
        Task<bool> selecting = select(AgentRef{sessionID, alerts.front().rootPaneID()});
        const bool current = co_await selecting;
        if (!self)
            co_return;
        // A newer selection that began meanwhile decides what the vadoz shows.
        if (current)
            setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
        m_registry->refreshEventSubscriptionPolicies();
    }

    if (observed)
        synchronizePresentationAfterInteractionReconcile(observed, transitions.selectedBefore);
    handleSelectedPaneResolutionIfNeeded();
    rememberFocusedIdentity();
    m_registry->refreshEventSubscriptionPolicies();
}

void VadozViewModel::playChime()
{
    if (m_soundEngine)
        m_soundEngine->play(chimeVolume);
}

void VadozViewModel::synchronizePresentationAfterInteractionReconcile(SessionRuntime *runtime,
                                                                      std::optional<std::string> selectedBefore)
{
    if (!selectedBefore || selected())
        return;
    const std::optional<VadozFocusContext> context = m_presentation.focusContext();
    if (!context)
        return;
    const bool gone = !runtime->store().panes().contains(*selectedBefore);
    if (gone) {
        const AgentRef agent{runtime->sessionID(), *selectedBefore};
        if (m_answerDesk.sentReceipts().contains(agent))
            leaveAnsweredCard(context->origin);
        else
            showGoneCard(agent);
        return;
    }
    const bool keepsExpanded = context->origin == VadozExpansionOrigin::manual || context->hasUserEngaged;
    setPresentation(keepsExpanded ? VadozPresentation::overview() : VadozPresentation::compact());
}

void VadozViewModel::handleSelectedPaneResolutionIfNeeded()
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    SessionRuntime *owner = runtime(agent->sessionID);
    if (!owner)
        return;
    // A pane that is no agent any more has no row, so its card could only spin on "Loading agent…"
    // for as long as a receipt keeps it.
    const std::vector<std::reference_wrapper<const PaneInfo>> panes = owner->displayablePanes();
    const bool hasRow =
        std::any_of(panes.begin(), panes.end(), [&](const PaneInfo &pane) { return pane.paneID == agent->paneID; });
    if (!hasRow) {
        const std::optional<VadozFocusContext> context = m_presentation.focusContext();
        if (!context)
            return;
        owner->interactions().clearSelection();
        owner->activity().clearSelection();
        if (m_answerDesk.sentReceipts().contains(*agent))
            leaveAnsweredCard(context->origin);
        else if (context->origin == VadozExpansionOrigin::automatic)
            setPresentation(context->hasUserEngaged ? VadozPresentation::overview() : VadozPresentation::compact());
        else
            showGoneCard(*agent);
        return;
    }
    if (owner->store().derivedStatus(agent->paneID) == RollupStatus::blocked)
        return;
    // An ask still on the pane is not answered, whatever herdr says of the pane yet: pi names its
    // question before it reports the pane blocked.
    if (owner->attention().blockedPaneIDs().contains(agent->paneID))
        return;
    if (m_answerDesk.sentReceipts().contains(*agent) || selectedEscalation())
        return;
    const std::optional<VadozFocusContext> context = m_presentation.focusContext();
    if (!context || context->origin != VadozExpansionOrigin::automatic)
        return;
    owner->interactions().clearSelection();
    owner->activity().clearSelection();
    setPresentation(context->hasUserEngaged ? VadozPresentation::overview() : VadozPresentation::compact());
}

// The person answered this card and its pane went with the ask (a scratch pane closes once answered):
// nothing on it is left to wait for, and the panel must not cover what the person looks at next.
void VadozViewModel::leaveAnsweredCard(VadozExpansionOrigin origin)
{
    if (origin == VadozExpansionOrigin::automatic) {
        collapse();
        return;
    }
    const std::vector<AgentRef> waiting = needsYouRefs();
    m_selection.showOverview();
    if (waiting.size() == 1)
        selectPane(waiting.front());
}

void VadozViewModel::showGoneCard(const AgentRef &agent)
{
    const auto title = m_lastFocusedTitles.find(agent);
    const auto subtitle = m_lastFocusedSubtitles.find(agent);
    setGoneCard(GoneCard{title != m_lastFocusedTitles.end() ? title->second : agent.paneID,
                         subtitle != m_lastFocusedSubtitles.end() ? subtitle->second : agent.paneID});
}

void VadozViewModel::rememberFocusedIdentity()
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return;
    // The open card's row is in the published state; the whole list is built only without it.
    std::optional<InteractionAttentionDisplayModel> item = m_state->snapshot.selectedItem;
    if (!item || item->ref != *agent) {
        const std::vector<InteractionAttentionDisplayModel> items = attentionItems(now());
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto &row) { return row.ref == *agent; });
        if (found == items.end())
            return;
        item = *found;
    }
    // Only the focused agent's card can turn into a gone card, so only its words are kept.
    m_lastFocusedTitles = {{*agent, item->title()}};
    m_lastFocusedSubtitles = {{*agent, cardSubtitle(*item)}};
}

} // namespace velquin
