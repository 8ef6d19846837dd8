/*
 * Drives AttentionPolicy through sequences of pane lists and checks the snapshot each evaluation
 * returns: its items, which of them are newly alerted, the counts of hidden worker asks and the
 * rolled-up status. The short pane specs become panes with tokens, the panes become a fresh tree,
 * and both go to one policy that remembers blocked spells, first-seen times and announcements
 * between calls. The order of evaluations and clock steps is therefore part of each test: a change
 * that no evaluation sees did not happen for the policy.
 */
#include "HerdrClient/State/AttentionPolicy.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Phase = AttentionItem::Phase;
using IDs = std::vector<std::string>;
using test::FakeClock;

// In seconds. Many tests advance 29 s and then 1 s to stand just before this limit and then
// exactly on it.
constexpr double grace = 30;

// Filled by position, so {"R"} is an idle root without an ask, and a root that asks must write
// std::nullopt for its parent.
struct PaneSpec {
    std::string id;
    AgentStatus status = AgentStatus::idle;
    std::optional<std::string> parent = std::nullopt; // "nh_parent"
    std::optional<std::string> ask = std::nullopt;    // the ask id of an "nh" token
};

PaneInfo paneOf(const PaneSpec &spec)
{
    PaneInfo pane;
    pane.paneID = spec.id;
    pane.terminalID = "term-" + spec.id;
    pane.workspaceID = "w1";
    pane.tabID = "t1";
    pane.agentStatus = spec.status;
    // Parent and ask share one map because a worker can have both. With neither, the tokens stay
    // unset.
    if (spec.parent || spec.ask) {
        std::map<std::string, std::string> tokens;
        if (spec.parent)
            tokens["nh_parent"] = *spec.parent;
        // The ask id gets a version prefix, so ask "a" travels as "v1:a" and comes back as signal
        // id "a".
        if (spec.ask)
            tokens["nh"] = "v1:" + *spec.ask;
        pane.tokens = tokens;
    }
    return pane;
}

std::vector<PaneInfo> panesOf(const std::vector<PaneSpec> &specs)
{
    std::vector<PaneInfo> panes;
    for (const PaneSpec &spec : specs)
        panes.push_back(paneOf(spec));
    return panes;
}

// Keeps the order of the items, so comparing ids also checks how the snapshot sorted them.
IDs idsOf(const std::vector<AttentionItem> &items)
{
    IDs ids;
    for (const AttentionItem &item : items)
        ids.push_back(item.id());
    return ids;
}

