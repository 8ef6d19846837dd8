/*
 * Turns the attention rows into a grouped board and supplies the texts shown around a card. The
 * board combines three inputs: the rows, a view of each session, and the model's set of expanded
 * roots. toggleRootExpansion() changes that set through its setter, and the next board built reads
 * it. The text lookups go from an agent to its runtime and fall back when the session or pane is
 * gone.
 */
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/ViewModel/CardContext.h"

#include <QDir>

namespace velquin {

AttentionBoard VadozViewModel::attentionBoard(TimePoint now) const { return attentionBoard(now, attentionItems(now)); }

// Lets a caller that already has the rows reuse them; both should come from the same time, as in
// the overload above.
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
    // erase() returns how many entries it removed, so 0 means the root was collapsed and now gets
    // added.
    if (!roots.erase(agent))
        roots.insert(agent);
    // Either way the set changed, so its readers hear of it.
    setExpandedRoots(std::move(roots));
}

// Card context

std::string VadozViewModel::cardSubtitle(const InteractionAttentionDisplayModel &row) const
{
    const SessionRuntime *owner = runtime(row.sessionID());
    // A row can outlast its session, so the subtitle is then made from the row alone.
    if (owner == nullptr)
        return CardContext::cardSubtitle(row, nullptr);
    const SessionView view = SessionView::of(*owner);
    return CardContext::cardSubtitle(row, &view);
}

std::optional<std::string> VadozViewModel::cwd(const AgentRef &agent) const
{
    const SessionRuntime *owner = runtime(agent.sessionID);
    if (owner == nullptr)
        return std::nullopt;
    const auto found = owner->store().panes().find(agent.paneID);
    if (found == owner->store().panes().end())
        return std::nullopt;
    return CardContext::displayCwd(found->second, QDir::homePath().toStdString());
}

std::string VadozViewModel::selectedProjectTitle() const
{
    const std::optional<AgentRef> agent = selected();
    if (!agent)
        return "agent";
    // Builds and sorts the whole list to find one title. A selected pane without a row falls back
    // to its pane ID.
    for (const InteractionAttentionDisplayModel &row : attentionItems(now())) {
        if (row.ref == *agent)
            return row.projectName;
    }
    return agent->paneID;
}

} // namespace velquin
