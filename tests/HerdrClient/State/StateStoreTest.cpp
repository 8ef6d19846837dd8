/*
 * Drives a StateStore through whole snapshots and single events, then checks what it holds, what
 * it reports and which signals it sends. Snapshots go in through reconcileTransitions, which
 * reports newly blocked and newly finished panes, or through hydrate, which loads without a
 * report; events go in through applyTransitions or apply. The helpers build small inputs that
 * differ only in what a test is about. Expected revisions are running totals, so adding or moving
 * a step in a test shifts the numbers after it. Time comes from a fake clock that the tests move
 * by hand, which lets dates be compared exactly.
 */
#include "HerdrClient/State/StateStore.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using IDs = std::vector<std::string>;
using IDSet = std::set<std::string>;

// With the defaults all panes share tab "t1" and workspace "w1", so two records with the same id
// differ only in status unless a test passes more. The terminal id follows from the pane id: "A"
// gives "term-A".
PaneInfo pane(const std::string &id, AgentStatus status, const std::string &tab = "t1",
              const std::string &workspace = "w1")
{
    PaneInfo info;
    info.paneID = id;
    info.terminalID = "term-" + id;
    info.workspaceID = workspace;
    info.tabID = tab;
    info.agentStatus = status;
    return info;
}

// Tabs and workspaces stay empty, so a snapshot built here raises no signal for them on a new
// store. Leaving out the second argument means that no pane is focused.
Snapshot snapshot(std::vector<PaneInfo> panes, std::optional<std::string> focused = std::nullopt)
{
    Snapshot result;
    result.panes = std::move(panes);
    result.focusedPaneID = std::move(focused);
    return result;
}

// The status is raw text rather than an AgentStatus, so a test can also send a spelling that the
// enum does not have, such as "Blocked".
EventEnvelope statusEvent(const std::string &paneID, const std::string &status)
{
    return EventEnvelope("pane_agent_status_changed",
                         JSONValue::object({{"pane_id", paneID}, {"agent_status", status}}));
}

// Carries a full record under "pane", written by the record's own encode(), so the store has to
// decode it before it can keep it.
EventEnvelope paneEvent(const std::string &name, const PaneInfo &record)
{
    return EventEnvelope(name, JSONValue::object({{"pane", record.encode()}}));
}

// Carries nothing but the pane's id, which is enough to focus a pane, forget it or mark its output
// as matched.
EventEnvelope idEvent(const std::string &name, const std::string &paneID)
{
    return EventEnvelope(name, JSONValue::object({{"pane_id", paneID}}));
}

// Counts every change signal by field name.
class SignalLog {
public:
    // Counting starts here, so a test creates the log after its setup steps to leave their signals
    // out. The slots write into this object, so it has to exist for as long as the store still
    // changes.
    explicit SignalLog(StateStore &store)
    {
        watch(store, &StateStore::panesChanged, "panes");
        watch(store, &StateStore::workspacesChanged, "workspaces");
        watch(store, &StateStore::tabsChanged, "tabs");
        watch(store, &StateStore::focusedPaneIDChanged, "focusedPaneID");
        watch(store, &StateStore::finishedUnseenChanged, "finishedUnseen");
        watch(store, &StateStore::outputMatchedChanged, "outputMatched");
        watch(store, &StateStore::workingSinceChanged, "workingSince");
        watch(store, &StateStore::blockedSinceChanged, "blockedSince");
        watch(store, &StateStore::revisionChanged, "revision");
    }
    // Hands over the counts and starts again from an empty map, so each call covers only the time
    // since the last one. A signal that did not fire has no key, so comparing the whole map also
    // proves that the other watched signals stayed silent.
    std::map<std::string, int> take() { return std::exchange(m_counts, {}); }

private:
    void watch(StateStore &store, void (StateStore::*signal)(), std::string name)
    {
        // The name is captured by value because the slot runs long after this call has returned.
        QObject::connect(&store, signal, [this, name] { ++m_counts[name]; });
    }
    std::map<std::string, int> m_counts;
};

class StateStoreTest : public ::testing::Test {
protected:
    // Drops the dates, for checks that care only about which panes have one.
    IDSet keys(const StateStore::DateMap &dates)
    {
        IDSet result;
        for (const auto &[id, date] : dates)
            result.insert(id);
        return result;
    }

    // Declared before the store, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the clock is there for the store's whole life.
    test::FakeClock clock;
    StateStore store{clock};
};