// By default a confirmed, dated question about a worker that is a herdr pane, which becomes an
// item when owner and worker are both live. Tests change one argument at a time to reach the stale
// and sub-agent paths.
EscalatedQuestion question(const std::string &id, const std::string &owner, const std::string &worker,
                           bool confirmed = true, std::string childKind = "herdr-pane")
{
    EscalatedQuestion q;
    q.id = id;
    q.ownerPaneID = owner;
    q.childPaneID = worker;
    q.childKind = std::move(childKind);
    q.question = "Which database?";
    q.since = TimePoint(1'700'000'000s);
    q.notificationConfirmed = confirmed;
    return q;
}

// One session as the runtime drives it: the tree rebuilt from the panes on every evaluation, time
// from a fake clock.
class Session {
public:
    // The policy looks for ask details below `home`. Only the test that loads them passes a folder
    // it has filled.
    explicit Session(std::filesystem::path home = "/nonexistent-home") : policy(std::move(home)) {}

    // Each call passes the complete pane list: a pane left out has gone, which differs from one
    // that is idle. The registry is not read, so parents come from tokens alone. Memory lives in
    // `policy`, so two sessions share nothing.
    AttentionSnapshot evaluate(const std::vector<PaneSpec> &specs, double gracePeriod = grace,
                               const PiHarnessJournal &journal = {}, bool loadAskDetails = false)
    {
        const std::vector<PaneInfo> panes = panesOf(specs);
        return policy.evaluate(panes, AgentTree(panes, "", false), journal, clock, gracePeriod, loadAskDetails);
    }

    FakeClock clock;
    AttentionPolicy policy;
};

// The reference points into `snapshot`, so a temporary snapshot may be used only within the same
// expression. A wrong count throws, which ends the test before front() could be called on an empty
// list.
const AttentionItem &onlyItem(const AttentionSnapshot &snapshot)
{
    if (snapshot.items.size() != 1)
        throw std::runtime_error("expected one item, got " + std::to_string(snapshot.items.size()));
    return snapshot.items.front();
}

// The limit is inclusive and is not rounded: with 30 s of grace, 29.9 s still waits and 30 s
// alerts, while 29.5 s of grace is not yet over after 29 s.
TEST(AttentionPolicyTest, ABlockedRootAlertsOnceItHasWaitedOutTheGracePeriod)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double grace;
        std::chrono::milliseconds elapsed;
        Phase phase;
    } cases[] = {
        {30, 0ms, Phase::grace},          {30, 29'000ms, Phase::grace},
        {30, 29'900ms, Phase::grace},     {30, 30'000ms, Phase::alerted},
        {30, 31'000ms, Phase::alerted},   {0, 0ms, Phase::alerted},
        {29, 29'000ms, Phase::alerted},   {29.5, 29'000ms, Phase::grace},
        {nan, 3'600'000ms, Phase::grace}, // cannot be compared: stays in grace
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << "grace " << testCase.grace << " after " << testCase.elapsed.count()
                                        << " ms");
        Session session;
        // Starts the spell. Without this first evaluation the second would be the first to see R
        // blocked, and no time would have passed.
        session.evaluate({{"R", AgentStatus::blocked}}, testCase.grace);
        const TimePoint firstSeen = session.clock.now();
        session.clock.advance(testCase.elapsed);
        const AttentionSnapshot snapshot = session.evaluate({{"R", AgentStatus::blocked}}, testCase.grace);
        const AttentionItem &item = onlyItem(snapshot);
        EXPECT_EQ(item.id(), "blocked:R:1");
        EXPECT_EQ(item.paneID(), "R");
        EXPECT_EQ(item.rootPaneID(), "R");
        EXPECT_TRUE(std::holds_alternative<AttentionItem::RootBlocked>(item.reason()));
        EXPECT_EQ(item.since(), firstSeen);
        EXPECT_EQ(item.phase(), testCase.phase);
        // The item counts as blocked in the overall status even while in grace; the phase affects
        // alerting only.
        EXPECT_EQ(snapshot.overallStatus, RollupStatus::blocked);
    }
}

TEST(AttentionPolicyTest, ABlockedRootIsAnnouncedOncePerBlockedSpell)
{
    Session session;
    const std::vector<PaneSpec> blocked = {{"R", AgentStatus::blocked}};
    EXPECT_TRUE(session.evaluate(blocked).newlyAlerted.empty());
    session.clock.advance(29s);
    EXPECT_TRUE(session.evaluate(blocked).newlyAlerted.empty());
    session.clock.advance(1s);
    // Announced in the one evaluation that first finds the 30 s over. A second later the item is
    // still alerted but no longer new.
    EXPECT_EQ(idsOf(session.evaluate(blocked).newlyAlerted), IDs{"blocked:R:1"});
    session.clock.advance(1s);
    AttentionSnapshot later = session.evaluate(blocked);
    EXPECT_EQ(onlyItem(later).phase(), Phase::alerted);
    EXPECT_TRUE(later.newlyAlerted.empty());

    // Unblocked, then blocked again: a new spell with its own number, time and announcement.
    session.clock.advance(10s);
    // The policy has to see R working for the spell to end; this evaluation is what makes the next
    // spell number 2.
    const AttentionSnapshot working = session.evaluate({{"R", AgentStatus::working}});
    EXPECT_TRUE(working.items.empty());
    EXPECT_EQ(working.overallStatus, RollupStatus::working);
    session.clock.advance(10s);
    const TimePoint secondSpell = session.clock.now();
    const AttentionSnapshot again = session.evaluate(blocked);
    EXPECT_EQ(onlyItem(again).id(), "blocked:R:2");
    EXPECT_EQ(onlyItem(again).since(), secondSpell);
    EXPECT_EQ(onlyItem(again).phase(), Phase::grace);
    session.clock.advance(29s);
    EXPECT_TRUE(session.evaluate(blocked).newlyAlerted.empty());
    session.clock.advance(1s);
    EXPECT_EQ(idsOf(session.evaluate(blocked).newlyAlerted), IDs{"blocked:R:2"});
}

