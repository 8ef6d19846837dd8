/*
 * Builds the ordered rows of the attention list across all sessions, plus a snapshot that pairs
 * those rows with the selected one. The model keeps no finished list: every call walks the
 * registry's runtimes and reads their stores, attention snapshots and interaction coordinators
 * afresh. attentionItems() settles one status per displayable pane, fills a row from it, then
 * sorts so that rows ranked by a coordinator come first. displaySnapshot() picks its selected item
 * out of that same list, so the two agree on status and time. needsYouRefs() is a separate,
 * plainer order by age.
 */
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/PaneDisplayIdentity.h"
#include "HerdrClient/State/StateStore.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace velquin {
namespace {

// Carries a row together with its sort keys. The rank is the pane's position in its own session's
// attentionOrder(), and is empty when that order doesn't list the pane.
struct RankedRow {
    InteractionAttentionDisplayModel item;
    std::optional<std::size_t> rank;
    // item.id() once, rather than built at every comparison of the sort.
    std::string id;
};

// Ranks are counted per session, so two sessions can both hold rank 0 and the id has to settle it.
// Ranks A:0, B:0, A:1 and an unranked row come out as the two zeros by id, then A:1, then the
// unranked row. Equal rows must compare false both ways, as the sort requires a strict weak order.
bool rowPrecedes(const RankedRow &lhs, const RankedRow &rhs)
{
    if (lhs.rank && rhs.rank)
        return *lhs.rank != *rhs.rank ? *lhs.rank < *rhs.rank : lhs.id < rhs.id;
    // Just one side has a rank here, so lhs goes first exactly when the rank is its own.
    if (lhs.rank || rhs.rank)
        return lhs.rank.has_value();
    const int lhsPrecedence = precedence(lhs.item.status);
    const int rhsPrecedence = precedence(rhs.item.status);
    // A larger precedence sorts earlier, hence the reversed comparison.
    if (lhsPrecedence != rhsPrecedence)
        return lhsPrecedence > rhsPrecedence;
    return lhs.id < rhs.id;
}

// A pane with no entry gives an empty optional, so the row simply has no start time.
std::optional<TimePoint> dateOf(const StateStore::DateMap &dates, const std::string &paneID)
{
    const auto found = dates.find(paneID);
    return found == dates.end() ? std::nullopt : std::optional<TimePoint>(found->second);
}

} // namespace

std::vector<AgentRef> VadozViewModel::needsYouRefs() const
{
    std::vector<std::pair<TimePoint, AgentRef>> pairs;
    for (const SessionRuntime *runtime : m_registry->runtimes()) {
        for (const AttentionItem &item : runtime->attention().needsYou())
            pairs.emplace_back(item.since(), AgentRef{runtime->sessionID(), item.rootPaneID()});
    }
    // Longest waiting first. Equal times fall back to the id, which keeps the result independent
    // of the order of the runtimes.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &lhs, const auto &rhs) {
        if (lhs.first != rhs.first)
            return lhs.first < rhs.first;
        return lhs.second.id() < rhs.second.id();
    });
    std::vector<AgentRef> refs;
    refs.reserve(pairs.size());
    for (auto &[since, ref] : pairs)
        refs.push_back(std::move(ref));
    return refs;
}

