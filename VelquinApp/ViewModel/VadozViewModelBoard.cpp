#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

AttentionBoard VadozViewModel::attentionBoard(TimePoint now) const { return attentionBoard(now, attentionItems(now)); }

AttentionBoard VadozViewModel::attentionBoard(TimePoint now,
                                              const std::vector<InteractionAttentionDisplayModel> &items) const
{
    std::vector<SessionView> sessions;
    sessions.reserve(registry().runtimes().size());
    for (const SessionRuntime *runtime : registry().runtimes())
        sessions.push_back(SessionView::of(*runtime));
    const AgentRefSet &expanded = expandedRoots();
    return AttentionBoard::build(
        items, sessions, [&expanded](const AgentRef &agent) { return expanded.contains(agent); }, now);
}

void VadozViewModel::toggleRootExpansion(const AgentRef &agent)
{
    AgentRefSet roots = expandedRoots();
    if (!roots.erase(agent))
        roots.insert(agent);
    // Either way the set changed, so its readers hear of it.
    setExpandedRoots(std::move(roots));
}

} // namespace velquin