TEST(AttentionPolicyTest, BlockedTimesAreThePolicysOwn)
{
    // A pane first seen blocked now gets its own time, not one from earlier; an idle spell between
    // two evaluations is invisible, so the spell continues.
    Session session;
    // Makes R known before it blocks, so the expected time can only be when it was first seen
    // blocked, not when the pane was first seen.
    session.evaluate({{"R", AgentStatus::idle}});
    session.clock.advance(100s);
    const TimePoint first = session.clock.now();
    EXPECT_EQ(onlyItem(session.evaluate({{"R", AgentStatus::blocked}})).since(), first);
    session.clock.advance(100s);
    EXPECT_EQ(onlyItem(session.evaluate({{"R", AgentStatus::blocked}})).since(), first);
}

TEST(AttentionPolicyTest, APaneThatLeavesAndReturnsIsANewPane)
{
    Session session;
    // S is the control: it stays blocked throughout, so its item and its announcement must survive
    // what happens to R.
    session.evaluate({{"R", AgentStatus::blocked}, {"S", AgentStatus::blocked}});
    session.clock.advance(30s);
    EXPECT_EQ(idsOf(session.evaluate({{"R", AgentStatus::blocked}, {"S", AgentStatus::blocked}}).newlyAlerted),
              (IDs{"blocked:R:1", "blocked:S:1"}));

    // R leaves the tree (herdr restarted); S stays blocked all along.
    session.clock.advance(5s);
    // R is left out, not idle. That drops its spell count and its announcements, which is why it
    // returns as blocked:R:1 and not blocked:R:2.
    const AttentionSnapshot gone = session.evaluate({{"S", AgentStatus::blocked}});
    EXPECT_EQ(idsOf(gone.items), IDs{"blocked:S:1"});
    EXPECT_TRUE(gone.newlyAlerted.empty());

    // R's id comes back blocked: spell 1 again, from the new time, and it is announced again.
    session.clock.advance(5s);
    const TimePoint back = session.clock.now();
    const AttentionSnapshot returned = session.evaluate({{"R", AgentStatus::blocked}, {"S", AgentStatus::blocked}});
    EXPECT_EQ(idsOf(returned.items), (IDs{"blocked:R:1", "blocked:S:1"}));
    EXPECT_EQ(returned.items[0].since(), back);
    EXPECT_EQ(returned.items[0].phase(), Phase::grace);
    EXPECT_TRUE(returned.newlyAlerted.empty());
    session.clock.advance(30s);
    EXPECT_EQ(idsOf(session.evaluate({{"R", AgentStatus::blocked}, {"S", AgentStatus::blocked}}).newlyAlerted),
              IDs{"blocked:R:1"});

    // The same for an explicit ask: republished while the pane stays, it is not announced again;
    // after the pane left and came back, it is.
    const std::vector<PaneSpec> asking = {{"A", AgentStatus::idle, std::nullopt, "a1"}};
    EXPECT_EQ(idsOf(session.evaluate(asking).newlyAlerted), IDs{"nh:A:a1"});
    // The ask is gone but the pane is still there, so the policy keeps the memory of having
    // announced a1. The empty evaluation further down removes the pane and that memory with it.
    session.evaluate({{"A", AgentStatus::idle}});
    EXPECT_TRUE(session.evaluate(asking).newlyAlerted.empty());
    session.evaluate({});
    EXPECT_EQ(idsOf(session.evaluate(asking).newlyAlerted), IDs{"nh:A:a1"});
}

