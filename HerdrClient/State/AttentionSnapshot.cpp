/*
 * Derives per-root views of a session from the snapshot's items and active workers. The views
 * build on each other: needsYou picks one alerted item per root, inGrace leaves out the roots
 * picked there, and waitingWorkers gives nothing for a root that blockedPaneIDs reports. state
 * turns them into one text, where the first condition that holds wins.
 */
#include "HerdrClient/State/AttentionSnapshot.h"

#include <algorithm>

namespace velquin {

namespace {

void sortBySinceThenID(std::vector<AttentionItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const AttentionItem &left, const AttentionItem &right) {
        if (left.since() != right.since())
            return left.since() < right.since();
        return left.id() < right.id();
    });
}

} // namespace

std::set<std::string> AttentionSnapshot::blockedPaneIDs() const
{
    std::set<std::string> roots;
    for (const AttentionItem &item : items)
        roots.insert(item.rootPaneID());
    return roots;
}

std::vector<std::string> AttentionSnapshot::waitingWorkers(const std::string &rootPaneID) const
{
    if (blockedPaneIDs().contains(rootPaneID))
        return {};
    const auto workers = activeWorkers.find(rootPaneID);
    return workers == activeWorkers.end() ? std::vector<std::string>{} : workers->second;
}

std::vector<AttentionItem> AttentionSnapshot::needsYou() const
{
    std::vector<AttentionItem> kept;
    std::map<std::string, std::size_t> keptIndexOfRoot;
    for (const AttentionItem &item : items) {
        if (item.phase() != AttentionItem::Phase::alerted)
            continue;
        // The map keeps each root's index in `kept`, so an earlier item replaces the held one in
        // place: times 50 and then 20 for one root leave only the item at 20.
        const auto [entry, isFirst] = keptIndexOfRoot.try_emplace(item.rootPaneID(), kept.size());
        if (isFirst)
            kept.push_back(item);
        else if (item.since() < kept[entry->second].since()) // an equal time keeps the earlier item
            kept[entry->second] = item;
    }
    // Until here the order is that in which roots were first met, not that of time.
    sortBySinceThenID(kept);
    return kept;
}

std::vector<AttentionItem> AttentionSnapshot::inGrace() const
{
    std::set<std::string> rootsThatNeedYou;
    for (const AttentionItem &item : needsYou())
        rootsThatNeedYou.insert(item.rootPaneID());
    std::vector<AttentionItem> waiting;
    for (const AttentionItem &item : items) {
        // An alerted item already speaks for its root, so that root's grace items are dropped.
        if (item.phase() == AttentionItem::Phase::grace && !rootsThatNeedYou.contains(item.rootPaneID()))
            waiting.push_back(item);
    }
    sortBySinceThenID(waiting);
    return waiting;
}

std::string AttentionSnapshot::state(const std::string &rootPaneID, const std::vector<PaneInfo> &panes) const
{
    const bool asking = std::any_of(items.begin(), items.end(), [&](const AttentionItem &item) {
        return item.rootPaneID() == rootPaneID && item.phase() == AttentionItem::Phase::alerted;
    });
    if (asking)
        return "asking";
    // Alerted items have returned above, so an item found here is still in grace.
    if (blockedPaneIDs().contains(rootPaneID))
        return "blocked-in-grace";
    // The root has no item at this point, so this counts all its active workers.
    const std::size_t waiting = waitingWorkers(rootPaneID).size();
    if (waiting == 1)
        return "waiting on 1 worker";
    if (waiting > 1)
        return "waiting on " + std::to_string(waiting) + " workers";
    const auto pane = std::find_if(panes.begin(), panes.end(),
                                   [&](const PaneInfo &candidate) { return candidate.paneID == rootPaneID; });
    if (pane == panes.end())
        return "unknown";
    switch (pane->agentStatus) {
    // The pane's own status counts only for a root without items or active workers; a blocked
    // status without an item gives "unknown".
    case AgentStatus::idle: return "finished";
    case AgentStatus::working: return "working";
    case AgentStatus::blocked:
    case AgentStatus::done:
    case AgentStatus::unknown: return "unknown";
    }
    return "unknown";
}

} // namespace velquin
