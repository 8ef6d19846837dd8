// Remote hosts in full rounds: grouping, one tunnel per remote session, tunnel states and the
// runtimes they allow, with tunnels that start no ssh.
#include "HerdrClient/Sessions/SessionDescriptorPrinting.h"
#include "VelquinApp/Runtime/SessionRegistryTestSupport.h"
#include "support/FakeCommandRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::registrytest;

namespace {

// Builds one configuration per target, in the given order. The empty name means no choice by name,
// so each running session of the target gets a tunnel. The targets are taken by value so that
// their strings can be moved out.
std::vector<RemoteHostConfiguration> everySessionOf(std::vector<std::string> targets)
{
    std::vector<RemoteHostConfiguration> hosts;
    for (std::string &target : targets)
        hosts.push_back({std::move(target), std::nullopt});
    return hosts;
}

// Walks two tunnels of one host through connecting, up, failed and up again. The runtimes must
// follow the reported state each time, while the tunnel objects stay the same.
TEST(SessionRegistryTunnelTest, ARemoteSessionHasARuntimeOnlyWhileItsTunnelIsUp)
{
    RegistryFixture fixture;
    ScriptedListings listings;
    // The false in z's entry marks it as not running, which is why three listed sessions give two
    // tunnels below.
    listings.hosts["h"] = {{"x", "/srv/x.sock"}, {"y", "/srv/y.sock"}, {"z", "/srv/z.sock", false}};
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), listings.directory(fixture.privateFolder)));

    // One tunnel per running session, from its private socket to the remote one; no runtime yet.
    ASSERT_EQ(fixture.tunnels.size(), 2u);
    const auto x = fixture.tunnelFor("h", "/srv/x.sock");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->configuration.localSocketPath, fixture.socketFor("h", "/srv/x.sock"));
    const auto y = fixture.tunnelFor("h", "/srv/y.sock");
    ASSERT_NE(y, nullptr);
    // The states are already there when refresh() ends, so a session can be shown as connecting
    // before its tunnel reports anything.
    EXPECT_EQ(fixture.registry->tunnelStates(),
              (std::map<std::string, State>{{"ssh:h/x", State::connecting()}, {"ssh:h/y", State::connecting()}}));
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    settle();
    EXPECT_EQ(x->starts, 1);
    EXPECT_EQ(y->starts, 1);

    x->report(State::up());
    settle();
    // An assertion that ends the test, because the next lines dereference the runtime with this
    // ID.
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});
    EXPECT_EQ(fixture.runtime("ssh:h/x")->endpoint(), HerdrEndpoint::unixSocket(x->configuration.localSocketPath));
    EXPECT_TRUE(fixture.runtime("ssh:h/x")->hasPollTask());

    // The texts are chosen against the session order: x reports "b: ..." and y reports "a: ...".
    // The expected list starts with "a: refused", so the messages are ordered by text and not by
    // session ID or time of report.
    x->report(State::failed("b: ssh ended"));
    y->report(State::failed("a: refused"));
    settle();
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    // y is missing here because it failed while still connecting and so had no runtime to remove.
    EXPECT_EQ(fixture.host.removed, std::vector<std::string>{"ssh:h/x"});
    EXPECT_EQ(fixture.registry->pendingTunnelMessages(), (std::vector<std::string>{"a: refused", "b: ssh ended"}));
    // A failed tunnel retries on its own; the registry leaves it running.
    EXPECT_EQ(x->stops, 0);

    // The same tunnel object comes up again. Its runtime returns and its own message goes, while
    // y's message stays because y is still failed.
    x->report(State::up());
    settle();
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});
    EXPECT_EQ(fixture.registry->pendingTunnelMessages(), std::vector<std::string>{"a: refused"});
}

