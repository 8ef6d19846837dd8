/*
 * Checks the questions an attention snapshot answers from its stored items: which roots need the
 * user now, which are still in grace, which pane ids count as blocked, and how one root is
 * described in words. Small builders make items with fixed times and predictable ids, and
 * snapshotWith puts them in id order before a query runs. The query tests mostly compare ids, so a
 * failure names the item that was wrongly kept, dropped or misplaced. The last test changes one
 * field at a time to check equality.
 */
#include "HerdrClient/State/AttentionSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Phase = AttentionItem::Phase;
using IDs = std::vector<std::string>;

// A fixed instant, 20000 days and 9 hours after the clock's epoch, so no result depends on when
// the tests run.
const TimePoint nine = TimePoint(std::chrono::hours(24 * 20000 + 9));

TimePoint at(int minutes, int seconds = 0)
{
    return nine + std::chrono::minutes(minutes) + std::chrono::seconds(seconds);
}

// The sequence is the last part of the id, so one root can hold several blocked items: root p2
// with sequence 2 gives "blocked:p2:2". The root also serves as the owner.
AttentionItem blocked(const std::string &root, TimePoint since, Phase phase, int sequence = 1)
{
    return {"blocked:" + root + ":" + std::to_string(sequence), root, root, AttentionItem::RootBlocked{}, since, phase};
}

// An explicit ask is built as already alerted; only blocked items take their phase from the
// caller.
AttentionItem ask(const std::string &root, const std::string &askID, TimePoint since)
{
    NeedsHumanSignal signal;
    signal.id = askID;
    return {"nh:" + root + ":" + askID, root, root, AttentionItem::ExplicitAsk{signal}, since, Phase::alerted};
}

// Owner and root are separate here because a worker may own the question while another pane is the
// root of its tree.
AttentionItem escalation(const std::string &questionID, const std::string &owner, const std::string &root,
                         TimePoint since)
{
    return {"escalation:" + questionID, owner, root, AttentionItem::Escalation{questionID, "w"}, since, Phase::alerted};
}

IDs idsOf(const std::vector<AttentionItem> &items)
{
    IDs ids;
    for (const AttentionItem &item : items)
        ids.push_back(item.id());
    return ids;
}

PaneInfo pane(const std::string &id, AgentStatus status)
{
    PaneInfo info;
    info.paneID = id;
    info.agentStatus = status;
    return info;
}

// Items as the policy stores them: ascending by id.
AttentionSnapshot snapshotWith(std::vector<AttentionItem> items)
{
    // Plain string order puts "blocked:" before "escalation:" before "nh:", whatever the root is.
    // The cases with equal times rely on this order to say which item is met first.
    std::sort(items.begin(), items.end(), [](const auto &l, const auto &r) { return l.id() < r.id(); });
    AttentionSnapshot snapshot;
    snapshot.items = std::move(items);
    return snapshot;
}

TEST(AttentionSnapshotTest, ANewSnapshotHasNothingWaiting)
{
    const AttentionSnapshot snapshot;
    EXPECT_EQ(snapshot.tree, AgentTree());
    EXPECT_TRUE(snapshot.items.empty());
    EXPECT_TRUE(snapshot.newlyAlerted.empty());
    EXPECT_TRUE(snapshot.hiddenChildAskCount.empty());
    EXPECT_EQ(snapshot.staleEscalationCount, 0);
    EXPECT_TRUE(snapshot.staleEscalations.empty());
    EXPECT_TRUE(snapshot.activeWorkers.empty());
    EXPECT_EQ(snapshot.overallStatus, RollupStatus::unknown);
    EXPECT_TRUE(snapshot.needsYou().empty());
    EXPECT_TRUE(snapshot.inGrace().empty());
    EXPECT_TRUE(snapshot.blockedPaneIDs().empty());
    EXPECT_EQ(snapshot.state("p1", {pane("p2", AgentStatus::idle)}), "unknown");
    EXPECT_EQ(snapshot, AttentionSnapshot());
}