TEST_F(StateStoreTest, FirstSnapshotReportsEverythingAndTheSameSnapshotAgainNothing)
{
    // One pane for each outcome: A is reported as blocked, B as finished, C is done but focused
    // and so gets no mark, D is idle and leaves no trace beyond its record, and E gets a working
    // date.
    const Snapshot first =
        snapshot({pane("A", AgentStatus::blocked), pane("B", AgentStatus::done), pane("C", AgentStatus::done),
                  pane("D", AgentStatus::idle), pane("E", AgentStatus::working)},
                 "C");
    SignalLog changes(store);

    // The first list of a result holds the newly blocked panes, the second the newly finished
    // ones.
    EXPECT_EQ(store.reconcileTransitions(first), StateTransitionResult({"A"}, {"B"}));
    EXPECT_EQ(store.finishedUnseen(), IDSet({"B"}));
    EXPECT_EQ(keys(store.blockedSince()), IDSet({"A"}));
    EXPECT_EQ(keys(store.workingSince()), IDSet({"E"}));
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(store.focusedPaneID(), "C");
    // One signal per changed field, however many panes are behind it. Tabs, workspaces and
    // outputMatched are absent because this snapshot changes none of them.
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"panes", 1},
                                                          {"focusedPaneID", 1},
                                                          {"finishedUnseen", 1},
                                                          {"workingSince", 1},
                                                          {"blockedSince", 1},
                                                          {"revision", 1}}));

    // Moving the clock shows that the old date is kept: a restamped A would read the present time,
    // not five seconds earlier.
    clock.advance(5s);
    EXPECT_EQ(store.reconcileTransitions(first), StateTransitionResult());
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(store.blockedSince().at("A"), clock.now() - 5s);
    EXPECT_TRUE(changes.take().empty());
}

// herdr lists a pane once per place it shows; the first record of each id is the pane, the others
// change nothing, and a pane that stays listed is never forgotten.
TEST_F(StateStoreTest, APaneListedTwiceIsStoredOnceFromItsFirstRecord)
{
    // Same id as the first A but another tab and status, so the checks below can tell which of the
    // two records was stored.
    PaneInfo again = pane("A", AgentStatus::idle, "t2");
    // If the later records counted, A would end up idle and B would be reported as finished by
    // going from working to done.
    EXPECT_EQ(store.reconcileTransitions(snapshot({pane("A", AgentStatus::blocked), pane("B", AgentStatus::working),
                                                   again, pane("B", AgentStatus::done)})),
              StateTransitionResult({"A"}, {}));
    ASSERT_EQ(store.panes().size(), 2u);
    EXPECT_EQ(store.panes().at("A").tabID, "t1");
    EXPECT_EQ(store.panes().at("B").agentStatus, AgentStatus::working);
    const std::int64_t revision = store.revision();

    // The order is now reversed: `again` comes first, so A becomes idle in "t2", and the blocked
    // record behind it is neither stored nor reported.
    EXPECT_EQ(
        store.reconcileTransitions(snapshot({again, pane("B", AgentStatus::working), pane("A", AgentStatus::blocked)})),
        StateTransitionResult());
    EXPECT_EQ(store.panes().at("A").tabID, "t2");
    EXPECT_EQ(store.panes().at("A").agentStatus, AgentStatus::idle);
    EXPECT_GT(store.revision(), revision);
}

// One table for the transition rule, fed once by snapshots and once by status events: a
// snapshot first stores `from`, then the change to `to` arrives.
TEST_F(StateStoreTest, TransitionRuleMarksFinishedPanesAndKeepsDates)
{
    enum class Feed { snapshot, event };
    // An unfocused pane finishes by reaching done, or by going from working to idle; blocked or
    // unknown to idle does not count. A finished idle pane shows as done because of its mark,
    // while the focused blocked to done row shows done with no mark, since done is its stored
    // status. The date columns follow the new status alone: working or blocked has its own date
    // and the other one is gone.
    const struct {
        AgentStatus from;
        AgentStatus to;
        bool focused;
        bool finished;
        RollupStatus derived;
        bool workingDate;
        bool blockedDate;
    } cases[] = {
        {AgentStatus::working, AgentStatus::idle, false, true, RollupStatus::done, false, false},
        {AgentStatus::working, AgentStatus::idle, true, false, RollupStatus::idle, false, false},
        {AgentStatus::blocked, AgentStatus::idle, false, false, RollupStatus::idle, false, false},
        {AgentStatus::unknown, AgentStatus::idle, false, false, RollupStatus::idle, false, false},
        {AgentStatus::idle, AgentStatus::done, false, true, RollupStatus::done, false, false},
        {AgentStatus::working, AgentStatus::done, false, true, RollupStatus::done, false, false},
        {AgentStatus::blocked, AgentStatus::done, true, false, RollupStatus::done, false, false},
        {AgentStatus::idle, AgentStatus::working, false, false, RollupStatus::working, true, false},
        {AgentStatus::working, AgentStatus::blocked, false, false, RollupStatus::blocked, false, true},
        {AgentStatus::blocked, AgentStatus::working, false, false, RollupStatus::working, true, false},
        {AgentStatus::working, AgentStatus::unknown, false, false, RollupStatus::unknown, false, false},
    };
    for (const Feed feed : {Feed::snapshot, Feed::event}) {
        for (const auto &testCase : cases) {
            SCOPED_TRACE(std::string(feed == Feed::snapshot ? "snapshot " : "event ") +
                         std::string(rawValue(testCase.from)) + " -> " + std::string(rawValue(testCase.to)) +
                         (testCase.focused ? " focused" : ""));
            // A new store for each row, so that no mark or date from an earlier row can satisfy a
            // check.
            StateStore fresh(clock);
            const std::optional<std::string> focus = testCase.focused ? std::optional<std::string>("p") : std::nullopt;
            // The second pane, q, stays idle throughout and must not turn up in a result: the
            // expected lists below hold either p alone or nothing.
            fresh.reconcileTransitions(snapshot({pane("p", testCase.from), pane("q", AgentStatus::idle)}, focus));
            fresh.acknowledge("p");

            const StateTransitionResult result =
                feed == Feed::snapshot ? fresh.reconcileTransitions(
                                             snapshot({pane("p", testCase.to), pane("q", AgentStatus::idle)}, focus))
                                       : fresh.applyTransitions(statusEvent("p", std::string(rawValue(testCase.to))));

            EXPECT_EQ(fresh.finishedUnseen().contains("p"), testCase.finished);
            EXPECT_EQ(result.newlyFinishedPaneIDs, testCase.finished ? IDs{"p"} : IDs{});
            // No row goes from blocked to blocked, so here the new status alone decides. Repeated
            // statuses have their own tests below.
            EXPECT_EQ(result.newlyBlockedPaneIDs, testCase.to == AgentStatus::blocked ? IDs{"p"} : IDs{});
            EXPECT_EQ(fresh.derivedStatus("p"), testCase.derived);
            EXPECT_EQ(fresh.workingSince().contains("p"), testCase.workingDate);
            EXPECT_EQ(fresh.blockedSince().contains("p"), testCase.blockedDate);
        }
    }
}