// Takes one session through three rounds: found, found again unchanged, and found with a changed
// descriptor. Only the change may replace the tunnel, and the replacement has to wait until the
// old tunnel has fully stopped.
TEST(SessionRegistryTunnelTest, AChangedSessionGetsANewTunnelOnlyAfterTheOldOneHasStopped)
{
    RegistryFixture fixture;
    ScriptedListings listings;
    listings.hosts["h"] = {{"x", "/srv/x.sock"}};
    const SessionDirectory directory = listings.directory(fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    const auto first = fixture.tunnelFor("h", "/srv/x.sock");
    first->report(State::up());
    settle();
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});

    // Found again unchanged: the tunnel and its ssh stay.
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    EXPECT_EQ(fixture.tunnels.size(), 1u);
    EXPECT_EQ(first->stops, 0);

    // Now marked default: the old tunnel stops, its successor waits for the end of that stop.
    first->holdsStop = true;
    // The fourth field marks the session as default. Name and socket path stay as they were, so
    // the changed flag alone is what forces a new tunnel.
    listings.hosts["h"] = {{"x", "/srv/x.sock", true, true}};
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    ASSERT_EQ(fixture.tunnels.size(), 2u);
    // The fixture's list keeps the stopped tunnel too, so the successor is the last entry. Looking
    // it up by host and path would be ambiguous, since both tunnels have the same configuration.
    const auto second = fixture.tunnels.back();
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(second->configuration, first->configuration);
    // Both tunnels share one local socket path, so a start before the first has let go of it would
    // set them against each other.
    EXPECT_EQ(second->starts, 0);
    // The successor counts as connecting even while it waits to be started, and the runtime that
    // ran over the old tunnel is already gone.
    EXPECT_EQ(fixture.registry->tunnelStates(), (std::map<std::string, State>{{"ssh:h/x", State::connecting()}}));
    EXPECT_TRUE(fixture.registry->runtimes().empty());

    // The old tunnel's reports no longer count.
    first->report(State::up());
    settle();
    EXPECT_EQ(fixture.registry->tunnelStates(), (std::map<std::string, State>{{"ssh:h/x", State::connecting()}}));
    EXPECT_TRUE(fixture.registry->runtimes().empty());

    // Ends the stop held back since the last round; this is what lets the successor start.
    first->finishStop();
    settle();
    EXPECT_EQ(second->starts, 1);
    second->report(State::up());
    settle();
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});
    // The new runtime carries the changed descriptor, not the one from the first round.
    EXPECT_TRUE(fixture.runtime("ssh:h/x")->descriptor().isDefault);
}

// Shrinks the configuration from two hosts to one and then to none. Each step must remove what
// belongs to the dropped host and leave the other host alone.
TEST(SessionRegistryTunnelTest, AHostLeftOutOfTheConfigurationLosesItsTunnelsStatesAndRuntimes)
{
    RegistryFixture fixture;
    ScriptedListings listings;
    listings.hosts["h"] = {{"x", "/srv/x.sock"}};
    listings.hosts["k"] = {{"w", "/srv/w.sock"}};
    const SessionDirectory directory = listings.directory(fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h", "k"}), directory));
    settle();
    fixture.tunnelFor("h", "/srv/x.sock")->report(State::up());
    fixture.tunnelFor("k", "/srv/w.sock")->report(State::up());
    settle();
    ASSERT_EQ(fixture.runtimeIDs(), (std::vector<std::string>{"ssh:h/x", "ssh:k/w"}));

    test::awaitTask(fixture.registry->refresh(everySessionOf({"k"}), directory));
    settle();
    EXPECT_EQ(fixture.tunnelFor("h", "/srv/x.sock")->stops, 1);
    EXPECT_EQ(fixture.tunnelFor("k", "/srv/w.sock")->stops, 0);
    // k keeps its state as up instead of going back to connecting, which shows that the round did
    // not replace its tunnel.
    EXPECT_EQ(fixture.registry->tunnelStates(), (std::map<std::string, State>{{"ssh:k/w", State::up()}}));
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:k/w"});
    EXPECT_EQ(fixture.host.removed, std::vector<std::string>{"ssh:h/x"});

    // With no hosts at all every tunnel goes, and no remote error is left.
    test::awaitTask(fixture.registry->refresh({}, directory));
    settle();
    EXPECT_EQ(fixture.tunnelFor("k", "/srv/w.sock")->stops, 1);
    EXPECT_TRUE(fixture.registry->tunnelStates().empty());
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);
}

// Separates a host that fails to answer from one that answers with an empty list: the first keeps
// its tunnel and runtime, the second loses them.
TEST(SessionRegistryTunnelTest, AFailingHostKeepsItsKnownSessionsAndEveryFailureIsShown)
{
    RegistryFixture fixture;
    ScriptedListings listings;
    listings.hosts["h"] = {{"x", "/srv/x.sock"}};
    const SessionDirectory directory = listings.directory(fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    const auto x = fixture.tunnelFor("h", "/srv/x.sock");
    x->report(State::up());
    settle();

    listings.localError = "local failure";
    listings.hostErrors["h"] = "zeta: connection refused";
    // Host a has had no successful listing, so it has no sessions to keep and adds nothing but its
    // error text.
    listings.hostErrors["a"] = "alpha: no route";
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h", "a"}), directory));
    settle();
    // The local text comes first. The remote texts do not follow the configuration order, which is
    // h before a: the text of a stands before that of h.
    EXPECT_EQ(fixture.registry->discoveryError(), "local failure\nalpha: no route\nzeta: connection refused");
    EXPECT_EQ(x->stops, 0);
    EXPECT_EQ(fixture.tunnels.size(), 1u);
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});

    // A local round keeps the remote texts of the last full round.
    listings.localError.reset();
    test::awaitTask(fixture.registry->refreshLocalSessions(directory));
    EXPECT_EQ(fixture.registry->discoveryError(), "alpha: no route\nzeta: connection refused");

    // A host that answers again without the session drops it.
    listings.hostErrors.clear();
    // An empty list is an answer, so x is now known to be gone. With the errors cleared as well,
    // the whole error text disappears.
    listings.hosts["h"] = {};
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h", "a"}), directory));
    settle();
    EXPECT_EQ(x->stops, 1);
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);
}

