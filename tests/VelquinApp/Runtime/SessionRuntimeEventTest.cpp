#include "VelquinApp/Runtime/SessionRuntime.h"

#include "HerdrClient/State/StateStore.h"
#include "SessionRuntimeTestSupport.h"
#include "support/ScriptedRequestSender.h"

#include <algorithm>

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
    if (!list || !list->arrayValue())
        return panes;
    for (const JSONValue &subscription : *list->arrayValue()) {
        const JSONValue *paneID = subscription.member("pane_id");
        if (paneID && paneID->stringValue())
            panes.push_back(*paneID->stringValue());
    }
    return panes;
}

JSONValue createdEvent(const PaneInfo &info) { return JSONValue::object({{"pane", info.encode()}}); }

class SessionRuntimeEventTest : public testing::Test, protected RuntimeFixture {
protected:
    // A runtime that knows `panes` and listens with per-pane status subscriptions.
    std::unique_ptr<SessionRuntime> started(std::vector<PaneInfo> panes)
    {
        standIn.setSnapshot(snapshotOf(std::move(panes)));
        auto runtime = makeRuntime();
        drive(runtime->pollOnce());
        runtime->start(&host);
        EXPECT_TRUE(standIn.waitForSubscribers(1, 5s));
        EXPECT_TRUE(spinUntil([&] { return host.rounds.size() == 1 && sleeper->pendingCount() == 1; }));
        return runtime;
    }

    std::size_t subscribeCount() const { return standIn.receivedRequests("events.subscribe").size(); }
};

TEST_F(SessionRuntimeEventTest, CreatedPaneOutsideTheSubscriptionResubscribesWithIt)
{
    auto runtime = started({pane("p1", AgentStatus::working)});
    ASSERT_EQ(subscribeCount(), 1u);
    EXPECT_EQ(perPaneSubscriptions(standIn.receivedRequests("events.subscribe")[0]), std::vector<std::string>{"p1"});

    const PaneInfo created = pane("p2", AgentStatus::idle);
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working), created}));
    ASSERT_EQ(standIn.pushEvent("pane_created", createdEvent(created)), 1u);

    // The stream is left, and after the pause it subscribes again with the new pane.
    ASSERT_TRUE(spinUntil([&] {
        const auto &asked = sleeper->requestedDurations();
        return std::find(asked.begin(), asked.end(), SessionRuntime::resubscribePause) != asked.end();
    }));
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
        std::size_t freshSnapshots;
    } cases[] = {
        {"created, already watched", "pane_created", pane("p1", AgentStatus::working), 0},
        {"created, gone again", "pane_created", pane("p2", AgentStatus::idle), 1},
        {"detected, gone again", "pane_agent_detected", pane("p3", AgentStatus::idle), 1},
    };
    for (const auto &c : cases) {
        test::HerdrStandIn server;
        server.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
        RecordingHost caseHost;
        auto runtime = makeRuntimeOn(server);
        drive(runtime->pollOnce());
        runtime->start(&caseHost);
        ASSERT_TRUE(server.waitForSubscribers(1, 5s)) << c.what;
        ASSERT_TRUE(spinUntil([&] { return caseHost.rounds.size() == 1; })) << c.what;
        const std::size_t snapshots = server.receivedRequests("session.snapshot").size();

        // The live list never shows the announced pane (any longer).
        ASSERT_EQ(server.pushEvent(c.event, createdEvent(c.announced)), 1u) << c.what;
        ASSERT_TRUE(spinUntil([&] {
            return caseHost.rounds.size() == 2 &&
                   server.receivedRequests("session.snapshot").size() == snapshots + c.freshSnapshots;
        })) << c.what;
        test::processPendingEvents();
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
    runtime->refreshEventSubscriptionPolicy();
    test::processPendingEvents();
    EXPECT_EQ(subscribeCount(), 1u);

    host.perPaneStatus = false;
    runtime->refreshEventSubscriptionPolicy();
    EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), false);
    ASSERT_TRUE(spinUntil([&] { return subscribeCount() == 2 && standIn.subscriberCount() == 1; }));
    EXPECT_TRUE(perPaneSubscriptions(standIn.receivedRequests("events.subscribe")[1]).empty());
    runtime->stop();

    // Without an event task nothing starts.
    runtime->refreshEventSubscriptionPolicy();
    EXPECT_FALSE(runtime->hasEventTask());
}

} // namespace
} // namespace velquin