// A finished mark says that the work is over, so it has to go as soon as the pane is working or
// blocked again, even if nobody has acknowledged it.
TEST_F(StateStoreTest, WorkingOrBlockedTakesAFinishedPaneOutAgain)
{
    for (const AgentStatus next : {AgentStatus::working, AgentStatus::blocked}) {
        StateStore fresh(clock);
        fresh.reconcileTransitions(snapshot({pane("p", AgentStatus::done)}));
        ASSERT_TRUE(fresh.finishedUnseen().contains("p"));
        fresh.applyTransitions(statusEvent("p", std::string(rawValue(next))));
        EXPECT_FALSE(fresh.finishedUnseen().contains("p")) << rawValue(next);
    }
}

// snapshots, then events, then snapshots again: one session's life in order.
TEST_F(StateStoreTest, FollowsASessionThroughSnapshotsAndEvents)
{
    using Step = std::function<StateTransitionResult(StateStore &)>;
    // All rows run on the same store, so each one builds on the state left by those before it. An
    // event can raise the revision without changing a status, as when "a" blocks twice (2, then
    // 3), while a snapshot that matches the stored state leaves it alone. Focusing "a" adds two,
    // from 6 to 8: one for the focus and one for the finished mark it clears.
    const struct {
        const char *what;
        Step step;
        StateTransitionResult result;
        IDSet finishedUnseen;
        std::int64_t revision;
    } steps[] = {
        {"first snapshot",
         [](StateStore &s) {
             // Neither a working nor an idle pane is news on first sight, so the result is empty,
             // although storing them takes the revision from 0 to 1.
             return s.reconcileTransitions(
                 snapshot({pane("a", AgentStatus::working), pane("b", AgentStatus::idle)}, "b"));
         },
         {},
         {},
         1},
        {"a blocks", [](StateStore &s) { return s.applyTransitions(statusEvent("a", "blocked")); }, {{"a"}, {}}, {}, 2},
        {"a blocks again", [](StateStore &s) { return s.applyTransitions(statusEvent("a", "blocked")); }, {}, {}, 3},
        {"a works", [](StateStore &s) { return s.applyTransitions(statusEvent("a", "working")); }, {}, {}, 4},
        {"a finishes unseen",
         [](StateStore &s) { return s.applyTransitions(statusEvent("a", "idle")); },
         {{}, {"a"}},
         {"a"},
         5},
        {"c is created blocked",
         [](StateStore &s) { return s.applyTransitions(paneEvent("pane_created", pane("c", AgentStatus::blocked))); },
         {},
         {"a"},
         6},
        {"snapshot agrees with the events",
         [](StateStore &s) {
             // Each record equals what the events have already built up, c's from its creation
             // event included, so nothing changes and the revision stays at 6. The mark on "a"
             // stays too, because agreeing with a snapshot is not an acknowledgement.
             return s.reconcileTransitions(snapshot(
                 {pane("a", AgentStatus::idle), pane("b", AgentStatus::idle), pane("c", AgentStatus::blocked)}, "b"));
         },
         {},
         {"a"},
         6},
        {"a is focused", [](StateStore &s) { return s.applyTransitions(idEvent("pane_focused", "a")); }, {}, {}, 8},
        {"c exits", [](StateStore &s) { return s.applyTransitions(idEvent("pane_exited", "c")); }, {}, {}, 9},
        {"snapshot brings c back blocked and b done",
         [](StateStore &s) {
             // c was forgotten when it exited, so its blocked status is news again. b goes from
             // idle to done while the focus is on "a", so it counts as finished. Both changes
             // together raise the revision by one, from 9 to 10.
             return s.reconcileTransitions(snapshot(
                 {pane("a", AgentStatus::idle), pane("b", AgentStatus::done), pane("c", AgentStatus::blocked)}, "a"));
         },
         {{"c"}, {"b"}},
         {"b"},
         10},
        {"snapshot drops c",
         [](StateStore &s) {
             // Losing c changes the stored panes but is not a transition, so the result is empty.
             // b is still done, so its status has not changed and its mark stays.
             return s.reconcileTransitions(snapshot({pane("a", AgentStatus::idle), pane("b", AgentStatus::done)}, "a"));
         },
         {},
         {"b"},
         11},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.step(store), step.result);
        EXPECT_EQ(store.finishedUnseen(), step.finishedUnseen);
        EXPECT_EQ(store.revision(), step.revision);
    }
    // c was the last blocked pane; its date has to go together with its record.
    EXPECT_EQ(keys(store.blockedSince()), IDSet{});
    EXPECT_FALSE(store.panes().contains("c"));
}

