#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"

#include <algorithm>

namespace velquin {

void VadozViewModel::overviewSteps()
{
    setSentReceipts({});
    setChangedUnderYou({});
    clearAllSelections();
    setGoneCard(std::nullopt);
    setPresentation(VadozPresentation::overview());
}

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
    overviewSteps();
}

void VadozViewModel::collapse()
{
    setSentReceipts({});
    setPresentation(VadozPresentation::compact());
    m_registry->refreshEventSubscriptionPolicies();
}

void VadozViewModel::showOverview() { overviewSteps(); }

void VadozViewModel::selectPane(AgentRef agent)
{
    if (selected() == agent && m_presentation.isFocused()) {
        overviewSteps();
        return;
    }
    detach(selectAndFocus(std::move(agent)), "Selecting an agent");
}

void VadozViewModel::selectAdjacentPane(int delta)
{
    const std::vector<InteractionAttentionDisplayModel> items = attentionItems(now());
    if (items.empty())
        return;
    const auto count = static_cast<std::int64_t>(items.size());
    std::int64_t current = delta < 1 ? 0 : -1;
    if (const std::optional<AgentRef> agent = selected()) {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.ref == *agent; });
        if (found != items.end())
            current = found - items.begin();
    }
    const std::int64_t target = (((current + delta) % count) + count) % count;
    detach(selectAndFocus(items[static_cast<std::size_t>(target)].ref), "Selecting the adjacent agent");
}

void VadozViewModel::navigateStep(int delta, DrawnPrompt drawn)
{
    const std::optional<PaneInteractionState> state = selectedInteractionState();
    if (!state || !state->interaction)
        return;
    if (!state->interaction->capabilities.contains(InteractionCapability::navigateSteps))
        return;
    respondToSelectedInteraction(delta < 0 ? InteractionResponseIntent::navigatePrevious()
                                           : InteractionResponseIntent::navigateNext(),
                                 std::move(drawn));
}

void VadozViewModel::clearAllSelections()
{
    // Supersedes any selection still in flight: it undoes itself when it completes.
    ++m_selectionGeneration;
    m_selectionTarget.reset();
    for (SessionRuntime *runtime : m_registry->runtimes()) {
        runtime->interactions().clearSelection();
        runtime->activity().clearSelection();
    }
    m_registry->refreshEventSubscriptionPolicies();
}

Task<bool> VadozViewModel::select(AgentRef agent)
{
    const QPointer<VadozViewModel> self(this);
    const std::uint64_t generation = ++m_selectionGeneration;
    m_selectionTarget = agent;
    for (SessionRuntime *runtime : m_registry->runtimes()) {
        if (runtime->sessionID() != agent.sessionID) {
            runtime->interactions().clearSelection();
            runtime->activity().clearSelection();
        }
    }
    if (SessionRuntime *owner = runtime(agent.sessionID)) {
        const QPointer<SessionRuntime> target(owner);
        Task<> selecting = owner->select(agent.paneID);
        co_await selecting;
        if (!self)
            co_return false;
        if (generation != m_selectionGeneration) {
            // A newer selection began while this one awaited its runtime; it decides, so this
            // one takes its own pane back unless the newer one lives in the same runtime.
            const bool sameRuntime = m_selectionTarget && m_selectionTarget->sessionID == agent.sessionID;
            if (target && !sameRuntime) {
                target->interactions().clearSelection();
                target->activity().clearSelection();
            }
            m_registry->refreshEventSubscriptionPolicies();
            co_return false;
        }
    }
    m_registry->refreshEventSubscriptionPolicies();
    co_return true;
}

Task<> VadozViewModel::selectAndFocus(AgentRef agent)
{
    const QPointer<VadozViewModel> self(this);
    Task<bool> selecting = select(std::move(agent));
    const bool current = co_await selecting;
    if (!self || !current)
        co_return;
    setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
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