TEST(AttentionPolicyTest, AnExplicitAskOfARootAlertsAtOnce)
{
    Session session;
    // The outer session is used only after the loop, and its clock has not moved by then. Each
    // status gets a fresh session, since the same ask would otherwise be new only the first time.
    const TimePoint firstBlocked = session.clock.now();
    for (const AgentStatus status : {AgentStatus::blocked, AgentStatus::idle, AgentStatus::working}) {
        SCOPED_TRACE(std::string(rawValue(status)));
        Session fresh;
        const AttentionSnapshot snapshot = fresh.evaluate({{"R", status, std::nullopt, "a"}});
        const AttentionItem &item = onlyItem(snapshot);
        EXPECT_EQ(item.id(), "nh:R:a");
        EXPECT_EQ(item.paneID(), "R");
        EXPECT_EQ(item.rootPaneID(), "R");
        EXPECT_EQ(item.phase(), Phase::alerted);
        // Without details the bare signal dates from 1970.
        EXPECT_EQ(item.since(), TimePoint{});
        const auto *ask = std::get_if<AttentionItem::ExplicitAsk>(&item.reason());
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->signal.id, "a");
        EXPECT_EQ(ask->signal.pane, "R");
        EXPECT_FALSE(ask->signal.hasDetails());
        EXPECT_EQ(idsOf(snapshot.newlyAlerted), IDs{"nh:R:a"});
        EXPECT_EQ(snapshot.overallStatus, RollupStatus::blocked);
    }

    // While blocked R asks, no blocked item; once the ask is gone the blocked spell shows from the
    // time R was first seen blocked, so it may alert (and be announced) at once.
    EXPECT_EQ(idsOf(session.evaluate({{"R", AgentStatus::blocked, std::nullopt, "a"}}).newlyAlerted), IDs{"nh:R:a"});
    // The spell keeps running beneath the ask: 31 s pass while only the ask is shown, so the
    // blocked item is past its 30 s the moment it appears.
    session.clock.advance(31s);
    EXPECT_TRUE(session.evaluate({{"R", AgentStatus::blocked, std::nullopt, "a"}}).newlyAlerted.empty());
    const AttentionSnapshot askGone = session.evaluate({{"R", AgentStatus::blocked}});
    EXPECT_EQ(onlyItem(askGone).id(), "blocked:R:1");
    EXPECT_EQ(onlyItem(askGone).since(), firstBlocked);
    EXPECT_EQ(onlyItem(askGone).phase(), Phase::alerted);
    EXPECT_EQ(idsOf(askGone.newlyAlerted), IDs{"blocked:R:1"});
}

TEST(AttentionPolicyTest, AnAsksDetailsDateItsItemWhenTheyMayBeRead)
{
    fileTests::TemporaryFolder home;
    const std::filesystem::path asks = home.path() / ".pi/agent/velquin/asks";
    std::filesystem::create_directories(asks);
    // The file is named after the ask id. Its time is in milliseconds, so 1700000000500 is half a
    // second after 1'700'000'000 s.
    fileTests::writePlainFile(asks / "a.json",
                              R"({"v":1,"id":"a","kind":"approval","q":"Deploy to prod?","since":1700000000500})");
    // Stands in for the session's clock: the expected first-seen time holds because each new
    // FakeClock starts at the same time and this test advances none.
    const FakeClock clock;
    const struct {
        bool loadAskDetails;
        TimePoint since;
        std::string question;
        std::optional<TimePoint> firstSeen;
    } cases[] = {
        {true, TimePoint(1'700'000'000'500ms), "Deploy to prod?", std::nullopt},
        // Without details the ask has no time of its own: it sorts as 1970 and is aged from now.
        {false, TimePoint{}, "", clock.now()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.loadAskDetails);
        Session session(home.path());
        const AttentionSnapshot snapshot =
            session.evaluate({{"R", AgentStatus::working, std::nullopt, "a"}}, grace, {}, testCase.loadAskDetails);
        const AttentionItem &item = onlyItem(snapshot);
        EXPECT_EQ(item.since(), testCase.since);
        EXPECT_EQ(item.firstSeen(), testCase.firstSeen);
        // The time shown to the user is the first-seen time if there is one, otherwise the ask's
        // own.
        EXPECT_EQ(item.shownSince(), testCase.firstSeen.value_or(testCase.since));
        EXPECT_EQ(std::get<AttentionItem::ExplicitAsk>(item.reason()).signal.q, testCase.question);
    }
}