// Status events can arrive before any snapshot has listed the pane. The store then keeps the date
// and reports the transition but creates no record, so the derived status stays unknown.
TEST_F(StateStoreTest, StatusEventForAnUnstoredPaneKeepsItsDateAndMarks)
{
    const TimePoint start = clock.now();
    EXPECT_EQ(store.applyTransitions(statusEvent("x", "blocked")), StateTransitionResult({"x"}, {}));
    EXPECT_EQ(store.blockedSince().at("x"), start);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(store.derivedStatus("x"), RollupStatus::unknown);
    EXPECT_TRUE(store.panes().empty());

    // Once stored, a repeated blocked status is no news and keeps the first date.
    store.reconcileTransitions(snapshot({pane("x", AgentStatus::blocked)}));
    clock.advance(10s);
    EXPECT_FALSE(store.apply(statusEvent("x", "blocked")));
    EXPECT_EQ(store.blockedSince().at("x"), start);
    // One for the first event, one for the snapshot that stored the record, and one for the
    // repeated event, which counts although it brought no news.
    EXPECT_EQ(store.revision(), 3);

    // Working stamped by an event survives the first snapshot that lists the pane working.
    store.applyTransitions(statusEvent("w", "working"));
    const TimePoint stamped = clock.now();
    clock.advance(10s);
    // The record is new to the store, but the date is not: it must stay at the moment of the
    // event, ten seconds before this snapshot.
    store.reconcileTransitions(snapshot({pane("w", AgentStatus::working)}));
    EXPECT_EQ(store.workingSince().at("w"), stamped);
}

// A status event runs the transition rule even when the status is the same as before, while a
// snapshot runs it only for a pane whose status differs. So polling the same state cannot bring
// back a mark that was acknowledged.
TEST_F(StateStoreTest, RepeatedStatusRunsTheRuleByEventButNotBySnapshot)
{
    const Snapshot doneAndWorking = snapshot({pane("d", AgentStatus::done), pane("w", AgentStatus::working)});
    store.reconcileTransitions(doneAndWorking);
    // Takes the mark away while the stored status stays done, so any later mark must come from the
    // rule running again.
    store.acknowledge("d");
    store.applyTransitions(idEvent("pane_output_matched", "w"));
    ASSERT_EQ(store.outputMatched(), IDSet({"w"}));

    // Both panes are unchanged, so the acknowledged mark stays away and the output match on w
    // survives.
    EXPECT_EQ(store.reconcileTransitions(doneAndWorking), StateTransitionResult());
    EXPECT_EQ(store.finishedUnseen(), IDSet{});
    EXPECT_EQ(store.outputMatched(), IDSet({"w"}));

    // The same done status as an event marks and reports the pane once more.
    EXPECT_EQ(store.applyTransitions(statusEvent("d", "done")), StateTransitionResult({}, {"d"}));
    // Likewise w was working already, yet the event runs the rule and so clears its output match.
    store.applyTransitions(statusEvent("w", "working"));
    EXPECT_EQ(store.outputMatched(), IDSet{});
}

// These events are dropped whole: no revision, no signal, no change to the pane. That differs from
// events with an unfamiliar status text, which do change it, and from the handled events without
// an id or record further down, which still raise the revision.
TEST_F(StateStoreTest, StatusEventsWithoutAUsableStatusAreIgnored)
{
    store.reconcileTransitions(snapshot({pane("p", AgentStatus::working)}));
    SignalLog changes(store);
    // A number or null is treated like a missing status, not like an unfamiliar one. The last row
    // is valid except for its event name, which lacks the final "d".
    const struct {
        const char *what;
        EventEnvelope event;
    } cases[] = {
        {"no agent_status", EventEnvelope("pane_agent_status_changed", JSONValue::object({{"pane_id", "p"}}))},
        {"numeric status",
         EventEnvelope("pane_agent_status_changed", JSONValue::object({{"pane_id", "p"}, {"agent_status", 2}}))},
        {"null status",
         EventEnvelope("pane_agent_status_changed", JSONValue::object({{"pane_id", "p"}, {"agent_status", nullptr}}))},
        {"no pane id", EventEnvelope("pane_agent_status_changed", JSONValue::object({{"agent_status", "blocked"}}))},
        {"data not an object", EventEnvelope("pane_agent_status_changed", JSONValue("blocked"))},
        {"unknown event name",
         EventEnvelope("pane_agent_status_change", JSONValue::object({{"pane_id", "p"}, {"agent_status", "blocked"}}))},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(store.applyTransitions(testCase.event), StateTransitionResult());
        EXPECT_EQ(store.revision(), 1);
        EXPECT_EQ(store.panes().at("p").agentStatus, AgentStatus::working);
        // Had one of these events been read as unknown or blocked, the working date would be gone.
        EXPECT_TRUE(store.workingSince().contains("p"));
    }
    EXPECT_TRUE(changes.take().empty());
}

