#include "VelquinApp/Runtime/SessionRuntime.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "SessionRuntimeTestSupport.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <dirent.h>

namespace velquin {
namespace {

using namespace runtimetest;
using Connection = SessionRuntime::Connection;

const std::string bashPermission() { return test::loadScreenFixture("screens/claude/bash-permission.txt"); }

std::size_t openDescriptors()
{
    std::size_t count = 0;
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
}

class SessionRuntimeTest : public testing::Test, protected RuntimeFixture {};

TEST_F(SessionRuntimeTest, BlockedPaneIsReadInGraceAndAlertsOnceAfterThirtySeconds)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    standIn.setPaneText("p1", "detection", bashPermission());
    auto runtime = makeRuntime();
    drive(runtime->pollOnce());
    runtime->start(&host);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 5s));
    ASSERT_TRUE(spinUntil([&] { return sleeper->pendingCount() == 1; }));

    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::blocked)}));
    ASSERT_EQ(standIn.pushEvent("pane_agent_status_changed", statusEvent("p1", "blocked")), 1u);
    ASSERT_TRUE(spinUntil(
        [&] { return !host.rounds.empty() && host.rounds.back().transitions.newlyBlockedPaneIDs.size() == 1; }));

    // The event alone: blocked in the store, the prompt read, still in its grace period.
    EXPECT_EQ(runtime->store().derivedStatus("p1"), RollupStatus::blocked);
    const auto state = runtime->interactions().state("p1");
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->interaction.has_value());
    ASSERT_EQ(runtime->attention().items.size(), 1u);
    EXPECT_EQ(runtime->attention().items[0].phase(), AttentionItem::Phase::grace);
    EXPECT_EQ(runtime->displayStatus("p1"), RollupStatus::blocked);

    const TimePoint blockedAt = clock->now();
    while (clock->now() < blockedAt + 29s)
        ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_TRUE(host.allAlertIDs().empty());

    while (clock->now() < blockedAt + 45s)
        ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_EQ(host.allAlertIDs(), std::vector<std::string>{"blocked:p1:1"});
    EXPECT_EQ(runtime->attention().items.at(0).phase(), AttentionItem::Phase::alerted);
    runtime->stop();
}

TEST_F(SessionRuntimeTest, EventRoundRunsWhileAPollRoundWaitsOnItsPromptRead)
{
    auto requests = std::make_shared<test::ScriptedRequestSender>();
    std::vector<PaneInfo> panes{pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)};
    requests->setHandler("session.snapshot", [&panes](const JSONValue &) { return snapshotResult(panes); });
    requests->setHandler("pane.read", [](const JSONValue &) {
        return JSONValue::object({{"read", JSONValue::object({{"text", bashPermission()}, {"format", "text"}})}});
    });
    auto runtime = makeRuntime(std::nullopt, requests);
    drive(runtime->pollOnce());

    panes = {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)};
    auto gate = requests->holdNext("pane.read");
    runtime->start(&host);
    ASSERT_TRUE(spinUntil([&] { return gate->reached() == 1; }));
    ASSERT_TRUE(standIn.waitForSubscribers(1, 5s));

    // The poll round waits on p1's read; p2 blocks through an event meanwhile.
    panes = {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)};
    ASSERT_EQ(standIn.pushEvent("pane_agent_status_changed", statusEvent("p2", "blocked")), 1u);
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 1; }));
    EXPECT_EQ(host.rounds[0].transitions.newlyBlockedPaneIDs, std::vector<std::string>{"p2"});
    EXPECT_EQ(runtime->interactions().state("p1")->phase, PaneInteractionPhase::reading);
    EXPECT_TRUE(runtime->interactions().state("p2")->interaction.has_value());

    gate->open();
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 2; }));
    EXPECT_EQ(host.rounds[1].transitions.newlyBlockedPaneIDs, std::vector<std::string>{"p1"});
    for (const std::string id : {"p1", "p2"}) {
        const auto state = runtime->interactions().state(id);
        ASSERT_TRUE(state.has_value()) << id;
        EXPECT_EQ(state->phase, PaneInteractionPhase::idle) << id;
        EXPECT_TRUE(state->interaction.has_value()) << id;
        EXPECT_EQ(runtime->store().derivedStatus(id), RollupStatus::blocked) << id;
    }
    EXPECT_EQ(runtime->attention().blockedPaneIDs(), (std::set<std::string>{"p1", "p2"}));
    runtime->stop();
}

