#include "VelquinApp/ViewModel/PaneSelection.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

#include <QPointer>

#include <algorithm>

namespace velquin {

PaneSelection::PaneSelection(Context &context, QObject *parent) : QObject(parent), m_context(context) {}

void PaneSelection::showOverview()
{
    m_context.setSentReceipts({});
    m_context.setChangedUnderYou({});
    clearAllSelections();
    m_context.setGoneCard(std::nullopt);
    m_context.setPresentation(VadozPresentation::overview());
}

void PaneSelection::selectPane(AgentRef agent)
{
    const std::optional<VadozFocusContext> focus = m_context.presentation().focusContext();
    if (focus && m_context.selected() == agent) {
        if (focus->origin == VadozExpansionOrigin::manual || focus->hasUserEngaged) {
            showOverview();
            return;
        }
        // The alert opened this card by itself between the frame the person acted on and the
        // select (a pi ask opens it in the turn that lists it, nothing to read yet): the select
        // was made to open this card, so it stays, now the person's.
        m_context.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
        m_context.registry().refreshEventSubscriptionPolicies();
        return;
    }
    detach(selectAndFocus(std::move(agent)), "Selecting an agent");
}

void PaneSelection::selectAdjacentPane(int delta)
{
    const std::vector<InteractionAttentionDisplayModel> items = m_context.attentionItems(m_context.now());
    if (items.empty())
        return;
    const auto count = static_cast<std::int64_t>(items.size());
    std::int64_t current = delta < 1 ? 0 : -1;
    if (const std::optional<AgentRef> agent = m_context.selected()) {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.ref == *agent; });
        if (found != items.end())
            current = found - items.begin();
    }
    const std::int64_t target = (((current + delta) % count) + count) % count;
    detach(selectAndFocus(items[static_cast<std::size_t>(target)].ref), "Selecting the adjacent agent");
}

void PaneSelection::navigateStep(int delta, DrawnPrompt drawn)
{
    const std::optional<PaneInteractionState> state = m_context.selectedInteractionState();
    if (!state || !state->interaction)
        return;
    if (!state->interaction->capabilities.contains(InteractionCapability::navigateSteps))
        return;
    m_context.respondToSelectedInteraction(delta < 0 ? InteractionResponseIntent::navigatePrevious()
                                                     : InteractionResponseIntent::navigateNext(),
                                           std::move(drawn));
}

void PaneSelection::clearAllSelections()
{
    // Supersedes any selection still in flight: it undoes itself when it completes.
    ++m_selectionGeneration;
    m_selectionTarget.reset();
    SessionRegistry &registry = m_context.registry();
    for (SessionRuntime *runtime : registry.runtimes()) {
        runtime->interactions().clearSelection();
        runtime->activity().clearSelection();
    }
    registry.refreshEventSubscriptionPolicies();
}

Task<bool> PaneSelection::select(AgentRef agent)
{
    const QPointer<PaneSelection> self(this);
    const std::uint64_t generation = ++m_selectionGeneration;
    m_selectionTarget = agent;
    for (SessionRuntime *runtime : m_context.registry().runtimes()) {
        if (runtime->sessionID() != agent.sessionID) {
            runtime->interactions().clearSelection();
            runtime->activity().clearSelection();
        }
    }
    if (SessionRuntime *owner = m_context.runtime(agent.sessionID)) {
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
            m_context.registry().refreshEventSubscriptionPolicies();
            co_return false;
        }
    }
    m_context.registry().refreshEventSubscriptionPolicies();
    co_return true;
}

Task<> PaneSelection::selectAndFocus(AgentRef agent)
{
    const QPointer<PaneSelection> self(this);
    Task<bool> selecting = select(std::move(agent));
    const bool current = co_await selecting;
    if (!self || !current)
        co_return;
    m_context.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    m_context.registry().refreshEventSubscriptionPolicies();
}

} // namespace velquin
