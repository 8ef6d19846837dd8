#include "VelquinApp/Runtime/SessionRuntime.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "SessionRuntimeTestSupport.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace velquin {
namespace {

using namespace runtimetest;
using Connection = SessionRuntime::Connection;

// The "pane_id"s of the per-pane subscriptions of one events.subscribe request, in order.
std::vector<std::string> perPaneSubscriptions(const test::HerdrStandIn::ReceivedRequest &request)
{
    std::vector<std::string> panes;
    const JSONValue *list = request.params.member("subscriptions");
    // A request without a subscriptions array gives an empty list, the same as one whose
    // subscriptions name no pane.
    if (!list || !list->arrayValue())
        return panes;
    for (const JSONValue &subscription : *list->arrayValue()) {
        // Subscriptions without a textual pane_id are skipped, so an empty result does not mean
        // that the request subscribed to nothing. The policy test relies on this.
        const JSONValue *paneID = subscription.member("pane_id");
        if (paneID && paneID->stringValue())
            panes.push_back(*paneID->stringValue());
    }
    return panes;
}

JSONValue createdEvent(const PaneInfo &info) { return JSONValue::object({{"pane", info.encode()}}); }

// Holds every pane read of the stand-in until opened; opened at the latest when it goes, so the
// stand-in's threads can end.
class ReadGate {
public:
    ~ReadGate() { open(); }
    void open()
    {
        {
            // The flag changes under the mutex that pass() waits with, so a reader between its
            // check and its sleep cannot miss the wake-up. The lock ends before the notification,
            // so woken readers need not queue behind it.
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and late arrivals: once the gate is open it stays
        // open, and later reads go straight through.
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Whether the host's last round reported the pane newly blocked or newly finished.
struct Reported {
    bool blocked = false;
    bool finished = false;
};

Reported reported(const RecordingHost &host, const std::string &paneID)
{
    // Before the first round there is no back() to look at; that counts as neither blocked nor
    // finished.
    if (host.rounds.empty())
        return {};
    const auto &transitions = host.rounds.back().transitions;
    // Only the newest round is searched. As soon as a later round is recorded, the answer is false
    // again unless that round names the pane too.
    const auto has = [&paneID](const std::vector<std::string> &ids) {
        return std::find(ids.begin(), ids.end(), paneID) != ids.end();
    };
    return {has(transitions.newlyBlockedPaneIDs), has(transitions.newlyFinishedPaneIDs)};
}

// The pane.read requests the stand-in received for that pane.
std::size_t readsOf(const test::HerdrStandIn &server, const std::string &paneID)
{
    std::size_t count = 0;
    for (const auto &request : server.receivedRequests("pane.read")) {
        const JSONValue *pane = request.params.member("pane_id");
        if (pane && pane->stringValue() && *pane->stringValue() == paneID)
            ++count;
    }
    return count;
}

class SessionRuntimeEventTest : public testing::Test, protected RuntimeFixture {
protected:
    // A runtime that knows `panes` and listens with per-pane status subscriptions.
    std::unique_ptr<SessionRuntime> started(std::vector<PaneInfo> panes)
    {
        standIn.setSnapshot(snapshotOf(std::move(panes)));
        auto runtime = makeRuntime();
        // This poll puts the panes into the store before the event task starts, so the first
        // subscription can already name them.
        drive(runtime->pollOnce());
        runtime->start(&host);
        EXPECT_TRUE(standIn.waitForSubscribers(1, 5s));
        // The first round must be over and the poll loop asleep before a test pushes anything.
        // Otherwise that round could mix with the round the event causes.
        EXPECT_TRUE(spinUntil([&] { return host.rounds.size() == 1 && sleeper->pendingCount() == 1; }));
        return runtime;
    }

    // Counts requests ever made, not streams still open: a stream that was replaced leaves this at
    // 2 while one subscriber remains.
    std::size_t subscribeCount() const { return standIn.receivedRequests("events.subscribe").size(); }
};

TEST_F(SessionRuntimeEventTest, CreatedPaneOutsideTheSubscriptionResubscribesWithIt)
{
    auto runtime = started({pane("p1", AgentStatus::working)});
    ASSERT_EQ(subscribeCount(), 1u);
    EXPECT_EQ(perPaneSubscriptions(standIn.receivedRequests("events.subscribe")[0]), std::vector<std::string>{"p1"});

    const PaneInfo created = pane("p2", AgentStatus::idle);
    // The snapshot has to list p2 before the event goes out. A pane that is announced but not in
    // the live list does not lead to a new subscription, as the next test shows.
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working), created}));
    ASSERT_EQ(standIn.pushEvent("pane_created", createdEvent(created)), 1u);

