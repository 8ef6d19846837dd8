#include "HerdrClient/Sessions/HerdrSetupProbe.h"

#include "HerdrClient/Protocol/SocketError.h"
#include "support/AwaitTask.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Outcome = HerdrSetupReport::Outcome;
using Reply = test::HerdrStandIn::Reply;

// With the scripted operations nothing runs this path; it only has to be present and to come back
// unchanged in the report.
const std::string herdrPath = "/usr/bin/herdr";

SessionDescriptor local(std::string name, bool isDefault, bool isRunning)
{
    // Built before the name is moved from on the next line. Scripted answers are keyed by this
    // path, so local sessions in one test need different names.
    std::string path = "/sockets/" + name + ".sock";
    return SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(path), isDefault, isRunning};
}

SessionDescriptor remote(std::string target, std::string name, bool isRunning)
{
    // Includes the target, so a remote "work" on "aaa" gets /remote/aaa/work.sock and stays
    // distinct from the local /sockets/work.sock.
    std::string path = "/remote/" + target + "/" + name + ".sock";
    return SessionDescriptor{SessionDescriptor::Kind::remote(std::move(target), std::move(name)), std::move(path),
                             false, isRunning};
}

// What the scripted ping answers per socket path; a path without an answer fails to connect.
struct PingScript {
    std::map<std::string, HerdrPingInfo> answers;
    // Paths in the order they were pinged, including those that failed.
    std::vector<std::string> asked;
};

// Takes its arguments by value because a coroutine keeps its own copies of them, while references
// could dangle once the caller has returned.
Task<HerdrPingInfo> scriptedPing(std::shared_ptr<PingScript> script, HerdrEndpoint endpoint)
{
    const std::string path = *endpoint.path();
    // Recorded before the lookup, so a refused connection shows up in the list as well.
    script->asked.push_back(path);
    const auto found = script->answers.find(path);
    if (found == script->answers.end())
        throw SocketError::connectFailed(path, ECONNREFUSED);
    co_return found->second;
}

// Starts without sessions, so a test that sets nothing gets a listing that fails.
struct ListingScript {
    // Absent: the listing throws.
    std::optional<std::vector<SessionDescriptor>> sessions;
    // Atomic so the count holds even if the listing is run on another thread.
    std::atomic<int> calls{0};
};

class HerdrSetupProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the six X characters in place.
        char folderTemplate[] = "/tmp/vq-probe-XXXXXX";
        ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
        // Only a path at this point. The folder is new and empty, so nothing exists there until a
        // test calls createDefaultSocketFile.
        defaultSocket = folder + "/herdr.sock";
    }
    void TearDown() override
    {
        // Picks the overload that reports through an error code, so a failed cleanup does not
        // throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Any kind of file counts as something at the default socket path.
    void createDefaultSocketFile() { std::ofstream(defaultSocket) << ""; }

    HerdrSetupReport probe(bool cliFound)
    {
        std::optional<std::string> cliPath = cliFound ? std::optional<std::string>(herdrPath) : std::nullopt;
        // The lambdas capture shared pointers instead of the fixture, which keeps each script
        // alive for as long as the probe or its task holds the callbacks.
        auto listingScript = listing;
        HerdrSetupProbe::ListSessions list = [listingScript]() -> std::vector<SessionDescriptor> {
            ++listingScript->calls;
            if (!listingScript->sessions)
                throw std::runtime_error("listing failed");
            return *listingScript->sessions;
        };
        auto pingScript = pings;
        // A plain lambda that passes its capture on as an argument. Were it a coroutine itself,
        // its captures would live in the lambda object and be lost if that object went away while
        // the task was suspended.
        HerdrSetupProbe::Ping ping = [pingScript](HerdrEndpoint endpoint) {
            return scriptedPing(pingScript, std::move(endpoint));
        };
        const HerdrSetupProbe setupProbe(cliPath, defaultSocket, std::move(list), std::move(ping));
        return test::awaitTask(setupProbe.run(), 10s);
    }

    std::string folder;
    std::string defaultSocket;
    std::shared_ptr<ListingScript> listing = std::make_shared<ListingScript>();
    std::shared_ptr<PingScript> pings = std::make_shared<PingScript>();
};

