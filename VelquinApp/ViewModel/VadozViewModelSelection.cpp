#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/State/StateStore.h"

namespace velquin {

void VadozViewModel::toggle()
{
    if (m_presentation.isExpanded()) {
        collapse();
        return;
    }
    const std::vector<AgentRef> waiting = needsYouRefs();
    if (waiting.size() == 1) {
        setGoneCard(std::nullopt);
        selectPane(waiting.front());
        return;
    }
    m_selection.showOverview();
}

void VadozViewModel::collapse()
{
    setSentReceipts({});
    setChangedUnderYou({});
    setPresentation(VadozPresentation::compact());
    m_registry->refreshEventSubscriptionPolicies();
}

std::optional<AgentRef> VadozViewModel::selected() const
{
    for (const SessionRuntime *runtime : m_registry->runtimes()) {
        if (const std::optional<std::string> &paneID = runtime->interactions().selectedPaneID())
            return AgentRef{runtime->sessionID(), *paneID};
    }
    return std::nullopt;
}

SessionRuntime *VadozViewModel::runtime(const std::string &sessionID) const
{
    for (SessionRuntime *runtime : m_registry->runtimes()) {
        if (runtime->sessionID() == sessionID)
            return runtime;
    }
    return nullptr;
}

SessionRuntime *VadozViewModel::selectedRuntime() const
{
    const std::optional<AgentRef> agent = selected();
    return agent ? runtime(agent->sessionID) : nullptr;
}

std::optional<RollupStatus> VadozViewModel::selectedStatus() const
{
    const std::optional<AgentRef> agent = selected();
    const SessionRuntime *owner = agent ? runtime(agent->sessionID) : nullptr;
    if (!owner)
        return std::nullopt;
    return owner->store().derivedStatus(agent->paneID);
}

std::optional<PaneInteractionState> VadozViewModel::selectedInteractionState() const
{
    const SessionRuntime *owner = selectedRuntime();
    return owner ? owner->interactions().selectedState() : std::nullopt;
}

std::optional<PaneActivityState> VadozViewModel::selectedActivityState() const
{
    const SessionRuntime *owner = selectedRuntime();
    return owner ? owner->activity().selectedState() : std::nullopt;
}

FocusedPaneSurfaceKind VadozViewModel::selectedFocusedSurfaceKind() const
{
    const std::optional<RollupStatus> status = selectedStatus();
    return status ? focusedPaneSurfaceKind(*status) : FocusedPaneSurfaceKind::unknown;
}

std::optional<std::string> VadozViewModel::selectedFocusedSizingIdentity() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return std::nullopt;
    std::string suffix = "unknown";
    switch (selectedStatus().value_or(RollupStatus::unknown)) {
    case RollupStatus::working: suffix = "working"; break;
    case RollupStatus::done: suffix = "done"; break;
    case RollupStatus::idle: suffix = "idle"; break;
    case RollupStatus::unknown: break;
    case RollupStatus::blocked: {
        const std::optional<PaneInteractionState> state = selectedInteractionState();
        suffix = "blocked:" +
                 (state && state->interaction ? state->interaction->fingerprint().rawValue : std::string("none"));
        break;
    }
    }
    return agent->id() + ":" + suffix;
}

} // namespace velquin