    // The stream is left, and after the pause it subscribes again with the new pane.
    ASSERT_TRUE(spinUntil([&] {
        // The poll loop sleeps on the same sleeper, so the pause is searched among all requested
        // durations instead of being expected as the last one.
        const auto &asked = sleeper->requestedDurations();
        return std::find(asked.begin(), asked.end(), SessionRuntime::resubscribePause) != asked.end();
    }));
    // The pause was requested but has not passed, so there must be no second request yet. This
    // would fail if the runtime subscribed again at once.
    EXPECT_EQ(subscribeCount(), 1u);
    sleeper->advance(SessionRuntime::resubscribePause);
    ASSERT_TRUE(spinUntil([&] { return subscribeCount() == 2; }));
    EXPECT_EQ(perPaneSubscriptions(standIn.receivedRequests("events.subscribe")[1]),
              (std::vector<std::string>{"p1", "p2"}));
    runtime->stop();
}

TEST_F(SessionRuntimeEventTest, AnnouncedPanesKeepTheStreamWhenNothingNewIsLive)
{
    const struct {
        const char *what;
        std::string event;
        PaneInfo announced;
        // The session.snapshot requests the event may cost beyond those already made: none for a
        // pane the stream already watches, one to look up a pane it does not.
        std::size_t freshSnapshots;
    } cases[] = {
        {"created, already watched", "pane_created", pane("p1", AgentStatus::working), 0},
        {"created, gone again", "pane_created", pane("p2", AgentStatus::idle), 1},
        {"detected, gone again", "pane_agent_detected", pane("p3", AgentStatus::idle), 1},
    };
    for (const auto &c : cases) {
        test::HerdrStandIn server;
        // This snapshot never changes within a case, so looking up p2 or p3 finds only p1.
        server.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
        RecordingHost caseHost;
        auto runtime = makeRuntimeOn(server);
        drive(runtime->pollOnce());
        runtime->start(&caseHost);
        ASSERT_TRUE(server.waitForSubscribers(1, 5s)) << c.what;
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 1; })) << c.what;
        // Taken after the first round, so that the polls made so far do not count towards
        // freshSnapshots.
        const std::size_t snapshots = server.receivedRequests("session.snapshot").size();

        // The live list never shows the announced pane (any longer).
        ASSERT_EQ(server.pushEvent(c.event, createdEvent(c.announced)), 1u) << c.what;
        ASSERT_TRUE(spinUntil([&] {
            return caseHost.rounds.size() == 2 &&
                   server.receivedRequests("session.snapshot").size() == snapshots + c.freshSnapshots;
        })) << c.what;
        test::processPendingEvents();
        // Leaving the stream would show here first: the sleeper is not advanced, so a new
        // subscription would still be waiting out its pause and the request count alone would not
        // reveal it.
        EXPECT_EQ(server.subscriberCount(), 1u) << c.what;
        EXPECT_EQ(server.receivedRequests("events.subscribe").size(), 1u) << c.what;
        runtime->stop();
        test::processPendingEvents();
    }
}

TEST_F(SessionRuntimeEventTest, RejectedSubscriptionMarksTheSessionUnavailableUntilAPollSucceeds)
{
    const struct {
        const char *what;
        // In the second case the message is the number 7, not text. The sentence then ends in
        // invalid_request and does not take up the code "bad".
        JSONValue error;
        std::string text;
    } cases[] = {
        {"message", JSONValue::object({{"code", "bad"}, {"message", "no such pane"}}),
         "herdr rejected the event subscription: no such pane"},
        {"numeric message", JSONValue::object({{"code", "bad"}, {"message", 7}}),
         "herdr rejected the event subscription: invalid_request"},
    };
    for (const auto &c : cases) {
        test::HerdrStandIn rejecting;
        rejecting.rejectSubscriptions(c.error);
        auto requests = std::make_shared<test::ScriptedRequestSender>();
        requests->setHandler("session.snapshot",
                             [](const JSONValue &) { return snapshotResult({pane("p1", AgentStatus::working)}); });
        // The first poll round waits until the rejection was seen.
        auto gate = requests->holdNext("session.snapshot");
        RecordingHost caseHost;
        auto runtime = makeRuntimeOn(rejecting, std::nullopt, requests);
        runtime->start(&caseHost);
        ASSERT_TRUE(spinUntil([&] { return runtime->error() == c.text; })) << c.what;
        EXPECT_EQ(runtime->connection(), Connection::unavailable) << c.what;
        EXPECT_TRUE(caseHost.rounds.empty()) << c.what;

        gate->open();
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 1; })) << c.what;
        EXPECT_EQ(runtime->connection(), Connection::connected) << c.what;
        EXPECT_EQ(runtime->error(), std::nullopt) << c.what;
        runtime->stop();
        test::processPendingEvents();
    }
}