TEST_F(HerdrSetupProbeTest, NoToolAndNothingAtTheDefaultSocketIsNotInstalledWithoutAnyCall)
{
    // A running session is on offer, so a listing made without a tool would change the report as
    // well as the call count.
    listing->sessions = std::vector<SessionDescriptor>{local("default", true, true)};
    const HerdrSetupReport report = probe(false);
    EXPECT_EQ(report, (HerdrSetupReport{std::nullopt, defaultSocket, {}, std::nullopt, Outcome::notInstalled}));
    EXPECT_EQ(listing->calls, 0);
    EXPECT_TRUE(pings->asked.empty());
}

TEST_F(HerdrSetupProbeTest, ToolFoundButNoSessionAndNothingAtTheDefaultSocketIsNotRunning)
{
    // The one session is stopped and gets filtered out. No file exists at the default path either,
    // so there is nothing to ping.
    listing->sessions = std::vector<SessionDescriptor>{local("old", false, false)};
    const HerdrSetupReport report = probe(true);
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath, defaultSocket, {}, std::nullopt, Outcome::notRunning}));
    EXPECT_EQ(listing->calls, 1);
    EXPECT_TRUE(pings->asked.empty());
}

TEST_F(HerdrSetupProbeTest, NoToolButTheDefaultSocketAnswersIsReadyWithTheFallbackSession)
{
    createDefaultSocketFile();
    pings->answers[defaultSocket] = HerdrPingInfo("0.7.4", 16);
    const HerdrSetupReport report = probe(false);
    // The fallback session is reported because its socket answered; the next test has the same
    // file without an answer and expects an empty list.
    EXPECT_EQ(report, (HerdrSetupReport{std::nullopt,
                                        defaultSocket,
                                        {SessionDescriptor::localDefault(defaultSocket)},
                                        HerdrPingInfo("0.7.4", 16),
                                        Outcome::ready}));
    EXPECT_EQ(listing->calls, 0);
}

TEST_F(HerdrSetupProbeTest, NoToolAndTheDefaultSocketSilentIsNotInstalled)
{
    createDefaultSocketFile();
    const HerdrSetupReport report = probe(false);
    EXPECT_EQ(report, (HerdrSetupReport{std::nullopt, defaultSocket, {}, std::nullopt, Outcome::notInstalled}));
    // The file's presence was enough to cause one ping. Its failure leaves no answer and, with no
    // tool, the outcome is notInstalled.
    EXPECT_EQ(pings->asked, std::vector<std::string>{defaultSocket});
}

TEST_F(HerdrSetupProbeTest, FailedListingFallsBackToTheDefaultSocket)
{
    // The session script is left unset, so the listing throws. The probe treats that like an empty
    // listing and goes on to the default socket.
    createDefaultSocketFile();
    pings->answers[defaultSocket] = HerdrPingInfo("0.8.0", 17);
    const HerdrSetupReport report = probe(true);
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath,
                                        defaultSocket,
                                        {SessionDescriptor::localDefault(defaultSocket)},
                                        HerdrPingInfo("0.8.0", 17),
                                        Outcome::ready}));
    EXPECT_EQ(listing->calls, 1);
}

TEST_F(HerdrSetupProbeTest, RunningSessionsDefaultFirstThenByNameAndTheFirstAnswerDecides)
{
    const SessionDescriptor work = local("work", false, true);
    const SessionDescriptor byDefault = local("default", true, true);
    listing->sessions = std::vector<SessionDescriptor>{work, byDefault, local("old", false, false)};
    pings->answers[byDefault.serverSocketPath] = HerdrPingInfo("0.7.4", 16);
    // A decoy: protocol 1 would turn the outcome into tooOld if this session's answer were used.
    pings->answers[work.serverSocketPath] = HerdrPingInfo("0.0.1", 1);
    const HerdrSetupReport report = probe(true);
    EXPECT_EQ(report,
              (HerdrSetupReport{
                  herdrPath, defaultSocket, {byDefault, work}, HerdrPingInfo("0.7.4", 16), Outcome::chooseSessions}));
    // Pinging stops at the first answer, so the second session is reported without being
    // contacted.
    EXPECT_EQ(pings->asked, std::vector<std::string>{byDefault.serverSocketPath});
}