TEST(AttentionPolicyTest, AnAskWithoutATimeOfItsOwnIsDatedFromWhenItWasFirstSeen)
{
    Session session;
    const TimePoint asked = session.clock.now();
    // Searches for the ask instead of taking the only item, and returns an optional on both paths
    // so that the lambda has one return type.
    const auto firstSeenOf = [&](const std::vector<PaneSpec> &panes) {
        const AttentionSnapshot snapshot = session.evaluate(panes);
        const auto ask = std::find_if(snapshot.items.begin(), snapshot.items.end(), [](const AttentionItem &item) {
            return std::holds_alternative<AttentionItem::ExplicitAsk>(item.reason());
        });
        EXPECT_NE(ask, snapshot.items.end());
        // EXPECT_NE does not stop the test, so the end iterator must be caught here before it is
        // dereferenced.
        if (ask == snapshot.items.end())
            return std::optional<TimePoint>();
        EXPECT_EQ(ask->since(), TimePoint{}) << "still ordered as 1970";
        return ask->firstSeen();
    };

    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "a"}}), asked);
    session.clock.advance(90s);
    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "a"}}), asked);

    // A status event drops the pane's tokens until the next snapshot: the same ask then is no newer.
    session.clock.advance(5s);
    // With the token missing, the blocked spell shows in place of the ask. The first-seen time
    // must outlast this gap: when the ask returns, 100 s after it was first seen, it still has the
    // original time.
    EXPECT_EQ(onlyItem(session.evaluate({{"R", AgentStatus::blocked}})).id(), "blocked:R:1");
    session.clock.advance(5s);
    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "a"}}), asked);

    // Another ask of the pane is new, and the first is forgotten.
    session.clock.advance(60s);
    const TimePoint second = session.clock.now();
    // Only the pane's latest ask is remembered. Seeing b drops a, so when a returns a minute later
    // it is dated from that moment.
    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "b"}}), second);
    session.clock.advance(60s);
    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "a"}}), session.clock.now());

    // A pane that leaves and returns is another pane.
    session.evaluate({});
    // Time moves on after the pane has gone, so a first-seen time kept by mistake would differ
    // from the one expected.
    session.clock.advance(60s);
    EXPECT_EQ(firstSeenOf({{"R", AgentStatus::blocked, std::nullopt, "a"}}), session.clock.now());
}