TEST_F(SessionRuntimeEventTest, PolicyRefreshReplacesTheEventTaskOnlyOnAChange)
{
    auto runtime = started({pane("p1", AgentStatus::working)});
    // The host's answer is still the one the stream was started with, so the running stream must
    // be kept.
    runtime->refreshEventSubscriptionPolicy();
    test::processPendingEvents();
    EXPECT_EQ(subscribeCount(), 1u);

    host.perPaneStatus = false;
    runtime->refreshEventSubscriptionPolicy();
    EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), false);
    // Two requests but one subscriber: the new stream has opened and the old one is closed, not
    // left beside it.
    ASSERT_TRUE(spinUntil([&] { return subscribeCount() == 2 && standIn.subscriberCount() == 1; }));
    EXPECT_TRUE(perPaneSubscriptions(standIn.receivedRequests("events.subscribe")[1]).empty());
    runtime->stop();

    // Without an event task nothing starts.
    runtime->refreshEventSubscriptionPolicy();
    EXPECT_FALSE(runtime->hasEventTask());
}

// Pushes long alternating status events while the first pane read is held, then counts the reads.
// An extra pane, the closer, serves as a marker: its status changes after the burst, so seeing
// that change proves that the burst before it was handled.
TEST_F(SessionRuntimeEventTest, StatusBurstCostsAFewReadsPerPaneWhateverItsLengthAndTheLastStatusWins)
{
    const struct {
        const char *what;
        std::size_t panes;
        std::size_t eventsPerPane;
        const char *last;
    } cases[] = {
        {"one pane, short burst", 1, 200, "blocked"},       {"one pane, twenty times longer", 1, 4000, "blocked"},
        {"one pane, ending at work", 1, 4000, "working"},   {"many panes at once", 24, 300, "blocked"},
        {"many panes, ending at work", 24, 300, "working"},
    };
    // Reads of one prompt, each of them a few pane.read requests; the bound is the same for every
    // burst length: the read in flight when the burst began, one for the latest status, one spare.
    const std::size_t requestsPerPane = 3 * 2;
    const std::string prompt = test::loadScreenFixture("screens/claude/bash-permission.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::HerdrStandIn server;
        std::vector<std::string> ids;
        std::vector<PaneInfo> panes{pane("closer", AgentStatus::blocked)};
        for (std::size_t index = 0; index < c.panes; ++index) {
            ids.push_back("p" + std::to_string(index));
            panes.push_back(pane(ids.back(), AgentStatus::working));
        }
        server.setSnapshot(snapshotOf(panes));
        server.setPaneText("closer", "detection", prompt);
        RecordingHost caseHost;
        auto runtime = makeRuntimeOn(server);
        drive(runtime->pollOnce());
        runtime->start(&caseHost);
        ASSERT_TRUE(server.waitForSubscribers(1, 5s));
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 1; }));
        // The closer was read during the poll, before any gate existed, so reads held from now on
        // belong to the burst.
        ASSERT_TRUE(runtime->interactions().state("closer").has_value());
        auto gate = std::make_shared<ReadGate>();
        // Installed only after the first poll, which would otherwise wait on the closed gate for
        // the closer's prompt. The handler shares ownership of the gate, as it runs on after this
        // statement.
        server.setHandler("pane.read", [gate, prompt](const JSONValue &) -> test::HerdrStandIn::Reply {
            gate->pass();
            return JSONValue::object({{"read", JSONValue::object({{"text", prompt}, {"format", "text"}})}});
        });

        // Blocked and back, over and over, interleaved across the panes; the first read is held.
        const std::string other = std::string(c.last) == "blocked" ? "working" : "blocked";
        for (std::size_t step = 0; step < c.eventsPerPane; ++step) {
            // Counts back from the end so that the final event carries c.last. With 200 events,
            // step 199 gives 0 and sends the last status, step 198 gives 1 and sends the other
            // one, and step 0 gives 199 and also sends the other one.
            const bool lastParity = (c.eventsPerPane - 1 - step) % 2 == 0;
            for (const std::string &id : ids)
                ASSERT_EQ(server.pushEvent("pane_agent_status_changed", statusEvent(id, lastParity ? c.last : other)),
                          1u);
        }
        ASSERT_EQ(server.pushEvent("pane_agent_status_changed", statusEvent("closer", "working")), 1u);

        // The whole burst reaches the store while the first read is still out.
        ASSERT_TRUE(
            spinUntil([&] { return runtime->store().panes().at("closer").agentStatus == AgentStatus::working; }, 60s));
        std::size_t heldReads = 0;
        for (const std::string &id : ids)
            heldReads += readsOf(server, id);
        // The bound is for all panes together, not for each: while one read is out, even 24
        // blocked panes must not start another.
        EXPECT_LE(heldReads, 1u);

        // The closer finishing is seen in a round after every round of the burst.
        gate->open();
        // The closer goes from working to idle, which the host gets as newly finished.
        ASSERT_EQ(server.pushEvent("pane_agent_status_changed", statusEvent("closer", "idle")), 1u);
        ASSERT_TRUE(spinUntil([&] { return reported(caseHost, "closer").finished; }, 30s));

        const bool endsBlocked = std::string(c.last) == "blocked";
        // Kept as the baseline for the last check of the case, which expects these totals not to
        // move.
        std::map<std::string, std::size_t> reads;
        for (const std::string &id : ids) {
            reads[id] = readsOf(server, id);
            EXPECT_LE(reads[id], requestsPerPane) << id;
            EXPECT_EQ(runtime->store().panes().at(id).agentStatus,
                      endsBlocked ? AgentStatus::blocked : AgentStatus::working)
                << id;
            const auto state = runtime->interactions().state(id);
            // A pane that ends at work must have lost its prompt state, although it was blocked
            // for half of its events.
            EXPECT_EQ(state.has_value(), endsBlocked) << id;
            if (state && endsBlocked) {
                EXPECT_TRUE(state->interaction.has_value()) << id;
                EXPECT_EQ(state->phase, PaneInteractionPhase::idle) << id;
            }
            EXPECT_EQ(runtime->attention().blockedPaneIDs().contains(id), endsBlocked) << id;
        }

        // Nothing of the burst is left to read: the next round reads only what it is about.
        ASSERT_EQ(server.pushEvent("pane_agent_status_changed", statusEvent("closer", "blocked")), 1u);
        ASSERT_TRUE(spinUntil([&] { return reported(caseHost, "closer").blocked; }));
        for (const std::string &id : ids)
            EXPECT_EQ(readsOf(server, id), reads[id]) << id;
        runtime->stop();
        test::processPendingEvents();
    }
}