std::vector<InteractionAttentionDisplayModel> VadozViewModel::attentionItems(TimePoint now) const
{
    const std::optional<AgentRef> selectedAgent = selected();
    const std::vector<SessionRuntime *> &runtimes = m_registry->runtimes();
    // With a single runtime the session label stays empty on every row. The count is of runtimes,
    // so a second session adds labels even while it has no displayable pane.
    const bool labelsSessions = runtimes.size() >= 2;

    std::vector<RankedRow> rows;
    for (const SessionRuntime *runtime : runtimes) {
        const std::string sessionID = runtime->sessionID();
        const SessionDescriptor &descriptor = runtime->descriptor();
        const StateStore &store = runtime->store();
        const InteractionCoordinator &interactions = runtime->interactions();
        const AttentionSnapshot &attention = runtime->attention();
        const std::set<std::string> blocked = attention.blockedPaneIDs();

        std::map<std::string, std::size_t> ranks;
        const std::vector<std::string> order = interactions.attentionOrder();
        // emplace() keeps the first position of a repeated pane: p1, p2, p1 gives p1 rank 0 and p2
        // rank 1.
        for (std::size_t index = 0; index < order.size(); ++index)
            ranks.emplace(order[index], index);

        for (const PaneInfo &pane : runtime->displayablePanes()) {
            std::optional<std::string> workspaceLabel;
            if (const auto workspace = store.workspaces().find(pane.workspaceID); workspace != store.workspaces().end())
                workspaceLabel = workspace->second.label;
            std::optional<std::string> tabLabel;
            std::optional<std::int64_t> tabNumber;
            if (const auto tab = store.tabs().find(pane.tabID); tab != store.tabs().end()) {
                tabLabel = tab->second.label;
                tabNumber = tab->second.number;
            }

            // The order of the tests is the rule: blocked beats active workers, and active workers
            // beat the store's derived status. A pane that derives as idle but has one active
            // worker is therefore shown as working.
            RollupStatus status;
            std::optional<TimePoint> activeSince;
            if (blocked.contains(pane.paneID)) {
                status = RollupStatus::blocked;
            } else if (const auto workers = attention.activeWorkers.find(pane.paneID);
                       workers != attention.activeWorkers.end() && !workers->second.empty()) {
                // waitingWorkers() without building the blocked set again for every pane.
                status = RollupStatus::working;
            } else {
                status = store.derivedStatus(pane.paneID);
            }
            // The date is looked up under the pane's own ID, matching the status chosen above. It
            // stays empty for other statuses, and also when the store has no date for this pane,
            // which can happen if only its workers made it count as working.
            if (status == RollupStatus::blocked)
                activeSince = dateOf(store.blockedSince(), pane.paneID);
            else if (status == RollupStatus::working)
                activeSince = dateOf(store.workingSince(), pane.paneID);

            // The selection test compares session and pane together, so an equal pane ID in
            // another session isn't marked.
            InteractionAttentionDisplayModel::Input input{
                .paneID = pane.paneID,
                .sessionID = sessionID,
                .sessionLabel = labelsSessions ? std::optional<std::string>(descriptor.label()) : std::nullopt,
                .isRemote = descriptor.isRemote(),
                .taskTitle = PaneDisplayIdentity::taskTitle(pane, workspaceLabel),
                .agentName = pane.displayAgent ? *pane.displayAgent : pane.agent.value_or("agent"),
                .modelName = PaneDisplayIdentity::modelBadge(pane),
                .workspaceLabel =
                    PaneDisplayIdentity::projectTitle(pane, workspaceLabel, !descriptor.isRemote(), m_gitRootCache),
                .tabTitle = PaneDisplayIdentity::tabTitle(tabLabel, tabNumber),
                .status = status,
                .state = interactions.state(pane.paneID),
                .completionSummary = interactions.completionSummary(pane.paneID),
                .activeSince = activeSince,
                .now = now,
                .isSelected =
                    selectedAgent && selectedAgent->sessionID == sessionID && selectedAgent->paneID == pane.paneID,
            };
            std::optional<std::size_t> rank;
            if (const auto found = ranks.find(pane.paneID); found != ranks.end())
                rank = found->second;
            InteractionAttentionDisplayModel item(input);
            // Must be read before the item is moved into the row on the next line.
            std::string id = item.id();
            rows.push_back(RankedRow{std::move(item), rank, std::move(id)});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), rowPrecedes);
    std::vector<InteractionAttentionDisplayModel> items;
    items.reserve(rows.size());
    for (RankedRow &row : rows)
        items.push_back(std::move(row.item));
    return items;
}

VadozDisplaySnapshot VadozViewModel::displaySnapshot(TimePoint now) const
{
    VadozDisplaySnapshot snapshot;
    snapshot.items = attentionItems(now);
    if (const std::optional<AgentRef> agent = selected()) {
        // If the selected pane has no row, for example because it isn't displayable, selectedItem
        // is left as it was constructed.
        const auto found = std::find_if(snapshot.items.begin(), snapshot.items.end(),
                                        [&](const auto &item) { return item.ref == *agent; });
        if (found != snapshot.items.end())
            snapshot.selectedItem = *found;
    }
    return snapshot;
}

} // namespace velquin