// In the first case the stored order is blocked:r:1, escalation:q, nh:r:a. The alerted items are
// at 1 and 5 seconds, so the escalation is kept. The grace item at 0 seconds is earlier than both,
// but it is left out of both lists because its root already has an alerted item.
TEST(AttentionSnapshotTest, NeedsYouKeepsTheEarliestAlertedItemPerRootOrderedByTime)
{
    const struct {
        const char *what;
        std::vector<AttentionItem> items;
        IDs needsYou;
        IDs inGrace;
    } cases[] = {
        {"the earlier escalation wins over the later ask of the same root, and hides its grace item",
         {ask("r", "a", at(0, 5)), escalation("q", "r", "r", at(0, 1)), blocked("r", at(0, 0), Phase::grace)},
         {"escalation:q"},
         {}},
        {"equal times keep the item met first, the smaller id",
         {ask("r", "b", at(1)), ask("r", "a", at(1))},
         {"nh:r:a"},
         {}},
        {"by time, not by id",
         {ask("p9", "a", at(0)), blocked("p1", at(5), Phase::alerted)},
         {"nh:p9:a", "blocked:p1:1"},
         {}},
        {"equal times order by id",
         {ask("p2", "a", at(3)), blocked("p3", at(3), Phase::alerted)},
         {"blocked:p3:1", "nh:p2:a"},
         {}},
        {"grace items of roots without an alerted item all stay, by time",
         {blocked("p1", at(4), Phase::grace), blocked("p2", at(2), Phase::grace), blocked("p2", at(3), Phase::grace, 2),
          ask("p3", "a", at(9))},
         {"nh:p3:a"},
         {"blocked:p2:1", "blocked:p2:2", "blocked:p1:1"}},
        {"a grace item never needs you", {blocked("p1", at(0), Phase::grace)}, {}, {"blocked:p1:1"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const AttentionSnapshot snapshot = snapshotWith(testCase.items);
        EXPECT_EQ(idsOf(snapshot.needsYou()), testCase.needsYou);
        EXPECT_EQ(idsOf(snapshot.inGrace()), testCase.inGrace);
    }
}

TEST(AttentionSnapshotTest, BlockedPaneIDsAreTheRootsOfTheItems)
{
    // The escalation's owner "o" is itself a worker of root "r": the root is what counts.
    const AttentionSnapshot snapshot =
        snapshotWith({escalation("q", "o", "r", at(0)), blocked("p1", at(0), Phase::grace), ask("p2", "a", at(0))});
    // The grace item's root p1 is in the set too, so the phase does not matter here, unlike in
    // needsYou.
    EXPECT_EQ(snapshot.blockedPaneIDs(), (std::set<std::string>{"p1", "p2", "r"}));
}

// The cases fix a precedence: an item of the root decides first, then its active workers, and only
// then the status of its pane. Pane "one" is idle and would read "finished", but its worker makes
// it "waiting on 1 worker". A blocked pane without an item is "unknown", because the blocked
// wording comes from the item and not from the pane.
TEST(AttentionSnapshotTest, StateDescribesOneRoot)
{
    // "asker" has both an alerted ask and a grace item, and the ask must win.
    AttentionSnapshot snapshot = snapshotWith(
        {ask("asker", "a", at(0)), blocked("asker", at(0), Phase::grace), blocked("graced", at(0), Phase::grace)});
    snapshot.activeWorkers = {{"graced", {"w1"}}, {"one", {"w2"}}, {"two", {"w3", "w4"}}};
    const std::vector<PaneInfo> panes = {
        pane("asker", AgentStatus::idle),      pane("graced", AgentStatus::blocked),
        pane("one", AgentStatus::idle),        pane("two", AgentStatus::idle),
        pane("idle", AgentStatus::idle),       pane("working", AgentStatus::working),
        pane("done", AgentStatus::done),       pane("blocked", AgentStatus::blocked),
        pane("unknown", AgentStatus::unknown), pane("idle", AgentStatus::working),
    };
    const struct {
        const char *root;
        const char *state;
        IDs waitingWorkers;
    } cases[] = {
        {"asker", "asking", {}},
        {"graced", "blocked-in-grace", {}}, // its working worker is not waited on while it has an item
        {"one", "waiting on 1 worker", {"w2"}},
        {"two", "waiting on 2 workers", {"w3", "w4"}},
        {"idle", "finished", {}}, // the first pane with the id counts
        {"working", "working", {}},
        {"done", "unknown", {}},
        {"blocked", "unknown", {}},
        {"unknown", "unknown", {}},
        {"absent", "unknown", {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.root);
        EXPECT_EQ(snapshot.state(testCase.root, panes), testCase.state);
        EXPECT_EQ(snapshot.waitingWorkers(testCase.root), testCase.waitingWorkers);
    }
}

TEST(AttentionSnapshotTest, SnapshotsAreEqualOnlyWhenEveryFieldIsEqual)
{
    const AttentionSnapshot base = snapshotWith({blocked("p1", at(0), Phase::grace)});
    EXPECT_EQ(base, snapshotWith({blocked("p1", at(0), Phase::grace)}));
    // One copy of the base per field, each changed in one place below. A field added to the
    // snapshot needs a further copy here, or equality could ignore it unnoticed.
    std::vector<AttentionSnapshot> differing(8, base);
    PaneInfo live = pane("p1", AgentStatus::blocked);
    differing[0].tree = AgentTree({live}, "", false);
    // The id stays the same and only the phase changes, so comparing items by id alone would fail
    // here.
    differing[1].items[0] = blocked("p1", at(0), Phase::alerted);
    differing[2].newlyAlerted = {blocked("p1", at(0), Phase::alerted)};
    differing[3].hiddenChildAskCount = {{"p1", 1}};
    differing[4].staleEscalationCount = 1;
    EscalatedQuestion stale;
    stale.id = "q";
    stale.ownerPaneID = "p1";
    stale.childPaneID = "w";
    differing[5].staleEscalations = {stale};
    // A root listed with no workers still differs from a root that is not listed.
    differing[6].activeWorkers = {{"p1", {}}};
    differing[7].overallStatus = RollupStatus::blocked;
    for (std::size_t index = 0; index < differing.size(); ++index)
        EXPECT_NE(base, differing[index]) << "field " << index;
}

} // namespace
} // namespace velquin