// pi names its ask before it reports the pane blocked, and a status event keeps a pane without its
// tokens until the next snapshot: the ask leaves attention for a moment and comes back. Whenever
// the host took the alert, the person hears of the ask exactly once.
TEST_F(SessionRuntimeEventTest, AnAskHiddenForAMomentByAStatusEventAlertsExactlyOnce)
{
    // The two orders differ in when the host takes the alert: in the first round, or only once the
    // status event has hidden the ask.
    for (const bool takenBeforeTheEvent : {true, false}) {
        SCOPED_TRACE(takenBeforeTheEvent ? "taken before the event" : "taken while the ask is hidden");
        test::HerdrStandIn server;
        PaneInfo asking = pane("p1", AgentStatus::working);
        // The token's value v1:ask-1 on pane p1 becomes the alert id nh:p1:ask-1 expected below.
        asking.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
        server.setSnapshot(snapshotOf({asking}));
        RecordingHost caseHost;
        // When false, the first round leaves the alert queued in the runtime, so it is still
        // pending when the event arrives.
        caseHost.takesAlerts = takenBeforeTheEvent;
        auto runtime = makeRuntimeOn(server);
        drive(runtime->pollOnce());
        runtime->start(&caseHost);
        ASSERT_TRUE(server.waitForSubscribers(1, 5s));
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 1; }));

        caseHost.takesAlerts = true;
        asking.agentStatus = AgentStatus::blocked;
        // The snapshot still carries the token, unlike the event, so the next poll can bring the
        // ask back.
        server.setSnapshot(snapshotOf({asking}));
        ASSERT_EQ(server.pushEvent("pane_agent_status_changed", statusEvent("p1", "blocked")), 1u);
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 2; }));
        ASSERT_TRUE(nextPollRound(*runtime));
        // The first poll restores the ask; the second gives a repeated alert the chance to show
        // itself.
        ASSERT_TRUE(nextPollRound(*runtime));

        EXPECT_EQ(caseHost.allAlertIDs(), std::vector<std::string>{"nh:p1:ask-1"});
        EXPECT_EQ(runtime->attention().blockedPaneIDs(), std::set<std::string>{"p1"});
        runtime->stop();
    }
}

} // namespace
} // namespace velquin