// Text that matches no status is still a status: the pane becomes unknown and loses its working
// date. The match is case-sensitive, so "Blocked" starts no blocked date.
TEST_F(StateStoreTest, UnfamiliarStatusTextCountsAsUnknown)
{
    store.reconcileTransitions(snapshot({pane("p", AgentStatus::working)}));
    EXPECT_FALSE(store.apply(statusEvent("p", "Blocked")));
    EXPECT_EQ(store.panes().at("p").agentStatus, AgentStatus::unknown);
    EXPECT_TRUE(store.workingSince().empty());
    EXPECT_TRUE(store.blockedSince().empty());
    EXPECT_EQ(store.revision(), 2);
}

// A status event carries no tokens, so the store drops the old ones instead of keeping them beside
// a status they were not sent with. The next snapshot brings the full record back.
TEST_F(StateStoreTest, StatusEventDropsTokensUntilTheNextSnapshot)
{
    PaneInfo withTokens = pane("p", AgentStatus::working);
    withTokens.tokens = std::map<std::string, std::string>{{"nh", "v1:a"}, {"nh_parent", "r"}};
    withTokens.title = "build";
    store.reconcileTransitions(snapshot({withTokens}));

    store.applyTransitions(statusEvent("p", "blocked"));
    // Only the status and the tokens may differ; comparing the whole record shows that the title
    // and the ids have survived.
    PaneInfo expected = withTokens;
    expected.agentStatus = AgentStatus::blocked;
    expected.tokens.reset();
    EXPECT_EQ(store.panes().at("p"), expected);

    // Same status, but the snapshot's record has tokens again: a change, and no transition.
    withTokens.agentStatus = AgentStatus::blocked;
    EXPECT_EQ(store.reconcileTransitions(snapshot({withTokens})), StateTransitionResult());
    EXPECT_EQ(store.panes().at("p"), withTokens);
    // Three steps, three changes: the first snapshot, the event, and the snapshot that differs
    // from the stored record in its tokens alone. Snapshots are therefore compared by whole
    // record, not only by status.
    EXPECT_EQ(store.revision(), 3);
}

// A record that comes with a pane event is stored and dated, but it is not judged as a transition:
// even a pane that arrives blocked is left out of the result.
TEST_F(StateStoreTest, PaneEventsStoreRecordsWithoutReportingTransitions)
{
    store.reconcileTransitions(snapshot({pane("d", AgentStatus::done)}));
    ASSERT_EQ(store.finishedUnseen(), IDSet({"d"}));

    for (const char *name : {"pane_created", "pane_moved", "pane_agent_detected"}) {
        SCOPED_TRACE(name);
        StateStore fresh(clock);
        EXPECT_EQ(fresh.applyTransitions(paneEvent(name, pane("c", AgentStatus::blocked))), StateTransitionResult());
        EXPECT_EQ(fresh.panes().at("c").agentStatus, AgentStatus::blocked);
        // The date is set although nothing was reported, so a later look at blockedSince still
        // finds when the pane blocked.
        EXPECT_TRUE(fresh.blockedSince().contains("c"));
        EXPECT_TRUE(fresh.finishedUnseen().empty());
        EXPECT_EQ(fresh.revision(), 1);
    }

    // "pane_focused" with a record: stored, focused, its finished mark cleared: +2.
    EXPECT_EQ(store.applyTransitions(paneEvent("pane_focused", pane("d", AgentStatus::done))), StateTransitionResult());
    EXPECT_EQ(store.focusedPaneID(), "d");
    EXPECT_TRUE(store.finishedUnseen().empty());
    EXPECT_EQ(store.revision(), 3);
}

// Focus that arrives in a snapshot does not clear a mark set earlier, unlike a pane_focused event.
// Here d is done in both snapshots, so its status does not change and the mark from the first one
// stays.
TEST_F(StateStoreTest, FocusFromASnapshotLeavesTheFinishedMark)
{
    store.reconcileTransitions(snapshot({pane("d", AgentStatus::done), pane("e", AgentStatus::idle)}, "e"));
    store.reconcileTransitions(snapshot({pane("d", AgentStatus::done), pane("e", AgentStatus::idle)}, "d"));
    EXPECT_EQ(store.focusedPaneID(), "d");
    EXPECT_EQ(store.finishedUnseen(), IDSet({"d"}));
    EXPECT_EQ(store.revision(), 2);

    // A pane that finishes in the snapshot that focuses it is not marked.
    StateStore fresh(clock);
    fresh.reconcileTransitions(snapshot({pane("w", AgentStatus::working)}));
    // The focus inside the new snapshot decides, not the one stored before: w had no focus while
    // it was working, yet its step to idle is not reported.
    EXPECT_EQ(fresh.reconcileTransitions(snapshot({pane("w", AgentStatus::idle)}, "w")), StateTransitionResult());
}

