#include "HerdrClient/State/AttentionPolicy.h"

#include "HerdrClient/State/EpochSeconds.h"
#include "HerdrClient/State/NeedsHumanSignal.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velquin {

namespace {

using Phase = AttentionItem::Phase;

bool isBlocked(const PaneInfo *pane) { return pane != nullptr && pane->agentStatus == AgentStatus::blocked; }

RollupStatus rollupStatusOf(AgentStatus status)
{
    return rollupStatusFromRawValue(rawValue(status)).value_or(RollupStatus::unknown);
}

bool isOwnedByItsPane(const AttentionItem &item)
{
    // Escalation ids name the harness's question, which outlives any pane id.
    return !std::holds_alternative<AttentionItem::Escalation>(item.reason());
}

} // namespace

AttentionPolicy::AttentionPolicy(std::filesystem::path homeDirectory)
    : m_asksDirectory(NeedsHumanSignal::asksDirectory(homeDirectory))
{
}

AttentionPolicy AttentionPolicy::readingAsksFrom(std::filesystem::path asksDirectory)
{
    AttentionPolicy policy{std::filesystem::path()};
    policy.m_asksDirectory = std::move(asksDirectory);
    return policy;
}

AttentionSnapshot AttentionPolicy::evaluate(const std::vector<PaneInfo> &panes, const AgentTree &tree,
                                            const PiHarnessJournal &journal, const Clock &clock, double grace,
                                            bool loadAskDetails)
{
    return evaluate(panes, tree, journal, clock.now(), grace, loadAskDetails);
}

AttentionSnapshot AttentionPolicy::evaluate(const std::vector<PaneInfo> &panes, const AgentTree &tree,
                                            const PiHarnessJournal &journal, TimePoint now, double grace,
                                            bool loadAskDetails)
{
    AttentionSnapshot result;
    result.tree = tree;
    std::vector<AttentionItem> &items = result.items;

    // For a repeated id the later entry wins.
    std::unordered_map<std::string_view, const PaneInfo *> paneByID;
    paneByID.reserve(panes.size());
    for (const PaneInfo &pane : panes)
        paneByID.insert_or_assign(pane.paneID, &pane);
    const auto lookUp = [&](const std::string &paneID) -> const PaneInfo * {
        const auto found = paneByID.find(paneID);
        return found == paneByID.end() ? nullptr : found->second;
    };

    // End the spells of panes that are gone or no longer blocked, then start the new ones.
    std::erase_if(m_blockedSince, [&](const auto &entry) { return !isBlocked(lookUp(entry.first)); });
    for (const PaneInfo &pane : panes) {
        if (pane.agentStatus == AgentStatus::blocked && m_blockedSince.try_emplace(pane.paneID, now).second)
            m_blockedSequence[pane.paneID] += 1;
    }

    for (const PaneInfo &pane : panes) {
        const std::string root = tree.root(pane.paneID);
        const std::optional<NeedsHumanSignal> signal =
            NeedsHumanSignal::decode(pane.tokens, pane.paneID, m_asksDirectory, loadAskDetails);
        if (root == pane.paneID) {
            if (signal) {
                // A bare signal's since is 0, so its item dates from 1970: first among the asks,
                // while its age counts from when it was first seen.
                const TimePoint since = timePointFromEpochMilliseconds(signal->since).value_or(TimePoint{});
                std::string id = "nh:" + pane.paneID + ":" + signal->id;
                const std::optional<TimePoint> seen = firstSeen(id, since, pane.paneID, now);
                items.emplace_back(std::move(id), pane.paneID, pane.paneID, AttentionItem::ExplicitAsk{*signal}, since,
                                   Phase::alerted, seen);
            } else if (pane.agentStatus == AgentStatus::blocked) {
                if (const auto since = m_blockedSince.find(pane.paneID); since != m_blockedSince.end()) {
                    const auto sequence = m_blockedSequence.find(pane.paneID);
                    const std::int64_t number = sequence == m_blockedSequence.end() ? 0 : sequence->second;
                    // At least the grace period; an elapsed time that cannot be compared stays in grace.
                    const Phase phase = grace <= secondsBetween(since->second, now) ? Phase::alerted : Phase::grace;
                    items.emplace_back("blocked:" + pane.paneID + ":" + std::to_string(number), pane.paneID,
                                       pane.paneID, AttentionItem::RootBlocked{}, since->second, phase);
                }
            }
            continue;
        }
        // A worker speaks only through its root.
        if (pane.agentStatus == AgentStatus::working || pane.agentStatus == AgentStatus::blocked)
            result.activeWorkers[root].push_back(pane.paneID);
        if (pane.agentStatus == AgentStatus::blocked || signal)
            result.hiddenChildAskCount[root] += 1;
    }

    const std::set<std::string> &livePanes = tree.livePanes();
    for (const EscalatedQuestion &question : journal.escalations) {
        if (question.childKind == "herdr-pane" && !livePanes.contains(question.childPaneID))
            continue; // the worker's pane is gone: neither an item nor stale
        if (question.notificationConfirmed && livePanes.contains(question.ownerPaneID)) {
            const bool shownAsAsk = std::any_of(items.begin(), items.end(), [&](const AttentionItem &item) {
                const auto *ask = std::get_if<AttentionItem::ExplicitAsk>(&item.reason());
                return ask != nullptr && ask->signal.id == question.id;
            });
            if (!shownAsAsk) {
                // A journal entry without its time reads as 1970, like a bare ask.
                std::string id = "escalation:" + question.id;
                const std::optional<TimePoint> seen = firstSeen(id, question.since, std::string(), now);
                items.emplace_back(std::move(id), question.ownerPaneID, tree.root(question.ownerPaneID),
                                   AttentionItem::Escalation{question.id, question.childPaneID}, question.since,
                                   Phase::alerted, seen);
            }
            continue;
        }
        result.staleEscalationCount += 1;
        result.staleEscalations.push_back(question);
    }

    std::stable_sort(items.begin(), items.end(),
                     [](const AttentionItem &left, const AttentionItem &right) { return left.id() < right.id(); });
    for (auto &[root, workers] : result.activeWorkers)
        std::sort(workers.begin(), workers.end());

    announce(result);
    forgetGonePanes(tree);
    forgetSightings(items, tree);

    std::vector<RollupStatus> statuses;
    const std::set<std::string> rootsWithItems = result.blockedPaneIDs();
    for (const std::string &root : tree.roots()) {
        if (rootsWithItems.contains(root)) {
            statuses.push_back(RollupStatus::blocked);
        } else if (const auto workers = result.activeWorkers.find(root);
                   workers != result.activeWorkers.end() && !workers->second.empty()) {
            statuses.push_back(RollupStatus::working);
        } else if (const PaneInfo *pane = lookUp(root)) {
            statuses.push_back(rollupStatusOf(pane->agentStatus));
        }
    }
    result.overallStatus = rollup(statuses);
    return result;
}

