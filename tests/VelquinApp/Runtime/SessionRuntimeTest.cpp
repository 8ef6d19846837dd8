#include "VelquinApp/Runtime/SessionRuntime.h"

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/State/StateStore.h"
#include "SessionRuntimeTestSupport.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace velquin {
namespace {

using namespace runtimetest;
using Connection = SessionRuntime::Connection;

const std::string bashPermission() { return test::loadScreenFixture("screens/claude/bash-permission.txt"); }

std::size_t openDescriptors()
{
    std::size_t count = 0;
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        // The entries . and .. and the descriptor of this very listing are counted too. They add
        // the same amount to every call, so only the comparison of two counts means anything.
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
}

class SessionRuntimeTest : public testing::Test, protected RuntimeFixture {};

// Follows one blocked pane from the event through its grace period to the alert, with the store,
// the interactions and attention checked on the way.
TEST_F(SessionRuntimeTest, BlockedPaneIsReadInGraceAndAlertsOnceAfterThirtySeconds)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    standIn.setPaneText("p1", "detection", bashPermission());
    auto runtime = makeRuntime();
    drive(runtime->pollOnce());
    runtime->start(&host);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 5s));
    ASSERT_TRUE(spinUntil([&] { return sleeper->pendingCount() == 1; }));

    // Set before the event, so that the poll rounds further down confirm the blocked status and do
    // not put the pane back to working.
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

    // The clock has not moved since the event round, so this is the moment the grace period is
    // measured from.
    const TimePoint blockedAt = clock->now();
    // Each round moves the clock by one poll pause. The loop therefore steps up to the mark and
    // may end a little past it.
    while (clock->now() < blockedAt + 29s)
        ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_TRUE(host.allAlertIDs().empty());

    // Runs well beyond the thirty seconds, so that several rounds follow the alert. A second alert
    // for the same block would make the list below longer than one.
    while (clock->now() < blockedAt + 45s)
        ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_EQ(host.allAlertIDs(), std::vector<std::string>{"blocked:p1:1"});
    EXPECT_EQ(runtime->attention().items.at(0).phase(), AttentionItem::Phase::alerted);
    runtime->stop();
}

// Holds the poll round in the middle of p1's prompt read and lets an event block p2 meanwhile. The
// event round must finish first, and neither round may undo or repeat what the other found.
TEST_F(SessionRuntimeTest, EventRoundRunsWhileAPollRoundWaitsOnItsPromptRead)
{
    auto requests = std::make_shared<test::ScriptedRequestSender>();
    std::vector<PaneInfo> panes{pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)};
    // The handler refers to the local vector, so each later assignment to panes changes what the
    // next snapshot returns.
    requests->setHandler("session.snapshot", [&panes](const JSONValue &) { return snapshotResult(panes); });
    requests->setHandler("pane.read", [](const JSONValue &) {
        return JSONValue::object({{"read", JSONValue::object({{"text", bashPermission()}, {"format", "text"}})}});
    });
    auto runtime = makeRuntime(std::nullopt, requests);
    drive(runtime->pollOnce());

    panes = {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)};
    // Holds one read only. The poll round takes it for p1, and p2's read during the event round
    // passes freely.
    auto gate = requests->holdNext("pane.read");
    runtime->start(&host);
    ASSERT_TRUE(spinUntil([&] { return gate->reached() == 1; }));
    ASSERT_TRUE(standIn.waitForSubscribers(1, 5s));

    // The poll round waits on p1's read; p2 blocks through an event meanwhile.
    panes = {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)};
    ASSERT_EQ(standIn.pushEvent("pane_agent_status_changed", statusEvent("p2", "blocked")), 1u);
    // The first round the host hears of is the event's, as the poll round has not ended yet.
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 1; }));
    EXPECT_EQ(host.rounds[0].transitions.newlyBlockedPaneIDs, std::vector<std::string>{"p2"});
    // The event round must leave the other round's read alone: p1 is still being read, neither
    // dropped nor finished.
    EXPECT_EQ(runtime->interactions().state("p1")->phase, PaneInteractionPhase::reading);
    EXPECT_TRUE(runtime->interactions().state("p2")->interaction.has_value());

    gate->open();
    ASSERT_TRUE(spinUntil([&] { return host.rounds.size() == 2; }));
    // The poll round reports p1 only. Its snapshot may show p2 blocked too, but that was already
    // told in round 0.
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