struct UnavailableCase {
    const char *name;
    bool remote;
    std::string text;
};

class SessionRuntimeUnavailable : public SessionRuntimeTest, public testing::WithParamInterface<UnavailableCase> {};

TEST_P(SessionRuntimeUnavailable, LostHerdrIsReportedOnceAndARestartReconnects)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    SessionDescriptor session =
        GetParam().remote
            ? SessionDescriptor{SessionDescriptor::Kind::remote("me@box", "default"), "/remote/herdr.sock", false, true}
            : localSession("work", standIn.socketPath());
    auto runtime = makeRuntime(session);
    QSignalSpy connectionChanges(runtime.get(), &SessionRuntime::connectionChanged);
    QSignalSpy errorChanges(runtime.get(), &SessionRuntime::errorChanged);
    runtime->start(&host);
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 1; }));
    EXPECT_EQ(runtime->connection(), Connection::connected);

    standIn.stop();
    ASSERT_TRUE(nextPollRound(*runtime));
    ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_EQ(runtime->connection(), Connection::unavailable);
    EXPECT_EQ(runtime->error(), GetParam().text);
    EXPECT_EQ(connectionChanges.count(), 2);
    EXPECT_EQ(errorChanges.count(), 1);
    ASSERT_GE(host.rounds.size(), 3u);
    for (std::size_t index = 1; index < 3; ++index) {
        EXPECT_TRUE(host.rounds[index].transitions.newlyBlockedPaneIDs.empty());
        EXPECT_TRUE(host.rounds[index].transitions.newlyFinishedPaneIDs.empty());
        EXPECT_EQ(host.rounds[index].connection, Connection::unavailable);
    }
    // The store keeps what it had.
    EXPECT_EQ(runtime->store().panes().size(), 1u);

    standIn.restart();
    ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_EQ(runtime->connection(), Connection::connected);
    EXPECT_EQ(runtime->error(), std::nullopt);
    EXPECT_EQ(host.rounds.back().connection, Connection::connected);
    runtime->stop();
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionRuntimeUnavailable,
                         testing::Values(UnavailableCase{"local", false, "Couldn't reach herdr \u2014 is it running?"},
                                         UnavailableCase{"remote", true,
                                                         "Couldn't reach herdr on me@box \u2014 is it running there?"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionRuntimeTest, SnapshotsDecodeWithOrWithoutTheirWrapper)
{
    const struct {
        const char *what;
        JSONValue result;
        Connection connection;
        std::size_t panes;
    } cases[] = {
        {"wrapped", snapshotResult({pane("p1", AgentStatus::idle)}), Connection::connected, 1},
        {"bare", snapshotOf({pane("p1", AgentStatus::idle)}), Connection::connected, 1},
        {"not a snapshot", JSONValue::object({{"panes", "none"}}), Connection::unavailable, 0},
    };
    for (const auto &c : cases) {
        auto requests = std::make_shared<test::ScriptedRequestSender>();
        requests->answer("session.snapshot", c.result);
        auto runtime = makeRuntime(std::nullopt, requests);
        drive(runtime->pollOnce());
        EXPECT_EQ(runtime->connection(), c.connection) << c.what;
        EXPECT_EQ(runtime->store().panes().size(), c.panes) << c.what;
    }
}

TEST_F(SessionRuntimeTest, StopEndsBothLoopsClosesEverySocketAndCallsTheHostNoMore)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    const std::size_t baseline = openDescriptors();
    auto runtime = makeRuntime();
    runtime->start(&host);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 5s));
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 1; }));
    EXPECT_TRUE(runtime->hasPollTask());
    EXPECT_TRUE(runtime->hasEventTask());
    EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), true);

    // The next round's request never gets an answer: stopping must not wait for it.
    standIn.neverReply("session.snapshot", true);
    const std::size_t requested = standIn.receivedRequests("session.snapshot").size();
    sleeper->advanceToNextWake();
    ASSERT_TRUE(spinUntil([&] { return standIn.receivedRequests("session.snapshot").size() > requested; }));

    runtime->stop();
    const int callsAtStop = host.calls;
    EXPECT_FALSE(runtime->hasPollTask());
    EXPECT_FALSE(runtime->hasEventTask());
    EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return openDescriptors() == baseline && standIn.openConnections() == 0; }))
        << openDescriptors() << " descriptors open, " << baseline << " before";

    standIn.neverReply("session.snapshot", false);
    standIn.pushEvent("pane_agent_status_changed", statusEvent("p1", "blocked"));
    sleeper->advance(30s);
    test::processPendingEvents();
    EXPECT_EQ(host.calls, callsAtStop);
    EXPECT_EQ(sleeper->pendingCount(), 0u);

    // A stopped runtime starts again.
    runtime->start(&host);
    EXPECT_TRUE(spinUntil([&] { return host.calls > callsAtStop && runtime->connection() == Connection::connected; }));
    runtime->stop();
}