TEST_F(HerdrSetupProbeTest, OrderIsByNameCaseSensitiveAndStableAmongEqualNames)
{
    const SessionDescriptor zeta = local("Zeta", false, true);
    const SessionDescriptor alpha = local("alpha", false, true);
    // A remote session sorts by its session name, not its target.
    const SessionDescriptor remoteWork = remote("aaa", "work", true);
    const SessionDescriptor localWork = local("work", false, true);
    const SessionDescriptor mainDefault = local("main", true, true);
    // No answers are scripted, so each of the five sockets is pinged and the complete order
    // becomes visible.
    listing->sessions = std::vector<SessionDescriptor>{remoteWork, alpha, localWork, zeta, mainDefault};
    const HerdrSetupReport report = probe(true);
    // The default flag puts "main" ahead of everything. "Zeta" precedes "alpha" because uppercase
    // letters have lower character codes, and the two "work" sessions keep their order from the
    // listing, remote first.
    const std::vector<SessionDescriptor> expected{mainDefault, zeta, alpha, remoteWork, localWork};
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath, defaultSocket, expected, std::nullopt, Outcome::notRunning}));
    std::vector<std::string> expectedPings;
    for (const SessionDescriptor &descriptor : expected)
        expectedPings.push_back(descriptor.serverSocketPath);
    EXPECT_EQ(pings->asked, expectedPings);
}

TEST_F(HerdrSetupProbeTest, AFirstSessionThatDoesNotAnswerIsSkipped)
{
    const SessionDescriptor first = local("a", false, true);
    const SessionDescriptor second = local("b", false, true);
    // Listed in reverse, so asking "a" first shows that the sorted order is used for pinging.
    listing->sessions = std::vector<SessionDescriptor>{second, first};
    pings->answers[second.serverSocketPath] = HerdrPingInfo("0.7.4", 16);
    const HerdrSetupReport report = probe(true);
    // The silent session stays in the report and still counts: two running sessions and a
    // supported answer from "b" give chooseSessions.
    EXPECT_EQ(report,
              (HerdrSetupReport{
                  herdrPath, defaultSocket, {first, second}, HerdrPingInfo("0.7.4", 16), Outcome::chooseSessions}));
    EXPECT_EQ(pings->asked, (std::vector<std::string>{first.serverSocketPath, second.serverSocketPath}));
}

TEST_F(HerdrSetupProbeTest, RunningSessionsThatNeverAnswerStayListed)
{
    // The default socket is not tried when sessions are listed, even when something is there.
    createDefaultSocketFile();
    pings->answers[defaultSocket] = HerdrPingInfo("0.7.4", 16);
    const SessionDescriptor only = local("work", false, true);
    listing->sessions = std::vector<SessionDescriptor>{only};
    const HerdrSetupReport report = probe(true);
    // Listed sessions are kept even when silent, unlike the fallback session, which is dropped if
    // it does not answer.
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath, defaultSocket, {only}, std::nullopt, Outcome::notRunning}));
    EXPECT_EQ(pings->asked, std::vector<std::string>{only.serverSocketPath});
}

struct AnswerCase {
    const char *name;
    HerdrPingInfo answer;
    Outcome outcome;
};

// Uses WithParamInterface because the base fixture already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class HerdrSetupProbeAnswerTest : public HerdrSetupProbeTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(HerdrSetupProbeAnswerTest, OneRunningSession)
{
    const SessionDescriptor only = local("default", true, true);
    listing->sessions = std::vector<SessionDescriptor>{only};
    pings->answers[only.serverSocketPath] = GetParam().answer;
    const HerdrSetupReport report = probe(true);
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath, defaultSocket, {only}, GetParam().answer, GetParam().outcome}));
}