// The store knows these event names, but the id or the record is missing, incomplete or of the
// wrong type. There is nothing to apply, so panes, focus and matches stay as they are and just the
// revision moves.
TEST_F(StateStoreTest, HandledEventsWithoutIDOrRecordOnlyRaiseTheRevision)
{
    store.reconcileTransitions(snapshot({pane("p", AgentStatus::working)}));
    const EventEnvelope cases[] = {
        EventEnvelope("pane_created", JSONValue::object({{"pane", JSONValue::object({{"pane_id", "x"}})}})),
        EventEnvelope("pane_moved", nullptr),
        EventEnvelope("pane_agent_detected", JSONValue::object({{"pane", nullptr}})),
        EventEnvelope("pane_focused", JSONValue::object({})),
        EventEnvelope("pane_exited", JSONValue::object({{"pane_id", 4}})),
        EventEnvelope("pane_closed", JSONValue::object({})),
        EventEnvelope("pane_output_matched", JSONValue::array({})),
    };
    std::int64_t revision = store.revision();
    for (const EventEnvelope &event : cases) {
        SCOPED_TRACE(event.event);
        EXPECT_EQ(store.applyTransitions(event), StateTransitionResult());
        // Counts along with the store: it starts at 1 after the snapshot and must grow by exactly
        // one per event, whatever the event lacked.
        EXPECT_EQ(store.revision(), ++revision);
        EXPECT_EQ(store.panes().size(), 1u);
        EXPECT_FALSE(store.focusedPaneID().has_value());
        EXPECT_TRUE(store.outputMatched().empty());
    }
}

// Both event names remove a pane completely. Leaving an id behind in one of the sets or date maps
// would keep a mark on a pane that no longer exists.
TEST_F(StateStoreTest, ExitedOrClosedPanesAreForgottenWithTheirMarks)
{
    for (const char *name : {"pane_exited", "pane_closed"}) {
        SCOPED_TRACE(name);
        StateStore fresh(clock);
        fresh.reconcileTransitions(snapshot({pane("d", AgentStatus::done), pane("w", AgentStatus::working)}));
        // Gives d an output match besides its finished mark, so that the single event below has
        // two marks to clear.
        fresh.applyTransitions(idEvent("pane_output_matched", "d"));
        fresh.applyTransitions(idEvent(name, "d"));
        fresh.applyTransitions(idEvent(name, "w"));
        EXPECT_TRUE(fresh.panes().empty());
        EXPECT_TRUE(fresh.finishedUnseen().empty());
        EXPECT_TRUE(fresh.outputMatched().empty());
        EXPECT_TRUE(fresh.workingSince().empty());
        // One each for the snapshot, the output match and the two removals.
        EXPECT_EQ(fresh.revision(), 4);
    }
}

// Becoming blocked leaves the match in place, since the pane has not moved on from that output;
// working again removes it.
TEST_F(StateStoreTest, OutputMatchLastsUntilThePaneWorksAgain)
{
    store.reconcileTransitions(snapshot({pane("p", AgentStatus::idle)}));
    store.applyTransitions(idEvent("pane_output_matched", "p"));
    store.applyTransitions(statusEvent("p", "blocked"));
    EXPECT_EQ(store.outputMatched(), IDSet({"p"}));
    store.applyTransitions(statusEvent("p", "working"));
    EXPECT_EQ(store.outputMatched(), IDSet{});
}

// A snapshot is the full list of panes, so an empty one forgets them all, and that is not reported
// as a transition.
TEST_F(StateStoreTest, APaneMissingFromASnapshotIsForgottenAndReturnsAsNew)
{
    store.reconcileTransitions(snapshot({pane("a", AgentStatus::blocked), pane("b", AgentStatus::done)}));
    EXPECT_EQ(store.reconcileTransitions(snapshot({})), StateTransitionResult());
    EXPECT_TRUE(store.panes().empty());
    EXPECT_TRUE(store.finishedUnseen().empty());
    EXPECT_TRUE(store.blockedSince().empty());

    // The same panes are reported again because nothing about them was remembered. With their old
    // statuses kept, this snapshot would give an empty result.
    EXPECT_EQ(store.reconcileTransitions(snapshot({pane("a", AgentStatus::blocked), pane("b", AgentStatus::done)})),
              StateTransitionResult({"a"}, {"b"}));
    EXPECT_EQ(store.revision(), 3);
}

// The reverse of the rule for panes: when a tab or workspace id occurs twice, the last record is
// kept, not the first.
TEST_F(StateStoreTest, SnapshotTabsAndWorkspacesByIDLaterWins)
{
    Snapshot tabs = snapshot({pane("p", AgentStatus::idle)});
    // Both tabs get the id "t" and differ only in their label, which shows the one that was kept.
    for (const char *label : {"first", "second"}) {
        TabInfo tab;
        tab.tabID = "t";
        tab.workspaceID = "w";
        tab.label = label;
        tabs.tabs.push_back(tab);
    }
    for (const char *label : {"one", "two"}) {
        WorkspaceInfo workspace;
        workspace.workspaceID = "w";
        workspace.label = label;
        tabs.workspaces.push_back(workspace);
    }
    store.reconcileTransitions(tabs);
    EXPECT_EQ(store.tabs().size(), 1u);
    EXPECT_EQ(store.tabs().at("t").label, "second");
    EXPECT_EQ(store.workspaces().at("w").label, "two");
}