// One kind of session and the error it must show. The name becomes the end of the test's name, and
// the flag chooses between a remote and a local descriptor.
struct UnavailableCase {
    const char *name;
    bool remote;
    std::string text;
};

class SessionRuntimeUnavailable : public SessionRuntimeTest, public testing::WithParamInterface<UnavailableCase> {};

// Stops the server under a connected runtime, lets two polls fail and starts it again. The host
// hears of each failed round, but the change signals fire only when something changes.
TEST_P(SessionRuntimeUnavailable, LostHerdrIsReportedOnceAndARestartReconnects)
{
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working)}));
    SessionDescriptor session =
        GetParam().remote
            ? SessionDescriptor{SessionDescriptor::Kind::remote("me@box", "default"), "/remote/herdr.sock", false, true}
            : localSession("work", standIn.socketPath());
    auto runtime = makeRuntime(session);
    // Both spies are attached before start(), so the counts below include the very first
    // connection.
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
    // One change to connected and one to unavailable. The second failed poll finds the state and
    // the text unchanged and adds nothing to either count.
    EXPECT_EQ(connectionChanges.count(), 2);
    EXPECT_EQ(errorChanges.count(), 1);
    ASSERT_GE(host.rounds.size(), 3u);
    // Round 0 was the connected one. Rounds 1 and 2 failed, and losing herdr must not be mistaken
    // for p1 finishing its work.
    for (std::size_t index = 1; index < 3; ++index) {
        EXPECT_TRUE(host.rounds[index].transitions.newlyBlockedPaneIDs.empty());
        EXPECT_TRUE(host.rounds[index].transitions.newlyFinishedPaneIDs.empty());
        EXPECT_EQ(host.rounds[index].connection, Connection::unavailable);
    }
    // The store keeps what it had.
    EXPECT_EQ(runtime->store().panes().size(), 1u);

    standIn.restart();
    // A single round after the restart is enough to recover; nobody has to call start() again.
    ASSERT_TRUE(nextPollRound(*runtime));
    EXPECT_EQ(runtime->connection(), Connection::connected);
    EXPECT_EQ(runtime->error(), std::nullopt);
    EXPECT_EQ(host.rounds.back().connection, Connection::connected);
    runtime->stop();
}

// The generator names the two instances local and remote. GoogleTest wants such names unique and
// made of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionRuntimeUnavailable,
                         testing::Values(UnavailableCase{"local", false, "Couldn't reach herdr \u2014 is it running?"},
                                         UnavailableCase{"remote", true,
                                                         "Couldn't reach herdr on me@box \u2014 is it running there?"}),
                         [](const auto &info) { return std::string(info.param.name); });

// herdr answered, so "couldn't reach herdr" would be wrong: the reply's bytes are what failed.
TEST_F(SessionRuntimeTest, AReplyThatIsNotUTF8IsReportedAsSuchRatherThanAsHerdrGone)
{
    // The byte 0xFF never occurs in UTF-8, so this line is invalid wherever the reader looks at
    // it.
    standIn.setHandler("session.snapshot",
                       [](const JSONValue &) { return test::HerdrStandIn::Reply::line("{\"result\":\"\xff\"}"); });
    auto runtime = makeRuntime();
    drive(runtime->pollOnce());
    EXPECT_EQ(runtime->connection(), Connection::unavailable);
    EXPECT_EQ(runtime->error(), "herdr answered with text that is not valid UTF-8.");

    // The same runtime polls again and must drop the old error once a proper answer arrives.
    standIn.clearHandler("session.snapshot");
    drive(runtime->pollOnce());
    EXPECT_EQ(runtime->connection(), Connection::connected);
    EXPECT_EQ(runtime->error(), std::nullopt);
}