TEST_F(SessionRuntimeTest, DestroyedWhileARoundWaitsEndsQuietly)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    standIn.neverReply("session.snapshot", true);
    auto runtime = makeRuntime();
    runtime->start(&host);
    ASSERT_TRUE(spinUntil([&] { return standIn.receivedRequests("session.snapshot").size() == 1; }));
    runtime.reset();
    EXPECT_TRUE(spinUntil([&] { return standIn.openConnections() == 0; }));
    test::processPendingEvents();
    EXPECT_TRUE(host.rounds.empty());
}

TEST_F(SessionRuntimeTest, GivenClientWithoutTimeOutIsReplacedByOneWithIt)
{
    auto bare = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()));
    SessionRuntime runtime(localSession("work", standIn.socketPath()), bare, services());
    EXPECT_EQ(runtime.client()->requestTimeout(), SessionRuntime::requestTimeoutSeconds);
    EXPECT_EQ(runtime.endpoint(), HerdrEndpoint::unixSocket(standIn.socketPath()));

    auto bounded = client();
    SessionRuntime kept(localSession("work", standIn.socketPath()), bounded, services());
    EXPECT_EQ(kept.client(), bounded);
}

TEST_F(SessionRuntimeTest, PollPauseFollowsTheHostAndTheSession)
{
    const struct {
        const char *what;
        bool hostGone;
        bool expanded;
        bool visible;
        std::vector<PaneInfo> panes;
        std::chrono::nanoseconds pause;
    } cases[] = {
        {"idle visible", false, false, true, {pane("p1", AgentStatus::idle)}, 2500ms},
        {"working visible", false, false, true, {pane("p1", AgentStatus::working)}, 1200ms},
        {"expanded", false, true, true, {pane("p1", AgentStatus::idle)}, 650ms},
        {"expanded hidden", false, true, false, {pane("p1", AgentStatus::idle)}, 5000ms},
        {"host gone counts as visible, collapsed", true, true, false, {pane("p1", AgentStatus::idle)}, 2500ms},
    };
    for (const auto &c : cases) {
        standIn.setSnapshot(snapshotOf(c.panes));
        RecordingHost caseHost;
        caseHost.expanded = c.expanded;
        caseHost.visible = c.visible;
        auto runtime = makeRuntime();
        const std::size_t before = sleeper->requestedDurations().size();
        if (c.hostGone) {
            auto gone = std::make_unique<RecordingHost>();
            runtime->start(gone.get());
            gone.reset();
        } else {
            runtime->start(&caseHost);
        }
        ASSERT_TRUE(spinUntil([&] { return sleeper->requestedDurations().size() > before; })) << c.what;
        EXPECT_EQ(sleeper->requestedDurations()[before], c.pause) << c.what;
        runtime->stop();
        test::processPendingEvents();
    }
}

} // namespace
} // namespace velquin
