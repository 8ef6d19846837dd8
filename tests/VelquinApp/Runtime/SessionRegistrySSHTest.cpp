// A remote session end to end: listed through a real OpenSSH server on loopback, reached through
// the registry's tunnel, served by the in-process herdr stand-in.
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistryTestSupport.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"
#include "support/SSHServerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::registrytest;
using test::SSHServerFixture;

namespace {

const std::string target = SSHServerFixture::target;
// Built from the target above, which is initialized first because it stands earlier in the same
// file. Remote IDs have the form ssh:target/name.
const std::string sessionID = "ssh:" + target + "/default";

class SessionRegistrySSHTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp before the server and the fixture exist, and the test body
        // is then not run.
        const std::string reason = SSHServerFixture::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << "No OpenSSH server can run here: " << reason;
        remoteHerdr = std::make_unique<test::FakeHerdr>();
        remoteHerdr->setSessionsJSON(R"({"sessions":[{"name":"default","socket_path":")" + standIn.socketPath() +
                                     R"(","running":true,"default":true}]})");
        // An empty local listing leaves the remote session as the one that can appear.
        localHerdr.setSessionsJSON(R"({"sessions":[]})");
        server = std::make_unique<SSHServerFixture>(SSHServerFixture::Options{{remoteHerdr->folder()}});
        const std::string sshPath = server->sshPath();
        // The path is captured by value because the registry keeps this factory and calls it long
        // after SetUp has returned.
        fixture = std::make_unique<RegistryFixture>([sshPath](SSHTunnel::Configuration configuration) {
            return std::static_pointer_cast<SessionTunnel>(
                std::make_shared<SSHSessionTunnel>(std::move(configuration), sshPath));
        });

        // One pane with a known ID; finding "p1" in a runtime's store later proves that the
        // snapshot came through the tunnel.
        PaneInfo pane;
        pane.paneID = "p1";
        pane.terminalID = "term-p1";
        pane.workspaceID = "w1";
        pane.tabID = "t1";
        pane.agentStatus = AgentStatus::working;
        pane.revision = 1;
        pane.agent = "claude";
        Snapshot snapshot;
        snapshot.panes = {pane};
        standIn.setSnapshot(snapshot.encode());
    }
    void TearDown() override
    {
        // The registry goes first, while the server still runs, so that an ssh which ends was
        // ended by the registry and not by a lost connection. GoogleTest calls TearDown after a
        // skipped SetUp too, where both resets act on null pointers and do nothing.
        fixture.reset();
        // No ssh may outlive its test, and none is left unreaped.
        EXPECT_TRUE(spinUntil([] { return tunnelTests::childCount("ssh") == 0; }));
        server.reset();
    }

    SessionDirectory directory() const
    {
        // The runner starts real processes, and the listing uses the same ssh path as the tunnel
        // factory.
        return SessionDirectory(std::make_shared<ProcessCommandRunner>(), localHerdr.path(), server->sshPath(),
                                fixture->privateFolder);
    }

    // One full round watching every session of the server, until its session's runtime has
    // read the stand-in's snapshot through the tunnel.
    void watchTheRemoteSession()
    {
        fixture->registry->start(&fixture->host);
        const std::vector<RemoteHostConfiguration> hosts{{target, std::nullopt}};
        // Given more time than the default because a real ssh has to connect and log in.
        test::awaitTask(fixture->registry->refresh(hosts, directory()), 60s);
        ASSERT_EQ(fixture->registry->discoveryError(), std::nullopt) << server->serverLog();
        // The round ends once the tunnel is started, not once it is up. Until then the session has
        // a state but no runtime.
        ASSERT_EQ(fixture->registry->tunnelStates(), (std::map<std::string, State>{{sessionID, State::connecting()}}));
        EXPECT_TRUE(fixture->registry->runtimes().empty());

        // A reference, so the lambda below sees each change made while the event loop spins.
        const auto &states = fixture->registry->tunnelStates();
        ASSERT_TRUE(spinUntil(
            [&] { return states.contains(sessionID) && states.at(sessionID).kind() != State::Kind::connecting; }));
        ASSERT_TRUE(states.at(sessionID).isUp()) << states.at(sessionID).reason() << "\n" << server->serverLog();

        ASSERT_TRUE(spinUntil([&] {
            // Looked up afresh on each turn, since the runtime is made some time after the tunnel
            // comes up.
            const SessionRuntime *runtime = fixture->runtime(sessionID);
            return runtime != nullptr && runtime->store().panes().contains("p1");
        }));
        const SessionRuntime *runtime = fixture->runtime(sessionID);
        // The runtime talks to the tunnel's local socket, not to the path the remote listing gave.
        EXPECT_EQ(runtime->endpoint(), HerdrEndpoint::unixSocket(fixture->socketFor(target, standIn.socketPath())));
        EXPECT_EQ(runtime->connection(), SessionRuntime::Connection::connected);
        EXPECT_TRUE(runtime->descriptor().isRemote());
    }

    // Declared ahead of the server and the fixture, so it is destroyed after both and outlives
    // whatever connects to it.
    test::HerdrStandIn standIn;
    test::FakeHerdr localHerdr;
    std::unique_ptr<test::FakeHerdr> remoteHerdr;
    std::unique_ptr<SSHServerFixture> server;
    std::unique_ptr<RegistryFixture> fixture;
};

TEST_F(SessionRegistrySSHTest, ALostRemoteEndFailsTheTunnelAndRemovesTheRuntimeAndStopEndsSSH)
{
    watchTheRemoteSession();
    // A failed ASSERT in the helper returns from the helper alone, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;

    server->kill();
    const auto &states = fixture->registry->tunnelStates();
    // The failed tunnel keeps its entry, which is where the reason can still be read after its
    // runtime has gone.
    ASSERT_TRUE(spinUntil([&] { return states.at(sessionID).kind() == State::Kind::failed; }));
    const std::string reason = states.at(sessionID).reason();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(fixture->registry->pendingTunnelMessages(), std::vector<std::string>{reason});
    EXPECT_TRUE(fixture->registry->runtimes().empty());
    EXPECT_EQ(fixture->host.removed, std::vector<std::string>{sessionID});

    // Stopping clears the failed entry as well.
    fixture->registry->stop();
    EXPECT_TRUE(fixture->registry->tunnelStates().empty());
    EXPECT_TRUE(spinUntil([] { return tunnelTests::childCount("ssh") == 0; }));
}

TEST_F(SessionRegistrySSHTest, DestroyingTheRegistryEndsAndReapsSSH)
{
    watchTheRemoteSession();
    if (HasFatalFailure())
        return;
    // Without this, a count of zero at the end could mean that no ssh had ever been started.
    ASSERT_GE(tunnelTests::childCount("ssh"), 1u);

    // Destroyed without a stop first: the destructor alone has to end the ssh process and reap it.
    fixture->registry.reset();
    EXPECT_TRUE(spinUntil([] { return tunnelTests::childCount("ssh") == 0; }));
}

} // namespace