// herdr answered, but with nothing usable: the person reads what went wrong in a sentence, neither
// "couldn't reach herdr" nor the parser's detail.
TEST_F(SessionRuntimeTest, RepliesThatCannotBeUsedAreReportedInASentence)
{
    // The text breaks off inside the pane_id, after 100,000 characters and without a closing
    // quote. It checks that length makes no difference to how a cut is recognised.
    const std::string longCut = R"({"id":"1","result":{"snapshot":{"panes":[{"pane_id":")" + std::string(100'000, 'p');
    // Well-formed replies of the wrong shape: 4 MB of numbers, and just under the 8 MB line limit of
    // texts; both JSON arrays.
    std::string numbers = "[0";
    // Starts with 2 bytes and adds 2 per turn, so it stops at exactly 4,194,304 bytes, which hold
    // 2,097,152 zeros; the bracket comes on top.
    while (numbers.size() < 4 * 1024 * 1024)
        numbers += ",0";
    numbers += "]";
    std::string texts = "[";
    const std::string text = '"' + std::string(1000, 't') + '"';
    // The 2 stands for the comma and the closing bracket. With them counted, the finished line
    // stays below the limit, so it must be judged by its shape and not by its size.
    while (texts.size() + text.size() + 2 < SocketConnection::defaultMaxLineLength)
        texts += (texts.size() > 1 ? "," : "") + text;
    texts += "]";
    const auto answer = [](test::HerdrStandIn &s, std::string line) {
        // The handler keeps its own copy of the line, because it is called long after answer() has
        // returned.
        s.setHandler("session.snapshot", [line](const JSONValue &) { return test::HerdrStandIn::Reply::line(line); });
    };
    const struct {
        const char *name;
        std::function<void(test::HerdrStandIn &)> fault;
        std::string expected;
    } cases[] = {
        {"cut off",
         [](test::HerdrStandIn &s) {
             s.setHandler("session.snapshot", [](const JSONValue &) {
                 return test::HerdrStandIn::Reply::line(R"({"id":"1","result":{"snapshot":{"panes":[{"pane_id":"p)");
             });
         },
         "herdr sent an incomplete reply."},
        {"long and cut off",
         [&](test::HerdrStandIn &s) {
             s.setHandler("session.snapshot",
                          [longCut](const JSONValue &) { return test::HerdrStandIn::Reply::line(longCut); });
         },
         "herdr sent an incomplete reply."},
        {"not JSON",
         [](test::HerdrStandIn &s) {
             s.setHandler("session.snapshot",
                          [](const JSONValue &) { return test::HerdrStandIn::Reply::line("<html>busy</html>"); });
         },
         "herdr sent a reply Velquin could not read."},
        {"too large",
         [](test::HerdrStandIn &s) {
             // One more than the limit, the counterpart of the texts that stay just under it.
             s.setOversizeReply("session.snapshot", SocketConnection::defaultMaxLineLength + 1);
         },
         "herdr sent a reply larger than 8 MB, so Velquin did not read it."},
        {"cut inside a character",
         [&](test::HerdrStandIn &s) {
             // 0xE2 opens a three-byte character and only two of its bytes are sent. This has to
             // count as a cut reply, not as text that is invalid UTF-8.
             answer(s, "{\"id\":\"1\",\"result\":{\"snapshot\":{\"panes\":[{\"title\":\"\xE2\x9D");
         },
         "herdr sent an incomplete reply."},
        {"an array", [&](test::HerdrStandIn &s) { answer(s, "[1,2,3]"); },
         "herdr sent a reply that is not what Velquin expects."},
        {"4 MB of numbers", [&](test::HerdrStandIn &s) { answer(s, numbers); },
         "herdr sent a reply that is not what Velquin expects."},
        {"just under 8 MB of texts", [&](test::HerdrStandIn &s) { answer(s, texts); },
         "herdr sent a reply that is not what Velquin expects."},
        {"a result of the wrong shape", [&](test::HerdrStandIn &s) { answer(s, R"({"id":"1","result":{"panes":7}})"); },
         "herdr sent a reply that is not what Velquin expects."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.fault(standIn);
        // Each case gets a new runtime, so an error text cannot be left over from the case before.
        auto runtime = makeRuntime();
        drive(runtime->pollOnce());
        EXPECT_EQ(runtime->connection(), Connection::unavailable);
        EXPECT_EQ(runtime->error(), testCase.expected);
        // Restores a usable answer, for the recovery checked next and so that the following case
        // does not inherit this fault.
        standIn.clearHandler("session.snapshot");
        drive(runtime->pollOnce());
        EXPECT_EQ(runtime->error(), std::nullopt);
    }
}

