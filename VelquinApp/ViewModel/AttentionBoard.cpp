#include "VelquinApp/ViewModel/AttentionBoard.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/ViewModel/BoardRowTexts.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace velquin {

namespace {

using Tone = AttentionBoardRow::Tone;

AttentionBoardRow row(const InteractionAttentionDisplayModel &base, std::string summary,
                      std::optional<std::string> meta, std::string stateText, Tone tone, std::int64_t workerCount)
{
    // Summaries quote asks, titles and labels from agents and files.
    return AttentionBoardRow{.item = base,
                             .summary = text::displayField(summary),
                             .meta = std::move(meta),
                             .stateText = std::move(stateText),
                             .tone = tone,
                             .isChild = false,
                             .isAnswerable = true,
                             .workerCount = workerCount};
}

std::string countText(std::size_t waiting)
{
    return waiting == 1 ? std::string("1 worker") : std::to_string(waiting) + " workers";
}

// A row of the rest that waits on nobody: its state word and colour follow its status.
AttentionBoardRow statusRow(const InteractionAttentionDisplayModel &base)
{
    std::string stateText;
    Tone tone = Tone::quiet;
    switch (base.status) {
    case RollupStatus::blocked: stateText = "blocked"; break;
    case RollupStatus::working:
        stateText = "working";
        tone = Tone::amber;
        break;
    case RollupStatus::done:
        stateText = "finished";
        tone = Tone::green;
        break;
    case RollupStatus::idle: stateText = "idle"; break;
    case RollupStatus::unknown: stateText = "unknown"; break;
    }
    return row(base, base.summary, std::nullopt, std::move(stateText), tone, 0);
}

std::string staleDeliveryState(const EscalatedQuestion &question, const AgentTree &tree)
{
    if (!tree.livePanes().contains(question.ownerPaneID))
        return "owner pane " + text::displayField(question.ownerPaneID) + " closed";
    if (question.resolutionStarted)
        return "Answer delivery unconfirmed";
    if (question.notificationConfirmed)
        return question.originPaneID ? "Escalated question" : "Escalation missing recorded origin";
    return "Escalation delivery unconfirmed";
}

// What the rows of one session ask of its tree and attention, worked out once per board rather
// than once per row: every root's workers (one climb per live pane) and the roots with an item.
struct SessionFacts {
    std::unordered_map<std::string, std::vector<std::string>> workersOf;
    std::set<std::string> rootsWithItems;

    explicit SessionFacts(const AttentionSnapshot *attention)
    {
        if (attention == nullptr)
            return;
        // Live panes ascend, so each worker list ascends like AgentTree::children().
        for (const std::string &pane : attention->tree.livePanes()) {
            std::string root = attention->tree.root(pane);
            if (root != pane)
                workersOf[std::move(root)].push_back(pane);
        }
        rootsWithItems = attention->blockedPaneIDs();
    }

    const std::vector<std::string> &workers(const std::string &root) const
    {
        static const std::vector<std::string> none;
        const auto found = workersOf.find(root);
        return found == workersOf.end() ? none : found->second;
    }

    // AttentionSnapshot::waitingWorkers(root).size() without building its set again.
    std::size_t waitingCount(const AttentionSnapshot &attention, const std::string &root) const
    {
        if (rootsWithItems.contains(root))
            return 0;
        const auto found = attention.activeWorkers.find(root);
        return found == attention.activeWorkers.end() ? 0 : found->second.size();
    }
};

} // namespace