TEST(AttentionPolicyTest, AnEscalationWithoutItsTimeIsDatedFromWhenItWasFirstSeen)
{
    Session session;
    EscalatedQuestion undated = question("q1", "R", "W");
    // The zero time is what marks a question as undated; q2 keeps its date and so gets no
    // first-seen time.
    undated.since = TimePoint{};
    PiHarnessJournal journal;
    journal.escalations = {undated, question("q2", "S", "X")};
    const std::vector<PaneSpec> panes = {{"R"}, {"W"}, {"S"}, {"X"}};
    const TimePoint seen = session.clock.now();
    // Only this evaluation fixes the first-seen time. The next one, 120 s later, must still report
    // it.
    session.evaluate(panes, grace, journal);
    session.clock.advance(120s);

    const AttentionSnapshot snapshot = session.evaluate(panes, grace, journal);
    ASSERT_EQ(idsOf(snapshot.items), (IDs{"escalation:q1", "escalation:q2"}));
    EXPECT_EQ(snapshot.items[0].since(), TimePoint{});
    EXPECT_EQ(snapshot.items[0].shownSince(), seen);
    EXPECT_EQ(snapshot.items[1].firstSeen(), std::nullopt) << "a dated escalation keeps its own time";
    EXPECT_EQ(snapshot.items[1].shownSince(), TimePoint(1'700'000'000s));

    // Gone from the journal and back: seen anew.
    journal.escalations = {question("q2", "S", "X")};
    session.evaluate(panes, grace, journal);
    journal.escalations = {undated};
    session.clock.advance(30s);
    EXPECT_EQ(onlyItem(session.evaluate(panes, grace, journal)).shownSince(), session.clock.now());
}

TEST(AttentionPolicyTest, AWorkerNeverAlertsAndCountsUnderItsRoot)
{
    // Hidden asks and active workers are separate counts. A blocked worker is in both, and in the
    // first only once even if it also asks; an idle one that asks is only hidden, so its root
    // still reads "finished". A root with nothing to count is missing from the map, not present
    // with zero.
    const struct {
        const char *what;
        PaneSpec worker;
        std::map<std::string, std::int64_t> hidden;
        std::map<std::string, IDs> active;
        RollupStatus overall;
        const char *rootState;
    } cases[] = {
        {"blocked",
         {"W", AgentStatus::blocked, "R"},
         {{"R", 1}},
         {{"R", {"W"}}},
         RollupStatus::working,
         "waiting on 1 worker"},
        {"blocked and asking counts once",
         {"W", AgentStatus::blocked, "R", "a"},
         {{"R", 1}},
         {{"R", {"W"}}},
         RollupStatus::working,
         "waiting on 1 worker"},
        {"idle and asking", {"W", AgentStatus::idle, "R", "a"}, {{"R", 1}}, {}, RollupStatus::idle, "finished"},
        {"working", {"W", AgentStatus::working, "R"}, {}, {{"R", {"W"}}}, RollupStatus::working, "waiting on 1 worker"},
        {"done", {"W", AgentStatus::done, "R"}, {}, {}, RollupStatus::idle, "finished"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        Session session;
        const std::vector<PaneSpec> panes = {{"R", AgentStatus::idle}, testCase.worker};
        session.evaluate(panes);
        // Far beyond the 30 s of grace, so the lack of items comes from W being a worker, not from
        // it still waiting.
        session.clock.advance(1h);
        const AttentionSnapshot snapshot = session.evaluate(panes);
        EXPECT_TRUE(snapshot.items.empty());
        EXPECT_TRUE(snapshot.newlyAlerted.empty());
        EXPECT_EQ(snapshot.hiddenChildAskCount, testCase.hidden);
        EXPECT_EQ(snapshot.activeWorkers, testCase.active);
        EXPECT_EQ(snapshot.overallStatus, testCase.overall);
        EXPECT_EQ(snapshot.state("R", panesOf(panes)), testCase.rootState);
    }
}

TEST(AttentionPolicyTest, WorkersGroupUnderTheirRootAtAnyDepth)
{
    Session session;
    // W3 works for W1, which works for R; the root's own item hides its workers from its state.
    const std::vector<PaneSpec> panes = {
        {"W3", AgentStatus::working, "W1"}, {"R", AgentStatus::blocked}, {"W1", AgentStatus::blocked, "R"},
        {"W2", AgentStatus::working, "R"},  {"X", AgentStatus::done},    {"Y", AgentStatus::idle, "X", "y"},
    };
    const AttentionSnapshot snapshot = session.evaluate(panes);
    EXPECT_EQ(idsOf(snapshot.items), IDs{"blocked:R:1"});
    EXPECT_EQ(snapshot.activeWorkers, (std::map<std::string, IDs>{{"R", {"W1", "W2", "W3"}}}));
    EXPECT_EQ(snapshot.hiddenChildAskCount, (std::map<std::string, std::int64_t>{{"R", 1}, {"X", 1}}));
    EXPECT_EQ(snapshot.state("R", panesOf(panes)), "blocked-in-grace");
    // R has three active workers but waits on none of them, because its own blocked item takes
    // precedence.
    EXPECT_TRUE(snapshot.waitingWorkers("R").empty());
    EXPECT_EQ(snapshot.tree, AgentTree(panesOf(panes), "", false));
}

TEST(AttentionPolicyTest, ConfirmedEscalationsOfLiveOwnersAlertAtOnce)
{
    // A missing worker pane is tested first: it drops the question outright, so an unconfirmed q2
    // is not even stale. After that, a missing confirmation or owner makes the question stale. Of
    // the live ones, q1 gives way only to an ask of its owner with that same id, so that one
    // question is not shown twice.
    const struct {
        const char *what;
        std::vector<PaneSpec> panes;
        std::vector<EscalatedQuestion> escalations;
        IDs items;
        IDs stale;
    } cases[] = {
        {"confirmed, owner and worker live",
         {{"R"}, {"W", AgentStatus::working, "R"}},
         {question("q1", "R", "W")},
         {"escalation:q1"},
         {}},
        {"the owner's explicit ask with the same id shows it instead",
         {{"R", AgentStatus::idle, std::nullopt, "q1"}, {"W", AgentStatus::working, "R"}},
         {question("q1", "R", "W")},
         {"nh:R:q1"},
         {}},
        {"an ask of another id does not",
         {{"R", AgentStatus::idle, std::nullopt, "a"}, {"W"}},
         {question("q1", "R", "W")},
         {"escalation:q1", "nh:R:a"},
         {}},
        {"unconfirmed is stale", {{"R"}, {"W"}}, {question("q1", "R", "W", false)}, {}, {"q1"}},
        {"owner gone is stale", {{"W"}}, {question("q1", "R", "W")}, {}, {"q1"}},
        {"worker pane gone: dropped, even unconfirmed",
         {{"R"}},
         {question("q1", "R", "W"), question("q2", "R", "W", false)},
         {},
         {}},
        {"a sub-agent worker is not looked up",
         {{"R"}},
         {question("q1", "R", "sa-1", true, "pi-subagent")},
         {"escalation:q1"},
         {}},
        {"stale ones keep journal order",
         {{"R"}, {"W"}},
         {question("q2", "R", "W", false), question("q1", "gone", "W"), question("q3", "R", "W")},
         {"escalation:q3"},
         {"q2", "q1"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        Session session;
        PiHarnessJournal journal;
        journal.escalations = testCase.escalations;
        const AttentionSnapshot snapshot = session.evaluate(testCase.panes, grace, journal);
        EXPECT_EQ(idsOf(snapshot.items), testCase.items);
        // Each item is new at once, although the clock never moves: neither escalations nor
        // explicit asks wait for the grace period.
        EXPECT_EQ(idsOf(snapshot.newlyAlerted), testCase.items);
        IDs stale;
        for (const EscalatedQuestion &q : snapshot.staleEscalations)
            stale.push_back(q.id);
        EXPECT_EQ(stale, testCase.stale);
        EXPECT_EQ(snapshot.staleEscalationCount, static_cast<std::int64_t>(testCase.stale.size()));
    }
}

TEST(AttentionPolicyTest, AnEscalationIsAnItemOfItsOwnersRoot)
{
    Session session;
    PiHarnessJournal journal;
    journal.escalations = {question("q1", "O", "W")};
    // The owner O is itself a worker of R.
    const std::vector<PaneSpec> panes = {
        {"R", AgentStatus::working}, {"O", AgentStatus::working, "R"}, {"W", AgentStatus::blocked, "O"}};
    const AttentionSnapshot snapshot = session.evaluate(panes, grace, journal);
    const AttentionItem &item = onlyItem(snapshot);
    EXPECT_EQ(item.id(), "escalation:q1");
    EXPECT_EQ(item.paneID(), "O");
    EXPECT_EQ(item.rootPaneID(), "R");
    EXPECT_EQ(item.since(), TimePoint(1'700'000'000s));
    EXPECT_EQ(item.phase(), Phase::alerted);
    // The item belongs to the owner's pane; the worker appears only inside the reason.
    EXPECT_EQ(std::get<AttentionItem::Escalation>(item.reason()), (AttentionItem::Escalation{"q1", "W"}));
    // The one hidden ask is W, which is blocked. O is only working, and its escalation counts as
    // an item, not as a hidden ask.
    EXPECT_EQ(snapshot.hiddenChildAskCount, (std::map<std::string, std::int64_t>{{"R", 1}}));
    EXPECT_EQ(snapshot.state("R", panesOf(panes)), "asking");
    EXPECT_EQ(snapshot.overallStatus, RollupStatus::blocked);

    // Announced once, and still not again after its owner left and came back: the question, not
    // the pane, is what was announced.
    EXPECT_TRUE(session.evaluate(panes, grace, journal).newlyAlerted.empty());
    // With O gone the question turns stale, and W, whose parent is no longer live, is a root for
    // this one evaluation. When O returns the question is an item again but stays announced,
    // unlike an explicit ask, whose memory goes with its pane.
    session.evaluate({{"R"}, {"W", AgentStatus::blocked, "O"}}, grace, journal);
    EXPECT_TRUE(session.evaluate(panes, grace, journal).newlyAlerted.empty());
}

TEST(AttentionPolicyTest, ItemsSortByIDAlone)
{
    Session session;
    PiHarnessJournal journal;
    // The times run against the ids: the ask dates from 1970, the escalation from one second later
    // and the blocked panes from 2'000'000'000 s, so sorting by time would put the blocked ones
    // last.
    journal.escalations = {question("q1", "E", "W")};
    journal.escalations[0].since = TimePoint(1s);
    session.clock.set(TimePoint(2'000'000'000s));
    const AttentionSnapshot snapshot = session.evaluate({{"N", AgentStatus::idle, std::nullopt, "a"},
                                                         {"E"},
                                                         {"W"},
                                                         {"B2", AgentStatus::blocked},
                                                         {"B10", AgentStatus::blocked}},
                                                        0, journal);
    // Ids compare as text, so B10 comes before B2. The zero grace period alerts the blocked panes
    // at once, which lets the newly alerted list match the items in full, order included.
    EXPECT_EQ(idsOf(snapshot.items), (IDs{"blocked:B10:1", "blocked:B2:1", "escalation:q1", "nh:N:a"}));
    EXPECT_EQ(idsOf(snapshot.newlyAlerted), idsOf(snapshot.items));
}

TEST(AttentionPolicyTest, OverallStatusRollsUpOneStatusPerRoot)
{
    // Each root contributes one status: blocked if it has an item, even in grace, and working if
    // it is idle with active workers. Among roots, blocked outranks working and idle outranks
    // unknown. A finished worker adds nothing, so the done root stays done beside an idle worker.
    const struct {
        const char *what;
        std::vector<PaneSpec> panes;
        RollupStatus overall;
    } cases[] = {
        {"no panes", {}, RollupStatus::unknown},
        {"one done root", {{"R", AgentStatus::done}}, RollupStatus::done},
        {"idle and unknown roots", {{"R", AgentStatus::idle}, {"S", AgentStatus::unknown}}, RollupStatus::idle},
        {"a root with a grace item", {{"R", AgentStatus::blocked}, {"S", AgentStatus::working}}, RollupStatus::blocked},
        {"an idle root with working workers",
         {{"R", AgentStatus::idle}, {"W", AgentStatus::working, "R"}},
         RollupStatus::working},
        {"a worker's own status does not count",
         {{"R", AgentStatus::done}, {"W", AgentStatus::idle, "R"}},
         RollupStatus::done},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        Session session;
        EXPECT_EQ(session.evaluate(testCase.panes).overallStatus, testCase.overall);
    }
    Session empty;
    // Evaluating no panes gives exactly the default snapshot, so a caller can compare with that to
    // detect that there is nothing to show.
    EXPECT_EQ(empty.evaluate({}), AttentionSnapshot());
}

TEST(AttentionPolicyTest, ARepeatedPaneIDIsAnnouncedOnce)
{
    // The caller should not repeat ids; if it does, the later record is looked up and nothing is
    // announced twice.
    Session session;
    // With no grace period a blocked item would be announced at once as well, so the single id
    // also shows that the ask hides the blocked spell for both records.
    const AttentionSnapshot snapshot = session.evaluate(
        {{"R", AgentStatus::blocked, std::nullopt, "a"}, {"R", AgentStatus::blocked, std::nullopt, "a"}}, 0);
    EXPECT_EQ(idsOf(snapshot.newlyAlerted), IDs{"nh:R:a"});
}

} // namespace
} // namespace velquin
