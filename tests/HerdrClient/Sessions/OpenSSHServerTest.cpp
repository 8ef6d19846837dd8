// Discovery and tunnels against a real OpenSSH server on loopback, started by each test.
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SSHTunnel.h"
#include "HerdrClient/Sessions/SessionDescriptorPrinting.h"
#include "HerdrClient/Sessions/SessionDirectory.h"
#include "HerdrClient/Sessions/TunnelTestSupport.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "support/AwaitTask.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"
#include "support/SSHServerFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::tunnelTests;
using State = SSHTunnel::State;
using test::SSHServerFixture;

namespace {

const BackoffPolicy registryBackoff{1.0, 30.0, 2.0};
const std::string target = SSHServerFixture::target;

class OpenSSHServerTest : public ::testing::Test {
protected:
    // The fake herdr has to exist first, because its folder goes into the server's options. A skip
    // returns early and leaves both pointers null, and GoogleTest still calls TearDown then, where
    // resetting the empty server pointer does nothing.
    void SetUp() override
    {
        const std::string reason = SSHServerFixture::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << "No OpenSSH server can run here: " << reason;
        herdr = std::make_unique<test::FakeHerdr>();
        server = std::make_unique<SSHServerFixture>(SSHServerFixture::Options{{herdr->folder()}});
        privateFolder = RuntimeFolder::ensure(scratch.path() + "/rt");
    }
    void TearDown() override
    {
        // No ssh or sshd may outlive its test.
        EXPECT_TRUE(pumpUntil(nullptr, [] { return childCount("ssh") == 0; }));
        // Lets work queued by the ended ssh children run while the server object still exists.
        test::processPendingEvents();
        server.reset();
        EXPECT_EQ(childCount("sshd"), 0u);
    }

    // The server is on loopback, so the remote path names a socket on this same machine. The local
    // path is derived from target, remote path and private folder, which keeps the tunnel's own
    // socket apart from the one it forwards to.
    SSHTunnel::Configuration configurationFor(const std::string &remotePath) const
    {
        return SSHTunnel::Configuration{target, remotePath,
                                        SSHTunnel::localSocketPath(target, remotePath, privateFolder)};
    }