AttentionBoard AttentionBoard::build(const std::vector<InteractionAttentionDisplayModel> &items,
                                     const std::vector<SessionView> &sessions,
                                     const std::function<bool(const AgentRef &)> &isExpanded, TimePoint now)
{
    AttentionBoard board;
    // The first row of each agent, by reference.
    std::unordered_map<AgentRef, std::size_t> index;
    index.reserve(items.size());
    std::vector<std::size_t> listed;
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (index.emplace(items[position].ref, position).second)
            listed.push_back(position);
    }
    board.rootCount = static_cast<std::int64_t>(listed.size());

    std::unordered_map<std::string, std::pair<const SessionView *, const SessionFacts *>> sessionsByID;
    std::vector<SessionFacts> facts;
    facts.reserve(sessions.size());
    for (const SessionView &session : sessions) {
        facts.emplace_back(session.attention);
        sessionsByID.emplace(session.sessionID, std::make_pair(&session, &facts.back()));
    }

    std::unordered_set<AgentRef> shown;
    std::vector<std::pair<TimePoint, AttentionBoardRow>> needsYou;
    for (std::size_t sessionIndex = 0; sessionIndex < sessions.size(); ++sessionIndex) {
        const SessionView &session = sessions[sessionIndex];
        if (session.attention == nullptr)
            continue;
        const AttentionSnapshot &attention = *session.attention;
        const SessionFacts &sessionFacts = facts[sessionIndex];
        for (const AttentionItem &item : attention.needsYou()) {
            AgentRef key{.sessionID = session.sessionID, .paneID = item.rootPaneID()};
            const auto found = index.find(key);
            if (found == index.end())
                continue;
            const InteractionAttentionDisplayModel &base = items[found->second];
            shown.insert(std::move(key));
            // Ordered by since(), aged from shownSince(): an ask without a time of its own sorts
            // first but counts from when it was first seen, not from 1970.
            const std::string age = BoardRowTexts::ageText(BoardRowTexts::secondsBetween(item.shownSince(), now));
            const bool escalated = std::holds_alternative<AttentionItem::Escalation>(item.reason());
            needsYou.emplace_back(item.since(),
                                  row(base, BoardRowTexts::needsYouSummary(item, session, base),
                                      escalated ? "orchestrator \u00B7 " + age : base.tabTitle + " \u00B7 " + age,
                                      "needs you", Tone::hot,
                                      static_cast<std::int64_t>(sessionFacts.workers(item.rootPaneID()).size())));
        }
        for (const AttentionItem &item : attention.inGrace()) {
            AgentRef key{.sessionID = session.sessionID, .paneID = item.rootPaneID()};
            const auto found = index.find(key);
            if (found == index.end() || shown.contains(key))
                continue;
            const InteractionAttentionDisplayModel &base = items[found->second];
            shown.insert(std::move(key));
            // Not clamped: a block stamped in the future shows its negative seconds.
            const std::int64_t seconds =
                BoardRowTexts::wholeSeconds(BoardRowTexts::secondsBetween(item.shownSince(), now));
            board.grace.push_back(row(base, base.summary + " \u00B7 herdr-detected",
                                      "started by hand \u00B7 blocked " + std::to_string(seconds) +
                                          "s \u00B7 alerts at 30s if still blocked",
                                      "no sound yet", Tone::quiet, 0));
        }
        for (const EscalatedQuestion &question : attention.staleEscalations) {
            const auto &labels = attention.tree.tabLabelOf();
            const auto label = labels.find(question.childPaneID);
            board.stale.push_back(StaleEscalationRow{
                .id = session.sessionID + ":" + question.id,
                .title = text::displayField(label != labels.end() ? label->second : question.childPaneID),
                .summary = text::displayField(question.question) + " \u00B7 unknown / unanswerable \u00B7 " +
                           staleDeliveryState(question, attention.tree),
            });
        }
    }

    std::stable_sort(needsYou.begin(), needsYou.end(), [](const auto &lhs, const auto &rhs) {
        if (lhs.first != rhs.first)
            return lhs.first < rhs.first;
        return lhs.second.item.id() < rhs.second.item.id();
    });
    board.needsYou.reserve(needsYou.size());
    for (auto &entry : needsYou)
        board.needsYou.push_back(std::move(entry.second));

    // The ids once, so that the sort does not build them at every comparison.
    std::vector<std::pair<std::string, std::size_t>> restOrder;
    restOrder.reserve(listed.size());
    for (const std::size_t position : listed)
        restOrder.emplace_back(items[position].id(), position);
    std::stable_sort(restOrder.begin(), restOrder.end(), [&items](const auto &lhs, const auto &rhs) {
        const int left = precedence(items[lhs.second].status);
        const int right = precedence(items[rhs.second].status);
        if (left != right)
            return left > right;
        return lhs.first < rhs.first;
    });
    for (const auto &[id, position] : restOrder) {
        const InteractionAttentionDisplayModel &base = items[position];
        if (shown.contains(base.ref))
            continue;
        const auto session = sessionsByID.find(base.sessionID());
        if (session == sessionsByID.end())
            continue;
        const SessionView &view = *session->second.first;
        const SessionFacts &sessionFacts = *session->second.second;
        const std::size_t waiting =
            view.attention != nullptr ? sessionFacts.waitingCount(*view.attention, base.paneID()) : 0;
        const std::vector<std::string> &workers = sessionFacts.workers(base.paneID());
        if (waiting == 0) {
            board.rest.push_back(statusRow(base));
            continue;
        }
        const bool unfolded = isExpanded && isExpanded(base.ref);
        board.rest.push_back(row(base, "Waiting on " + countText(waiting) + (unfolded ? "" : " \u203A"),
                                 "orchestrator \u00B7 " + countText(waiting), "waiting on " + std::to_string(waiting),
                                 Tone::amber, static_cast<std::int64_t>(workers.size())));
        if (!unfolded) {
            board.hiddenWorkers += static_cast<std::int64_t>(workers.size());
            continue;
        }
        for (const std::string &worker : workers) {
            if (std::optional<AttentionBoardRow> row = BoardRowTexts::childRow(worker, view, now))
                board.rest.push_back(std::move(*row));
        }
    }
    return board;
}

} // namespace velquin
