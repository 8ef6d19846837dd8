#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/State/AgentTree.h"
#include "HerdrClient/State/AttentionItem.h"
#include "HerdrClient/State/EscalatedQuestion.h"
#include "HerdrClient/State/RollupStatus.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velquin {

// The attention verdict for one herdr session: what needs the user, how the agents group under
// their orchestrators, and a few counts. A plain value; the default one is what a session shows
// before its first evaluation. The views are computed from the fields on every call.
struct AttentionSnapshot {
    // The tree the snapshot was evaluated against.
    AgentTree tree;
    // Everything that needs the user, grace and alerted, ascending by id.
    std::vector<AttentionItem> items;
    // The alerted items never alerted before this evaluation, in the order of `items`.
    std::vector<AttentionItem> newlyAlerted;
    // Per root: how many of its workers are blocked or carry an explicit ask. No entry for none.
    std::map<std::string, std::int64_t> hiddenChildAskCount;
    // Escalations not shown because their owner pane is gone or their notification unconfirmed.
    std::int64_t staleEscalationCount = 0;
    // Those escalations, in journal order.
    std::vector<EscalatedQuestion> staleEscalations;
    // Per root: its working or blocked workers, ascending. No entry for none.
    std::map<std::string, std::vector<std::string>> activeWorkers;
    RollupStatus overallStatus = RollupStatus::unknown;

    // The root of every item, whatever its phase or reason: the roots that have something waiting.
    std::set<std::string> blockedPaneIDs() const;
    // The root's active workers, or nothing when the root has an item of its own.
    std::vector<std::string> waitingWorkers(const std::string &rootPaneID) const;
    // At most one alerted item per root (its earliest), ordered by time, then id.
    std::vector<AttentionItem> needsYou() const;
    // The grace items of roots with nothing in needsYou(), ordered by time, then id.
    std::vector<AttentionItem> inGrace() const;
    // "asking", "blocked-in-grace", "waiting on <n> worker(s)", "finished", "working" or "unknown".
    std::string state(const std::string &rootPaneID, const std::vector<PaneInfo> &panes) const;

    friend bool operator==(const AttentionSnapshot &, const AttentionSnapshot &) = default;
};

} // namespace velquin