    ScratchFolder scratch;
    std::string privateFolder;
    std::unique_ptr<test::FakeHerdr> herdr;
    // Declared last so that it is destroyed before the fake herdr whose folder it was given.
    std::unique_ptr<SSHServerFixture> server;
};

SessionDescriptor remote(std::string name, std::string socketPath, bool isDefault, bool isRunning)
{
    return SessionDescriptor{SessionDescriptor::Kind::remote(target, std::move(name)), std::move(socketPath), isDefault,
                             isRunning};
}

TEST_F(OpenSSHServerTest, RemoteListingFindsHerdrOnTheServer)
{
    // Three entries cover the parsing rules: "default" has no running field and must count as
    // running, "work" says false and must be kept as not running, and "bare" has no socket path
    // and must be dropped from the result.
    herdr->setSessionsJSON(R"({"sessions":[{"name":"default","socket_path":"/srv/h.sock"},)"
                           R"({"name":"work","socket_path":"/srv/w.sock","running":false},{"name":"bare"}]})");
    const SessionDirectory directory(std::make_shared<ProcessCommandRunner>(), std::nullopt, server->sshPath(),
                                     privateFolder);
    EXPECT_EQ(directory.remoteSessions(target),
              (std::vector{remote("default", "/srv/h.sock", true, true), remote("work", "/srv/w.sock", false, false)}))
        << server->serverLog();
    EXPECT_EQ(herdr->calls(), (std::vector<std::vector<std::string>>{{"session", "list", "--json"}}));
}

TEST_F(OpenSSHServerTest, RemoteListingWithARefusedKeyFailsWithSSHsWords)
{
    const SessionDirectory directory(std::make_shared<ProcessCommandRunner>(), std::nullopt, server->refusedSSHPath(),
                                     privateFolder);
    try {
        directory.remoteSessions(target);
        ADD_FAILURE() << "the listing succeeded";
    } catch (const SessionDirectory::Failure &failure) {
        EXPECT_EQ(failure.kind, SessionDirectory::Failure::Kind::commandFailed);
        // ssh exits with 255 for its own errors, whereas a remote command's status would be passed
        // through.
        EXPECT_EQ(failure.status, 255);
        EXPECT_NE(failure.description().find("Permission denied (publickey)"), std::string::npos)
            << failure.description();
    }
    // Authentication failed before any remote command could start, so herdr must have seen no
    // call.
    EXPECT_TRUE(herdr->calls().empty());
}

TEST_F(OpenSSHServerTest, TunnelComesUpAndCarriesRequestsToTheRemoteHerdr)
{
    test::HerdrStandIn standIn;
    const SSHTunnel::Configuration configuration = configurationFor(standIn.socketPath());
    StateRecorder recorder;
    SSHTunnel tunnel(configuration, server->sshPath(), registryBackoff, 15.0);
    tunnel.start(recorder.callback());
    // Stopping on a failure too ends the wait early, and the next assertion can then print the
    // reason.
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return tunnel.state().isUp() || recorder.sawFailure(); }));
    ASSERT_TRUE(tunnel.state().isUp()) << tunnel.state().reason() << "\n" << server->serverLog();

    // The local end is a socket only we may open.
    struct stat status {};
    ASSERT_EQ(::lstat(configuration.localSocketPath.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    HerdrClient client(configuration.localEndpoint(), 5.0);
    const JSONValue result = test::awaitTask(client.request("session.snapshot", JSONValue::Object{}));
    EXPECT_NE(result.member("snapshot"), nullptr);
    // One request in total also means that the tunnel's readiness probe did not send this method
    // itself.
    EXPECT_EQ(standIn.receivedRequests("session.snapshot").size(), 1u);

    tunnel.stop();
    // Nothing is pumped between stop and this check, so idle must be reported before stop returns.
    // The ssh process may take longer to end and is awaited separately.
    EXPECT_EQ(recorder.states, (std::vector{State::connecting(), State::up(), State::idle()}));
    EXPECT_TRUE(pumpUntil(nullptr, [] { return childCount("ssh") == 0; }));
}

// A tunnel in virtual time with the real probe, whose calls after ssh made the socket are counted.
struct ProbeLog {
    int answeredThroughSocket = 0;
};

// Takes both arguments by value because the coroutine can outlive its caller's variables. The
// socket is looked for before probing, so a probe that began before ssh created it is not counted.
// The count rises even when the probe's result is false, which is what the missing-socket test
// waits for.
Task<bool> watchedProbe(HerdrEndpoint endpoint, std::shared_ptr<ProbeLog> log)
{
    const bool socketExisted = std::filesystem::exists(*endpoint.path());
    Task<bool> probing = SSHTunnel::defaultProbe(endpoint, 2.0);
    const bool answered = co_await probing;
    if (socketExisted)
        ++log->answeredThroughSocket;
    co_return answered;
}

// Member order matters: the sleeper is built from the clock, and the tunnel comes last so that the
// recorder it reports to outlives it.
struct VirtualTimeTunnel {
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();
    StateRecorder recorder;
    std::unique_ptr<SSHTunnel> tunnel;

    VirtualTimeTunnel(SSHTunnel::Configuration configuration, std::string sshPath, double readinessTimeout)
    {
        // Copies the shared pointer into the closure, so a probe still in flight keeps the log
        // alive without referring to this object.
        auto probe = [log = log](HerdrEndpoint endpoint) { return watchedProbe(std::move(endpoint), log); };
        tunnel = std::make_unique<SSHTunnel>(std::move(configuration), std::move(sshPath), registryBackoff,
                                             readinessTimeout, probe, sleeper, clock);
        tunnel->start(recorder.callback());
    }
    // The tunnel goes first so that no new run can start, then the fake sleeper is pumped until
    // its ssh children have gone. This happens before the fixture's TearDown counts them.
    ~VirtualTimeTunnel()
    {
        tunnel.reset();
        pumpUntil(sleeper.get(), [] { return childCount("ssh") == 0; });
        test::processPendingEvents();
    }
};

TEST_F(OpenSSHServerTest, MissingRemoteSocketIsReportedAfterTheReadinessWait)
{
    VirtualTimeTunnel bench(configurationFor(scratch.path() + "/no-herdr.sock"), server->sshPath(), 1000.0);
    bool deadlinePassed = false;
    // Once herdr has failed to answer through the forward, jump past the readiness deadline; after
    // that only readiness polls let time move, so no later run starts before the failure is seen.
    const auto advance = [&] {
        if (bench.log->answeredThroughSocket >= 1 && !deadlinePassed) {
            // The readiness limit here is 1000 virtual seconds, so a single jump of 2000 is past
            // it wherever the wait began. The flag keeps later passes from jumping again.
            bench.clock->advance(std::chrono::seconds(2000));
            deadlinePassed = true;
        }
        return readinessPollIsNewest(*bench.sleeper);
    };
    ASSERT_TRUE(pumpUntil(
        bench.sleeper.get(), [&] { return bench.recorder.sawFailure(); }, advance));
    // OpenSSH answers a missing socket with "open failed", as it does a refused forward.
    EXPECT_EQ(bench.recorder.states,
              (std::vector{State::connecting(),
                           State::failed("SSH connected to velquin-test, but its server or proxy refused Unix-socket "
                                         "forwarding.")}))
        << server->serverLog();
}

TEST_F(OpenSSHServerTest, RefusedKeyIsAnAuthenticationFailure)
{
    VirtualTimeTunnel bench(configurationFor(scratch.path() + "/h.sock"), server->refusedSSHPath(), 1e6);
    // The wait must end at the first failure, since a retry would add another connecting state and
    // break the exact comparison below.
    ASSERT_TRUE(pumpUntil(bench.sleeper.get(), [&] { return bench.recorder.sawFailure(); }));
    EXPECT_EQ(bench.recorder.states,
              (std::vector{State::connecting(),
                           State::failed("SSH couldn't authenticate to velquin-test. Load your key with `ssh-add`, or "
                                         "check your ~/.ssh/config.")}));
}

TEST_F(OpenSSHServerTest, KilledServerEndsTheTunnelAndLaterRunsCannotReachIt)
{
    test::HerdrStandIn standIn;
    VirtualTimeTunnel bench(configurationFor(standIn.socketPath()), server->sshPath(), 1e6);
    ASSERT_TRUE(
        pumpUntil(bench.sleeper.get(), [&] { return bench.tunnel->state().isUp() || bench.recorder.sawFailure(); }));
    ASSERT_TRUE(bench.tunnel->state().isUp()) << bench.tunnel->state().reason();

    server->kill();
    // Five states span two runs: connecting, up and failed for the first, then connecting and
    // failed for the retry against the dead server.
    ASSERT_TRUE(pumpUntil(bench.sleeper.get(), [&] { return bench.recorder.states.size() >= 5; }));
    const auto &states = bench.recorder.states;
    EXPECT_EQ(states[0], State::connecting());
    EXPECT_EQ(states[1], State::up());
    EXPECT_EQ(states[2].kind(), State::Kind::failed);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the reason open.
    EXPECT_EQ(states[2].reason().rfind("SSH tunnel to velquin-test failed: ", 0), 0u) << states[2].reason();
    EXPECT_EQ(states[3], State::connecting());
    EXPECT_EQ(states[4], State::failed("Couldn't reach velquin-test over SSH."));
    // The run that had been up waits the base delay.
    EXPECT_EQ(backoffPauses(*bench.sleeper).front(), std::chrono::seconds(1));
}

} // namespace