std::optional<TimePoint> AttentionPolicy::firstSeen(const std::string &itemID, TimePoint since,
                                                    const std::string &askPane, TimePoint now)
{
    if (since > TimePoint{})
        return std::nullopt;
    return m_firstSeen.try_emplace(itemID, Sighting{now, askPane}).first->second.at;
}

void AttentionPolicy::forgetSightings(const std::vector<AttentionItem> &items, const AgentTree &tree)
{
    std::set<std::string_view> present;
    std::set<std::string_view> panesAsking;
    for (const AttentionItem &item : items) {
        present.insert(item.id());
        if (std::holds_alternative<AttentionItem::ExplicitAsk>(item.reason()))
            panesAsking.insert(item.paneID());
    }
    const std::set<std::string> &livePanes = tree.livePanes();
    std::erase_if(m_firstSeen, [&](const auto &entry) {
        if (present.contains(entry.first))
            return false;
        // A status event hides a pane's ask until the next snapshot brings its tokens back: the
        // same ask then is no newer. It is forgotten once its pane goes or asks something else.
        const std::string &pane = entry.second.askPane;
        return pane.empty() || !livePanes.contains(pane) || panesAsking.contains(pane);
    });
}

void AttentionPolicy::announce(AttentionSnapshot &result)
{
    for (const AttentionItem &item : result.items) {
        // Inserting as we go also keeps a repeated id from being announced twice in one evaluation.
        if (item.phase() != Phase::alerted || !m_alerted.insert(item.id()).second)
            continue;
        result.newlyAlerted.push_back(item);
        if (isOwnedByItsPane(item))
            m_alertedOfPane[item.paneID()].insert(item.id());
    }
}

void AttentionPolicy::forgetAnnouncement(const AttentionItem &item)
{
    m_alerted.erase(item.id());
    if (const auto owned = m_alertedOfPane.find(item.paneID()); owned != m_alertedOfPane.end())
        owned->second.erase(item.id());
}

void AttentionPolicy::forgetGonePanes(const AgentTree &tree)
{
    const std::set<std::string> &livePanes = tree.livePanes();
    std::erase_if(m_blockedSequence, [&](const auto &entry) { return !livePanes.contains(entry.first); });
    // A pane id that comes back later is another pane (herdr restarted and reused it): what it
    // blocks on or asks then is new to the user.
    std::erase_if(m_alertedOfPane, [&](const auto &entry) {
        if (livePanes.contains(entry.first))
            return false;
        for (const std::string &id : entry.second)
            m_alerted.erase(id);
        return true;
    });
}

} // namespace velquin