// Any decoded answer counts as an answer, however little it holds. "[1]" yields neither version
// nor protocol, yet the outcome is tooOld and not notRunning. The string "16" decodes to 16 and
// gives ready.
INSTANTIATE_TEST_SUITE_P(
    Answers, HerdrSetupProbeAnswerTest,
    testing::Values(AnswerCase{"protocol16", HerdrPingInfo("0.7.4", 16), Outcome::ready},
                    AnswerCase{"protocol15", HerdrPingInfo("0.7.3", 15), Outcome::tooOld},
                    AnswerCase{"noProtocol", HerdrPingInfo("0.7.4", std::nullopt), Outcome::tooOld},
                    AnswerCase{"protocolAsString", HerdrPingInfo::fromResult(JSONValue::parse(R"({"protocol":"16"})")),
                               Outcome::ready},
                    AnswerCase{"notAnObject", HerdrPingInfo::fromResult(JSONValue::parse("[1]")), Outcome::tooOld}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(HerdrSetupProbeTest, ThrowingPingOperationIsJustNoAnswer)
{
    createDefaultSocketFile();
    // Not a coroutine, so it throws from the call itself, before a task exists. The probe has to
    // guard the call as well as the wait, whereas scriptedPing throws inside its task.
    HerdrSetupProbe::Ping ping = [](HerdrEndpoint) -> Task<HerdrPingInfo> { throw std::runtime_error("no client"); };
    // A listing that succeeds with no sessions also leads to the default socket, which is how the
    // ping gets called here.
    HerdrSetupProbe::ListSessions list = []() -> std::vector<SessionDescriptor> { return {}; };
    const HerdrSetupProbe setupProbe(herdrPath, defaultSocket, list, ping);
    const HerdrSetupReport report = test::awaitTask(setupProbe.run(), 10s);
    EXPECT_EQ(report, (HerdrSetupReport{herdrPath, defaultSocket, {}, std::nullopt, Outcome::notRunning}));
}

// --- the default operations: herdr's tool (the fake) and real sockets (the stand-in) -----------

class HerdrSetupProbeDefaultsTest : public HerdrSetupProbeTest {
protected:
    // A listing as herdr prints it, the sessions' sockets being the stand-ins'.
    void listSessions(const std::string &entries) { herdr.setSessionsJSON(R"({"sessions":[)" + entries + "]}"); }

    // Leaves out the two callbacks, so the probe uses its own listing and ping operations.
    HerdrSetupReport probeWithDefaults(std::optional<std::string> cliPath, std::string socketPath)
    {
        const HerdrSetupProbe setupProbe(std::move(cliPath), std::move(socketPath));
        return test::awaitTask(setupProbe.run(), 20s);
    }

    test::FakeHerdr herdr;
    test::HerdrStandIn first;
    test::HerdrStandIn second;
};

TEST_F(HerdrSetupProbeDefaultsTest, ListsWithHerdrAndPingsTheSessionsSockets)
{
    // "work" carries neither flag and is expected as running and not default, so those are the
    // values for omitted fields. It is listed first to show that the default session still moves
    // ahead of it.
    listSessions(R"({"name":"work","socket_path":")" + second.socketPath() + R"("},)" +
                 R"({"name":"default","default":true,"socket_path":")" + first.socketPath() + R"("},)" +
                 R"({"name":"old","running":false,"socket_path":"/nowhere.sock"})");
    const HerdrSetupReport report = probeWithDefaults(herdr.path(), defaultSocket);

    const SessionDescriptor byDefault{SessionDescriptor::Kind::local("default"), first.socketPath(), true, true};
    const SessionDescriptor work{SessionDescriptor::Kind::local("work"), second.socketPath(), false, true};
    EXPECT_EQ(
        report,
        (HerdrSetupReport{
            herdr.path(), defaultSocket, {byDefault, work}, HerdrPingInfo("0.7.4", 16), Outcome::chooseSessions}));
    // One run of the tool with exactly these arguments; a retry or a version query would add an
    // entry.
    EXPECT_EQ(herdr.calls(), (std::vector<std::vector<std::string>>{{"session", "list", "--json"}}));
    EXPECT_EQ(first.receivedLines(), std::vector<std::string>{R"({"id":"1","method":"ping","params":{}})"});
    EXPECT_TRUE(second.receivedLines().empty());
}

TEST_F(HerdrSetupProbeDefaultsTest, SocketThatRefusesIsSkippedForTheNextOne)
{
    // The path stays in the listing, and "a" sorts before "b", so the stopped server is the one
    // tried first.
    first.stop();
    second.setHandler("ping", [](const JSONValue &) { return Reply(JSONValue::object({{"protocol", 15}})); });
    listSessions(R"({"name":"a","socket_path":")" + first.socketPath() + R"("},)" + R"({"name":"b","socket_path":")" +
                 second.socketPath() + R"("})");
    const HerdrSetupReport report = probeWithDefaults(herdr.path(), defaultSocket);
    EXPECT_EQ(report.outcome, Outcome::tooOld);
    EXPECT_EQ(report.ping, HerdrPingInfo(std::nullopt, 15));
    // Both sessions remain listed, yet the outcome above is tooOld, as support is judged before
    // the number of sessions.
    EXPECT_EQ(report.sessions.size(), 2u);
}