// Qt takes a plain function as message handler, with no room for a context argument, so the list
// to fill is reached through this pointer. While it is null, messages are dropped.
QStringList *loggedMessages = nullptr;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (loggedMessages)
        loggedMessages->append(message);
}

// A socket Velquin must not or cannot use says why on screen at every failed poll; another user's
// socket is also logged, once.
TEST_F(SessionRuntimeTest, SocketsThatCannotBeUsedSayWhy)
{
    // Only root can give a file to another user, so without it the foreign socket cannot be set
    // up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a socket to another user needs root";
    test::TemporaryFolder folder("vq-own");
    const std::string foreignPath = (folder.path() / "herdr.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero.
    std::memcpy(address.sun_path, foreignPath.c_str(), foreignPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The socket really listens, and root may connect to anyone's socket. A refusal can therefore
    // only come from Velquin's own look at the owner.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::chown(foreignPath.c_str(), 65534, 65534), 0); // nobody
    // A name of 120 characters exceeds the 108 bytes Linux has for a socket path, whatever the
    // folder is called. Nothing needs to exist there.
    const std::string longPath = (folder.path() / std::string(120, 's')).string();
    const std::string filePath = folder.file("file.sock");
    const std::string folderPath = (folder.path() / "folder.sock").string();
    ASSERT_TRUE(std::ofstream(filePath) << "not a socket");
    ASSERT_EQ(::mkdir(folderPath.c_str(), 0700), 0);

    const struct {
        std::string path;
        std::string expected;
        // Whether the text is expected in the log as well as on screen, which holds for the
        // foreign socket only.
        bool logged;
    } cases[] = {
        {foreignPath,
         "The herdr socket at " + foreignPath + " belongs to another user, so Velquin did not connect to it.", true},
        {longPath, "The herdr socket path " + longPath + " is too long to connect to.", false},
        {filePath, "The herdr socket path " + filePath + " is a file, not a socket.", false},
        {folderPath, "The herdr socket path " + folderPath + " is a folder, not a socket.", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        QStringList messages;
        loggedMessages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        // Built for the path under test and with the runtime's own timeout, so the runtime has no
        // reason to replace it.
        auto client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(testCase.path),
                                                    SessionRuntime::requestTimeoutSeconds);
        auto runtime = makeRuntime(localSession("work", testCase.path), client);
        drive(runtime->pollOnce());
        // The second failed poll must still show the error but must not log it again.
        drive(runtime->pollOnce());
        // The former handler returns before the checks, and the pointer is cleared before the list
        // it points to goes out of scope.
        qInstallMessageHandler(previous);
        loggedMessages = nullptr;
        EXPECT_EQ(runtime->connection(), Connection::unavailable);
        EXPECT_EQ(runtime->error(), testCase.expected);
        // Comparing the whole list proves both the wording with its prefix and that two polls
        // logged it once.
        if (testCase.logged)
            EXPECT_EQ(messages, QStringList{QString::fromStdString("velquin: " + testCase.expected)});
        else
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    ::close(listener);
}

TEST_F(SessionRuntimeTest, SnapshotsDecodeWithOrWithoutTheirWrapper)
{
    // The snapshot may come inside a wrapper or as the result itself. In the last case panes is a
    // text and not a list, so the poll fails and the store stays empty.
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
    // Remembered before the sleeper moves, so that the wait below can tell the new, unanswered
    // request from earlier ones.
    const std::size_t requested = standIn.receivedRequests("session.snapshot").size();
    sleeper->advanceToNextWake();
    ASSERT_TRUE(spinUntil([&] { return standIn.receivedRequests("session.snapshot").size() > requested; }));

    runtime->stop();
    // Calls made up to the return of stop() are allowed; from here on the number must not grow.
    const int callsAtStop = host.calls;
    EXPECT_FALSE(runtime->hasPollTask());
    EXPECT_FALSE(runtime->hasEventTask());
    // No value at all, as opposed to false, tells that there is no event task rather than one
    // without per-pane status.
    EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return openDescriptors() == baseline && standIn.openConnections() == 0; }))
        << openDescriptors() << " descriptors open, " << baseline << " before";

    standIn.neverReply("session.snapshot", false);
    // No assertion on the result, since no subscriber is expected any more. The event and the 30
    // seconds only offer a leftover loop something to react to.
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
    // Destroyed without a stop() before it, while its request is unanswered. The destructor alone
    // has to end the loops and close the connections.
    runtime.reset();
    EXPECT_TRUE(spinUntil([&] { return standIn.openConnections() == 0; }));
    test::processPendingEvents();
    EXPECT_TRUE(host.rounds.empty());
}