// One configuration of target "h" is made per entry of configuredNames, with nullopt for one
// without a name. The expected IDs are written in key order, because they are compared with the
// keys of a std::map.
struct NamesCase {
    const char *title;
    std::vector<std::optional<std::string>> configuredNames;
    std::vector<std::string> expectedIDs;
};

// GoogleTest finds this overload by its name and argument type, and then prints the title instead
// of the raw bytes of the struct.
void PrintTo(const NamesCase &c, std::ostream *out) { *out << c.title; }

class SessionRegistryHostNamesTest : public ::testing::TestWithParam<NamesCase> {};

// The configurations of one target are listed together, once.
TEST_P(SessionRegistryHostNamesTest, ATargetsConfigurationsChooseItsSessions)
{
    const NamesCase &c = GetParam();
    RegistryFixture fixture;
    ScriptedListings listings;
    // "idle" is not running, so even a configuration that names it gives no tunnel.
    listings.hosts["h"] = {{"work", "/srv/w.sock"}, {"play", "/srv/p.sock"}, {"idle", "/srv/i.sock", false}};
    std::vector<RemoteHostConfiguration> hosts;
    for (const std::optional<std::string> &name : c.configuredNames)
        hosts.push_back({"h", name});
    test::awaitTask(fixture.registry->refresh(hosts, listings.directory(fixture.privateFolder)));

    std::vector<std::string> ids;
    for (const auto &entry : fixture.registry->tunnelStates())
        ids.push_back(entry.first);
    EXPECT_EQ(ids, c.expectedIDs);
    // Up to three configurations share the target, yet the host is asked once.
    EXPECT_EQ(listings.listedTargets, std::vector<std::string>{"h"});
}

// A configuration without a name widens the choice to every running session, and "work" is not
// doubled when it is also named. In the last case "Play" does not match "play", since names are
// compared with their case, and "idle" is not running, so "work" is left. The titles become part
// of the test names and must therefore be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SessionRegistryHostNamesTest,
                         ::testing::Values(NamesCase{"everySession", {std::nullopt}, {"ssh:h/play", "ssh:h/work"}},
                                           NamesCase{
                                               "namedAndUnnamed", {"work", std::nullopt}, {"ssh:h/play", "ssh:h/work"}},
                                           NamesCase{"namesOnly", {"work", "Play", "idle"}, {"ssh:h/work"}}),
                         [](const ::testing::TestParamInfo<NamesCase> &info) { return std::string(info.param.title); });

// Restarts the registry while the old tunnel is still stopping. The wait for an old tunnel has to
// survive stop() and start(), not just a change within one run.
TEST(SessionRegistryTunnelTest, StopStopsEveryTunnelAndTheNextRoundStartsNewOnesAfterThem)
{
    RegistryFixture fixture;
    ScriptedListings listings;
    listings.hosts["h"] = {{"x", "/srv/x.sock"}};
    const SessionDirectory directory = listings.directory(fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    const auto first = fixture.tunnels.front();
    first->report(State::up());
    settle();
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});

    first->holdsStop = true;
    fixture.registry->stop();
    settle();
    EXPECT_EQ(first->stops, 1);
    // The states are cleared at once, although the tunnel's stop is still being held back.
    EXPECT_TRUE(fixture.registry->tunnelStates().empty());
    // The stopped runtime stays listed until a round says otherwise.
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"ssh:h/x"});
    EXPECT_FALSE(fixture.runtime("ssh:h/x")->hasPollTask());

    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh(everySessionOf({"h"}), directory));
    settle();
    ASSERT_EQ(fixture.tunnels.size(), 2u);
    EXPECT_EQ(fixture.tunnels.back()->starts, 0);
    // This round removes the runtime left over from before the stop, because the new tunnel is not
    // up yet.
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    first->finishStop();
    settle();
    EXPECT_EQ(fixture.tunnels.back()->starts, 1);
}

} // namespace