// Hydrating with known panes keeps their marks and dates, and it raises the revision even when
// nothing differs, where reconcileTransitions would leave it alone.
TEST_F(StateStoreTest, HydrateLoadsWithoutReporting)
{
    const Snapshot first =
        snapshot({pane("d", AgentStatus::done), pane("w", AgentStatus::working), pane("g", AgentStatus::idle)});
    store.reconcileTransitions(first);
    store.applyTransitions(idEvent("pane_output_matched", "g"));
    const TimePoint working = store.workingSince().at("w");
    SignalLog changes(store);

    clock.advance(1min);
    store.hydrate(first);
    // One for the snapshot, one for the output match and one for hydrating with the same data.
    EXPECT_EQ(store.revision(), 3);
    EXPECT_EQ(store.finishedUnseen(), IDSet({"d"}));
    EXPECT_EQ(store.workingSince().at("w"), working);
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"revision", 1}}));

    // A loaded snapshot drops what it lacks and dates what it has, adding no finished mark.
    store.hydrate(snapshot({pane("w", AgentStatus::blocked), pane("n", AgentStatus::done)}, "n"));
    // d carried the finished mark and g the output match; both panes are missing from the second
    // snapshot, so their marks go with them.
    EXPECT_EQ(store.finishedUnseen(), IDSet{});
    EXPECT_EQ(store.outputMatched(), IDSet{});
    EXPECT_EQ(keys(store.workingSince()), IDSet{});
    // w went from working to blocked in this load, so it is dated with the present time, a minute
    // after its working date.
    EXPECT_EQ(store.blockedSince().at("w"), clock.now());
    EXPECT_EQ(store.focusedPaneID(), "n");
    EXPECT_EQ(store.panes().size(), 2u);
    EXPECT_EQ(store.revision(), 4);
}

// Acknowledging a pane without a mark, stored or not, must be silent: a revision or signal here
// would announce a change that did not happen.
TEST_F(StateStoreTest, AcknowledgeClearsOnlyARealMark)
{
    store.reconcileTransitions(snapshot({pane("d", AgentStatus::done), pane("i", AgentStatus::idle)}));
    SignalLog changes(store);
    store.acknowledge("i");
    store.acknowledge("nobody");
    EXPECT_EQ(store.revision(), 1);
    EXPECT_TRUE(changes.take().empty());

    store.acknowledge("d");
    EXPECT_EQ(store.revision(), 2);
    EXPECT_EQ(store.derivedStatus("d"), RollupStatus::done); // stored done stays done
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"finishedUnseen", 1}, {"revision", 1}}));
}

// A pane's derived status combines its stored status with its finished mark, and the rollups take
// the most urgent derived status among the panes of a tab, of a workspace or of the whole store.
TEST_F(StateStoreTest, DerivedStatusAndRollups)
{
    store.reconcileTransitions(
        snapshot({pane("a", AgentStatus::working, "t1", "w1"), pane("b", AgentStatus::idle, "t1", "w1"),
                  pane("c", AgentStatus::unknown, "t2", "w1"), pane("d", AgentStatus::blocked, "t3", "w2")}));
    store.applyTransitions(statusEvent("a", "idle")); // finished unseen: shows as done
    store.applyTransitions(statusEvent("c", "working"));
    store.applyTransitions(statusEvent("c", "unknown")); // working -> unknown: no mark

    EXPECT_EQ(store.derivedStatus("a"), RollupStatus::done);
    EXPECT_EQ(store.derivedStatus("b"), RollupStatus::idle);
    EXPECT_EQ(store.derivedStatus("c"), RollupStatus::unknown);
    EXPECT_EQ(store.derivedStatus("zz"), RollupStatus::unknown);
    // "t1" holds a, idle but marked and so shown as done, and b, which is idle; done outranks
    // idle. Rolling up the stored statuses instead would give idle. In "w1" the unknown c joins
    // them and changes nothing.
    EXPECT_EQ(store.rollupForTab("t1"), RollupStatus::done);
    EXPECT_EQ(store.rollupForTab("t2"), RollupStatus::unknown);
    // No pane matches, so this is the rollup of an empty list.
    EXPECT_EQ(store.rollupForTab("none"), RollupStatus::unknown);
    EXPECT_EQ(store.rollupForWorkspace("w1"), RollupStatus::done);
    EXPECT_EQ(store.rollupForWorkspace("w2"), RollupStatus::blocked);
    // d, alone in "w2", is blocked and outranks everything in "w1".
    EXPECT_EQ(store.overallStatus(), RollupStatus::blocked);

    // An unstored pane in finishedUnseen is still unknown.
    store.applyTransitions(statusEvent("ghost", "done"));
    EXPECT_TRUE(store.finishedUnseen().contains("ghost"));
    EXPECT_EQ(store.derivedStatus("ghost"), RollupStatus::unknown);
}