TEST_F(HerdrSetupProbeDefaultsTest, FailingHerdrFallsBackToTheDefaultSocket)
{
    herdr.setExitStatus(1);
    herdr.setStandardError("herdr: broken\n");
    const HerdrSetupReport report = probeWithDefaults(herdr.path(), first.socketPath());
    EXPECT_EQ(report, (HerdrSetupReport{herdr.path(),
                                        first.socketPath(),
                                        {SessionDescriptor::localDefault(first.socketPath())},
                                        HerdrPingInfo("0.7.4", 16),
                                        Outcome::ready}));
}

TEST_F(HerdrSetupProbeDefaultsTest, GarbageListingAndAnErrorReplyAreNotRunning)
{
    herdr.setOutput("this is not a listing");
    // The server is reachable but replies with an error. That counts as no answer, so the fallback
    // session is left out of the report.
    first.setErrorReply("ping", "internal", "boom");
    const HerdrSetupReport report = probeWithDefaults(herdr.path(), first.socketPath());
    EXPECT_EQ(report, (HerdrSetupReport{herdr.path(), first.socketPath(), {}, std::nullopt, Outcome::notRunning}));
}

TEST_F(HerdrSetupProbeDefaultsTest, MissingHerdrExecutableIsJustNoListing)
{
    // A path is given, so the probe does try to list; the failed start is handled like any other
    // failed listing and the default socket decides.
    const std::string missing = herdr.folder() + "/missing-herdr";
    const HerdrSetupReport report = probeWithDefaults(missing, first.socketPath());
    EXPECT_EQ(report.outcome, Outcome::ready);
    EXPECT_EQ(report.sessions, std::vector<SessionDescriptor>{SessionDescriptor::localDefault(first.socketPath())});
}

TEST_F(HerdrSetupProbeDefaultsTest, ProbeMayGoAwayWhileItsRunIsInFlight)
{
    listSessions(R"({"name":"default","socket_path":")" + first.socketPath() + R"("})");
    // Declared outside the block so the task can outlive the probe that created it.
    std::optional<Task<HerdrSetupReport>> running;
    {
        // Destroyed at the end of this block, before the task is awaited. The task must therefore
        // own its paths and operations; reaching back into the probe would use a dead object.
        const HerdrSetupProbe setupProbe(herdr.path(), defaultSocket);
        running.emplace(setupProbe.run());
    }
    const HerdrSetupReport report = test::awaitTask(std::move(*running), 20s);
    EXPECT_EQ(report.outcome, Outcome::ready);
}

} // namespace
} // namespace velquin