TEST_F(SessionRuntimeTest, GivenClientWithoutTimeOutIsReplacedByOneWithIt)
{
    auto bare = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()));
    SessionRuntime runtime(localSession("work", standIn.socketPath()), bare, services());
    // The given client has no timeout, so the runtime makes its own with the standard one and
    // keeps the endpoint.
    EXPECT_EQ(runtime.client()->requestTimeout(), SessionRuntime::requestTimeoutSeconds);
    EXPECT_EQ(runtime.endpoint(), HerdrEndpoint::unixSocket(standIn.socketPath()));

    auto bounded = client();
    SessionRuntime kept(localSession("work", standIn.socketPath()), bounded, services());
    // Compares the pointers: a client that already has a timeout is used as it is, not rebuilt.
    EXPECT_EQ(kept.client(), bounded);
}

// Starts a runtime for each combination of host and panes and checks the first pause its poll loop
// asks for.
TEST_F(SessionRuntimeTest, PollPauseFollowsTheHostAndTheSession)
{
    const struct {
        const char *what;
        // When set, the runtime gets a host that is destroyed at once, and caseHost with its flags
        // is never handed over. The 2500 ms expected there are those of an idle, visible,
        // collapsed session.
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
        // The sleeper is shared by all cases and keeps every duration, so the index before the
        // start points at this case's first pause.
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

namespace velquin {
namespace {

using namespace runtimetest;

// Runs single rounds by hand: a test sets the panes, polls, and looks at the runtime. As no host
// is attached, new alerts stay queued until the test takes them.
class SessionRuntimeRoundTest : public testing::Test, protected RuntimeFixture {
protected:
    std::shared_ptr<test::ScriptedRequestSender> requests = std::make_shared<test::ScriptedRequestSender>();
    std::vector<PaneInfo> panes;
    // Declared last and so destroyed first, while the panes that the snapshot handler reads still
    // exist.
    std::unique_ptr<SessionRuntime> runtime;

    void SetUp() override
    {
        // The handler looks at the member at each request, so poll() only has to replace the
        // vector.
        requests->setHandler("session.snapshot", [this](const JSONValue &) { return snapshotResult(panes); });
        requests->setHandler("pane.read", [](const JSONValue &) {
            return JSONValue::object({{"read", JSONValue::object({{"text", ""}, {"format", "text"}})}});
        });
        runtime = makeRuntime(std::nullopt, requests);
    }

    void poll(std::vector<PaneInfo> next)
    {
        panes = std::move(next);
        // Returns only when the round is over, so callers can check the result at once.
        drive(runtime->pollOnce());
    }
};

TEST_F(SessionRuntimeRoundTest, QueuedAlertsAreTakenOnlyWhileStillInAttention)
{
    const struct {
        const char *what;
        AgentStatus afterwards;
        std::vector<std::string> taken;
    } cases[] = {
        {"still blocked", AgentStatus::blocked, {"blocked:p1:1"}},
        {"working again before the host took it", AgentStatus::working, {}},
    };
    for (const auto &c : cases) {
        // Called again by hand to give each case a fresh runtime, since GoogleTest calls it just
        // once per test.
        SetUp();
        poll({pane("p1", AgentStatus::blocked)});
        // Just past the thirty seconds of grace, so the next poll turns the block into a queued
        // alert.
        clock->advance(31s);
        poll({pane("p1", AgentStatus::blocked)});
        // The pane either stays blocked or goes back to work after the alert was queued and before
        // anyone took it.
        poll({pane("p1", c.afterwards)});
        std::vector<std::string> taken;
        for (const AttentionItem &item : runtime->takeNewAlerts())
            taken.push_back(item.id());
        EXPECT_EQ(taken, c.taken) << c.what;
        // Taking empties the queue, so the same alert is never handed out twice.
        EXPECT_TRUE(runtime->takeNewAlerts().empty()) << c.what;
    }
}

// Attention and the prompt reads share one copy of the stored panes per change of them: every
// round must still see the panes as that round's snapshot left them, never an earlier round's.
TEST_F(SessionRuntimeRoundTest, EachRoundSeesThePanesItsSnapshotLeft)
{
    const struct {
        const char *what;
        std::vector<PaneInfo> panes;
        // The panes attention must know after the round, and below them those it must show as
        // blocked.
        std::set<std::string> live;
        std::set<std::string> blocked;
    } rounds[] = {
        {"first look", {pane("p1", AgentStatus::working)}, {"p1"}, {}},
        {"a pane joins blocked",
         {pane("p1", AgentStatus::working), pane("p2", AgentStatus::blocked)},
         {"p1", "p2"},
         {"p2"}},
        {"nothing changed", {pane("p1", AgentStatus::working), pane("p2", AgentStatus::blocked)}, {"p1", "p2"}, {"p2"}},
        {"only a status moved",
         {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)},
         {"p1", "p2"},
         {"p1", "p2"}},
        {"a pane left", {pane("p1", AgentStatus::blocked)}, {"p1"}, {"p1"}},
        {"all gone", {}, {}, {}},
    };
    // All rounds run on one runtime in this order. Each starts from what the one before left,
    // which is what would expose an outdated copy.
    for (const auto &round : rounds) {
        poll(round.panes);
        EXPECT_EQ(runtime->attention().tree.livePanes(), round.live) << round.what;
        EXPECT_EQ(runtime->attention().blockedPaneIDs(), round.blocked) << round.what;
        // Prompt states must go together with their panes; one kept for a pane that left would
        // fail here.
        for (const auto &[paneID, state] : runtime->interactions().states())
            EXPECT_TRUE(round.live.contains(paneID)) << round.what << ": " << paneID;
    }
}

TEST_F(SessionRuntimeRoundTest, ViewsShowRootsWithTheirWorkersFolded)
{
    PaneInfo worker = pane("w1", AgentStatus::working);
    // The token names r1 as the parent, which folds w1 under it and takes it out of the list of
    // shown panes.
    worker.tokens = std::map<std::string, std::string>{{"nh_parent", "r1"}};
    poll({pane("r1", AgentStatus::idle), worker, pane("shell", AgentStatus::unknown, std::nullopt),
          pane("r2", AgentStatus::blocked)});

    std::set<std::string> shown;
    for (const PaneInfo &info : runtime->displayablePanes())
        shown.insert(info.paneID);
    EXPECT_EQ(shown, (std::set<std::string>{"r1", "r2"}));
    // r1 is idle itself and shows as working because of its worker.
    EXPECT_EQ(runtime->displayStatus("r1"), RollupStatus::working);
    EXPECT_EQ(runtime->displayStatus("r2"), RollupStatus::blocked);
    // Counts r1, r2 and the folded w1; the shell runs no agent and is left out.
    EXPECT_EQ(runtime->agentCount(), 3);
    EXPECT_TRUE(runtime->hasWorkingPanes());
    EXPECT_FALSE(runtime->escalation("q1").has_value());
}

// Checks both reasons for isActing(): the selected pane's prompt is being read, or a new task is
// being sent to it. Each is held halfway, since afterwards the flag is false again.
TEST_F(SessionRuntimeRoundTest, ActingWhileTheSelectedPromptIsRead)
{
    poll({pane("p1", AgentStatus::working, "pi"), pane("p2", AgentStatus::idle, "pi")});
    drive(runtime->select("p1"));
    EXPECT_FALSE(runtime->isActing());

    // p1 blocks; its first read is under way while it is selected.
    auto gate = requests->holdNext("pane.read");
    panes = {pane("p1", AgentStatus::blocked, "pi"), pane("p2", AgentStatus::idle, "pi")};
    // The task is kept and not driven to its end, because the round has to stand still at the held
    // read while the flag is checked.
    Task<> polling = runtime->pollOnce();
    ASSERT_TRUE(spinUntil([&] { return gate->reached() == 1; }));
    EXPECT_TRUE(runtime->isActing());
    gate->open();
    drive(std::move(polling));
    EXPECT_FALSE(runtime->isActing());

    // An idle pane with a prompt state of its own is acting while its new task is being sent.
    drive(runtime->select("p2"));
    // Recording an error gives the idle p2 a prompt state, so the check below covers a selected
    // pane that has one and yet is not being read.
    runtime->interactions().setError("earlier failure", "p2");
    ASSERT_TRUE(runtime->interactions().selectedState().has_value());
    runtime->activity().setPromptDraft("write the changelog", "p2");
    requests->setHandler("pane.get", [](const JSONValue &) {
        return JSONValue::object({{"pane", pane("p2", AgentStatus::idle, "pi").encode()}});
    });
    requests->accept("pane.send_text");
    requests->accept("pane.send_keys");
    // Sending asks for the pane first, so holding pane.get stops it before any text or key goes
    // out.
    auto sendGate = requests->holdNext("pane.get");
    Task<bool> sending = runtime->activity().sendPrompt("p2");
    ASSERT_TRUE(spinUntil([&] { return sendGate->reached() == 1; }));
    EXPECT_TRUE(runtime->isActing());
    sendGate->open();
    EXPECT_TRUE(drive(std::move(sending)));
    EXPECT_FALSE(runtime->isActing());
}

TEST_F(SessionRuntimeRoundTest, ModesOfPanesThatLeftTheSessionAreForgotten)
{
    // Replaces the answer from SetUp() with a screen whose status line shows plan mode.
    requests->setHandler("pane.read", [](const JSONValue &) {
        return JSONValue::object(
            {{"read",
              JSONValue::object({{"text", "\n  \u23F8 plan mode on (shift+tab to cycle)\n"}, {"format", "text"}})}});
    });
    // The agent's name has a capital letter and spaces around it, and its mode must be read all
    // the same.
    poll({pane("p1", AgentStatus::working), pane("p2", AgentStatus::working, " Claude ")});
    QSignalSpy modeChanges(runtime.get(), &SessionRuntime::agentModesByPaneChanged);
    drive(runtime->refreshAgentMode("p1"));
    drive(runtime->refreshAgentMode("p1"));
    drive(runtime->refreshAgentMode("p2"));
    EXPECT_EQ(runtime->agentModesByPane(),
              (std::map<std::string, AgentMode>{{"p1", AgentMode::plan}, {"p2", AgentMode::plan}}));
    // A single entry notifies every time, even unchanged.
    EXPECT_EQ(modeChanges.count(), 3);

    poll({pane("p2", AgentStatus::working, " Claude ")});
    EXPECT_EQ(runtime->agentModesByPane(), (std::map<std::string, AgentMode>{{"p2", AgentMode::plan}}));
    // The poll without p1 removes its entry and signals once, which takes the count from 3 to 4.
    EXPECT_EQ(modeChanges.count(), 4);
}

} // namespace
} // namespace velquin