// Blocked panes come back sorted by id, not in the order of the snapshot, which lists z before a.
// Possibly stuck panes are judged by their working date alone.
TEST_F(StateStoreTest, BlockedPanesAndPossiblyStuckPanes)
{
    store.reconcileTransitions(snapshot({pane("z", AgentStatus::blocked), pane("w2", AgentStatus::working),
                                         pane("a", AgentStatus::blocked), pane("d", AgentStatus::done)}));
    clock.advance(10s);
    // w1 has a date but no record, and it starts ten seconds after w2. At `now` w2 has worked for
    // 10 seconds and w1 for 0.
    store.applyTransitions(statusEvent("w1", "working"));
    const TimePoint now = clock.now();

    std::vector<std::string> blocked;
    for (const PaneInfo &info : store.blockedPanes())
        blocked.push_back(info.paneID);
    EXPECT_EQ(blocked, (IDs{"a", "z"}));

    EXPECT_EQ(store.possiblyStuckPanes(10, now), IDs{"w2"}); // exactly the threshold counts
    EXPECT_EQ(store.possiblyStuckPanes(10.000001, now), IDs{});
    EXPECT_EQ(store.possiblyStuckPanes(0, now), (IDs{"w1", "w2"}));
    // The ends of the time range must not overflow: seen from the latest possible time both panes
    // have worked for ages, and seen from the earliest neither has started, so even a threshold of
    // 0 finds none.
    EXPECT_EQ(store.possiblyStuckPanes(1e9, TimePoint::max()), (IDs{"w1", "w2"}));
    EXPECT_EQ(store.possiblyStuckPanes(0, TimePoint::min()), IDs{});
    // A comparison with NaN is false, so no pane passes. Turning the test around to skip panes
    // below the threshold would let all of them through.
    EXPECT_EQ(store.possiblyStuckPanes(std::numeric_limits<double>::quiet_NaN(), now), IDs{});
}

// The subscriptions for single panes come first, sorted by pane id, followed by the shared ones,
// which name no pane. The flag decides whether the per-pane part is included; in an empty store it
// makes no difference.
TEST_F(StateStoreTest, CurrentSubscriptions)
{
    // Subscription names have a dot after "pane", while the events that arrive have an underscore
    // there, as in "pane_created".
    const std::vector<Subscription> shared = {{"pane.agent_detected"}, {"pane.created"}, {"pane.exited"}};
    EXPECT_EQ(store.currentSubscriptions(true), shared);

    store.reconcileTransitions(snapshot({pane("b", AgentStatus::idle), pane("a", AgentStatus::idle)}));
    EXPECT_EQ(store.currentSubscriptions(false), shared);
    std::vector<Subscription> perPane = {{"pane.agent_status_changed", "a"}, {"pane.agent_status_changed", "b"}};
    perPane.insert(perPane.end(), shared.begin(), shared.end());
    EXPECT_EQ(store.currentSubscriptions(true), perPane);
}

TEST_F(StateStoreTest, SignalsNameOnlyTheFieldsThatChanged)
{
    store.reconcileTransitions(snapshot({pane("p", AgentStatus::working)}));
    SignalLog changes(store);

    store.applyTransitions(statusEvent("p", "blocked"));
    // Going from working to blocked moves the pane from one date map to the other, so both maps
    // signal, along with the changed record.
    EXPECT_EQ(changes.take(),
              (std::map<std::string, int>{{"panes", 1}, {"workingSince", 1}, {"blockedSince", 1}, {"revision", 1}}));

    store.applyTransitions(idEvent("pane_output_matched", "p"));
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"outputMatched", 1}, {"revision", 1}}));
    store.applyTransitions(idEvent("pane_output_matched", "p"));
    // The id was already in the set, so the set does not signal, but the event was handled and
    // still counts as a revision.
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"revision", 1}}));

    // The pane is given exactly as it is stored, blocked and without tokens, so the added tab is
    // the only difference.
    Snapshot withTabs = snapshot({pane("p", AgentStatus::blocked)});
    withTabs.tabs.emplace_back();
    withTabs.tabs.back().tabID = "t1";
    withTabs.tabs.back().workspaceID = "w1";
    store.reconcileTransitions(withTabs);
    EXPECT_EQ(changes.take(), (std::map<std::string, int>{{"tabs", 1}, {"revision", 1}}));
}

// Checks on the function alone what the status event test sees through the store: the new status
// goes in, the tokens go out, and other fields such as cwd are copied unchanged.
TEST(StateStorePaneTest, WithAgentStatusChangesTheStatusAndDropsTokens)
{
    PaneInfo original = pane("p", AgentStatus::idle);
    original.tokens = std::map<std::string, std::string>{{"nh", "v1:x"}};
    original.cwd = "/src";
    PaneInfo expected = original;
    expected.agentStatus = AgentStatus::done;
    expected.tokens.reset();
    EXPECT_EQ(withAgentStatus(original, AgentStatus::done), expected);
}

} // namespace
} // namespace velquin
