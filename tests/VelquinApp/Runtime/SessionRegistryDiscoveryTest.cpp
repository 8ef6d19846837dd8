// Discovery rounds against the fake herdr tool found on a PATH, listing sessions served by the
// in-process herdr stand-in.
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "VelquinApp/Runtime/SessionRegistryTestSupport.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::registrytest;

namespace {

// Name and path are pasted in unescaped, so neither may hold a quote or backslash. The one session
// is marked default whatever its name, even for "work".
std::string listing(const std::string &name, const std::string &socketPath, bool running)
{
    return R"({"sessions":[{"name":")" + name + R"(","socket_path":")" + socketPath + R"(","running":)" +
           (running ? "true" : "false") + R"(,"default":true}]})";
}

// herdr as the app finds it: looked up on a PATH that holds `folder` only.
SessionDirectory directoryOnPath(const std::string &folder, const std::string &privateFolder)
{
    // The lookup gets this map instead of the process's own environment, so a herdr installed on
    // the machine running the tests can't be picked up.
    const ExecutableLocator::Environment environment{{"PATH", folder}};
    return SessionDirectory(std::make_shared<ProcessCommandRunner>(), ExecutableLocator::locate("herdr", environment),
                            std::nullopt, privateFolder);
}

// Follows one session from being listed as running to being listed as stopped, first through a
// full round and then through a local one, with a real socket behind it.
TEST(SessionRegistryDiscoveryTest, AFullRoundWatchesTheRunningLocalSessionAndALocalRoundDropsItOnceItStops)
{
    RegistryFixture fixture;
    test::HerdrStandIn standIn;
    test::FakeHerdr herdr;
    herdr.setSessionsJSON(listing("default", standIn.socketPath(), true));
    const SessionDirectory directory = directoryOnPath(herdr.folder(), fixture.privateFolder);
    // Started before the round, because runtimes of a registry that isn't started are listed but
    // don't connect, and the wait for a connection below would run out.
    fixture.registry->start(&fixture.host);

    // With no remote hosts given, the full round has just the local listing to go by.
    test::awaitTask(fixture.registry->refresh({}, directory));
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:default"});
    SessionRuntime *runtime = fixture.runtime("local:default");
    EXPECT_EQ(runtime->endpoint(), HerdrEndpoint::unixSocket(standIn.socketPath()));
    ASSERT_TRUE(spinUntil([&] { return runtime->connection() == SessionRuntime::Connection::connected; }));
    EXPECT_FALSE(standIn.receivedRequests("session.snapshot").empty());
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);

    herdr.setSessionsJSON(listing("default", standIn.socketPath(), false));
    test::awaitTask(fixture.registry->refreshLocalSessions(directory));
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    EXPECT_EQ(fixture.host.removed, std::vector<std::string>{"local:default"});
}

// The session the environment names (as herdr's own tools and the setup's check reach it) is
// watched when herdr's listing shows no running local session, and only then.
TEST(SessionRegistryDiscoveryTest, TheSessionTheEnvironmentNamesIsWatchedWhenTheListingShowsNone)
{
    struct Case {
        const char *title;
        std::string listingJSON;
        bool environmentNamesOne;
        std::vector<std::string> watched;
    };
    test::HerdrStandIn standIn;
    const std::string listed = standIn.socketPath() + "-listed";
    const std::vector<Case> cases{
        {"an empty listing", R"({"sessions":[]})", true, {"local:default"}},
        {"only stopped sessions", listing("work", listed, false), true, {"local:default"}},
        {"a running session", listing("work", listed, true), true, {"local:work"}},
        {"nothing named", R"({"sessions":[]})", false, {}},
    };
    // Each case gets a fresh registry, so a session watched in one can't carry over into the next.
    // None of them is started, as the checks need just the list and the endpoint.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        RegistryFixture fixture;
        test::FakeHerdr herdr;
        herdr.setSessionsJSON(c.listingJSON);
        SessionDirectory directory = directoryOnPath(herdr.folder(), fixture.privateFolder);
        // Without this call the directory has no session to fall back on, which is what the
        // "nothing named" case needs to end with an empty list.
        if (c.environmentNamesOne)
            directory.setFallbackSocketPath(standIn.socketPath());
        test::awaitTask(fixture.registry->refresh({}, directory));
        EXPECT_EQ(fixture.runtimeIDs(), c.watched);
        // The fallback session takes the ID local:default even where the listing holds a stopped
        // "work". Checking the endpoint shows that it came from the environment's path and not
        // from the "-listed" one.
        if (c.watched == std::vector<std::string>{"local:default"}) {
            EXPECT_EQ(fixture.runtime("local:default")->endpoint(), HerdrEndpoint::unixSocket(standIn.socketPath()));
        }
    }
}

TEST(SessionRegistryDiscoveryTest, TheEnvironmentNamesASessionThroughHerdrsVariables)
{
    // Empty variables count as unset. A socket path is taken as it stands, while a session name
    // goes through SocketPath::forSession, and one that climbs out of its folder, as
    // "../elsewhere" does, names nothing.
    const std::vector<std::pair<ExecutableLocator::Environment, std::optional<std::string>>> cases{
        {{}, std::nullopt},
        {{{"HERDR_SOCKET_PATH", ""}, {"HERDR_SESSION", ""}}, std::nullopt},
        {{{"HERDR_SOCKET_PATH", "/run/demo/herdr.sock"}}, "/run/demo/herdr.sock"},
        {{{"HERDR_SESSION", "work"}}, SocketPath::forSession("work")},
        {{{"HERDR_SESSION", "../elsewhere"}}, std::nullopt},
    };
    for (const auto &[environment, expected] : cases)
        EXPECT_EQ(SessionDirectory::environmentSocketPath(environment), expected);
}

struct FailureCase {
    const char *title;
    // May be empty, as in the toolMissing case, where the tool itself stays intact.
    std::function<void(test::FakeHerdr &)> breakTool;
    // When false, the failing round searches an empty folder instead of the fake tool's.
    bool toolOnPath;
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the title in place of the object's raw
// bytes.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.title; }

class SessionRegistryListingFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A failed listing shows its sentence and keeps the sessions already watched; the next good one clears it.
TEST_P(SessionRegistryListingFailureTest, ShowsWhyAndKeepsWatching)
{
    const FailureCase &c = GetParam();
    RegistryFixture fixture;
    test::FakeHerdr herdr;
    test::TemporaryFolder emptyFolder{"vq-nopath"};
    // Nothing in this test listens on the path. That doesn't matter, since the registry is never
    // started and the runtime is just listed.
    herdr.setSessionsJSON(listing("default", fixture.folder.file("h.sock"), true));
    const SessionDirectory working = directoryOnPath(herdr.folder(), fixture.privateFolder);
    test::awaitTask(fixture.registry->refresh({}, working));
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:default"});

    // Calling an empty std::function would throw std::bad_function_call.
    if (c.breakTool)
        c.breakTool(herdr);
    const SessionDirectory broken =
        directoryOnPath(c.toolOnPath ? herdr.folder() : emptyFolder.path().string(), fixture.privateFolder);
    test::awaitTask(fixture.registry->refreshLocalSessions(broken));
    EXPECT_EQ(fixture.registry->discoveryError(), c.expected);
    // The failed round must not be read as "no sessions": that would remove the runtime the first
    // round made.
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:default"});

    // Both settings are cleared whichever cause ran, because the fake tool is shared by the
    // working directory and would go on failing through it.
    herdr.unset("FAKE_HERDR_EXIT");
    herdr.unset("FAKE_HERDR_STDERR");
    test::awaitTask(fixture.registry->refreshLocalSessions(working));
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);
}

// The tool's own standard error is preferred, without its trailing newline; with none, the exit
// status is shown, so status 3 gives "exited with status 3". A tool that isn't found gets a
// sentence of its own.
INSTANTIATE_TEST_SUITE_P(
    Causes, SessionRegistryListingFailureTest,
    ::testing::Values(FailureCase{"exitWithStandardError",
                                  [](test::FakeHerdr &herdr) {
                                      herdr.setExitStatus(1);
                                      herdr.setStandardError("herdr: the session list is unavailable\n");
                                  },
                                  true, "herdr: the session list is unavailable"},
                      FailureCase{"exitWithoutStandardError", [](test::FakeHerdr &herdr) { herdr.setExitStatus(3); },
                                  true, "exited with status 3"},
                      FailureCase{
                          "toolMissing", {}, false, "Couldn't find the herdr command. Check that it's installed."}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.title); });

// A refused pinned name must not turn into watching every session: while it is held nothing is
// watched, rounds find nothing, and its sentence stands in for any listing failure.
TEST(SessionRegistryDiscoveryTest, APinnedSessionRefusalWatchesNothingUntilItIsLifted)
{
    RegistryFixture fixture;
    test::FakeHerdr herdr;
    test::TemporaryFolder emptyFolder{"vq-nopath"};
    herdr.setSessionsJSON(listing("default", fixture.folder.file("h.sock"), true));
    const SessionDirectory working = directoryOnPath(herdr.folder(), fixture.privateFolder);
    const SessionDirectory missingTool = directoryOnPath(emptyFolder.path().string(), fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    test::awaitTask(fixture.registry->refresh({}, working));
    // Leaves a listing error standing beside the watched session, so the refusal has both a
    // runtime to remove and an older sentence to replace.
    test::awaitTask(fixture.registry->refreshLocalSessions(missingTool));
    ASSERT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:default"});
    ASSERT_TRUE(fixture.registry->discoveryError().has_value());

    const std::string refusal = "The pinned session name \"a/b\" was refused because a session name can't contain "
                                "\"/\", so no session is watched.";
    // Created after the rounds above, so it counts just the change the refusal makes.
    QSignalSpy errorChanges(fixture.registry.get(), &SessionRegistry::discoveryErrorChanged);
    fixture.registry->setPinnedSessionRefusal(refusal);
    EXPECT_TRUE(fixture.registry->runtimes().empty());
    EXPECT_EQ(fixture.registry->discoveryError(), refusal);
    EXPECT_EQ(errorChanges.count(), 1);

    // The working directory tries to bring the session back, and the one without the tool tries to
    // replace the sentence with its own failure. Neither may succeed by a full round or a local
    // one.
    for (const SessionDirectory &directory : {working, missingTool}) {
        test::awaitTask(fixture.registry->refresh({}, directory));
        test::awaitTask(fixture.registry->refreshLocalSessions(directory));
        // Changing the ignored names filters the sessions again without a new round, so this path
        // too could bring runtimes back while the refusal is held.
        fixture.registry->setIgnoredLocalSessionNames({"other"});
        EXPECT_TRUE(fixture.registry->runtimes().empty());
        EXPECT_EQ(fixture.registry->discoveryError(), refusal);
    }

    fixture.registry->setPinnedSessionRefusal(std::nullopt);
    // The last rounds ran without the tool, yet lifting the refusal leaves no error: their failure
    // was not kept for later.
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);
    // Sessions are found again by a round, so one is run before the list is checked.
    test::awaitTask(fixture.registry->refreshLocalSessions(working));
    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:default"});
}

// Blocks every listing until released; releases on destruction, so no pool thread stays blocked.
class HeldRunner final : public CommandRunning {
public:
    explicit HeldRunner(CommandOutput output) : m_output(std::move(output)) {}

    // Called on a pool thread, where it blocks until release. The arguments are ignored, so a
    // remote listing would get the same output and show up just in the count.
    CommandOutput run(const std::string &, const std::vector<std::string> &, std::chrono::milliseconds) override
    {
        // Counted before the wait, so a count of 1 tells the test that the listing is in flight
        // and still held.
        ++calls;
        m_released.wait();
        return m_output;
    }

    void release()
    {
        // A promise throws if its value is set twice. The test releases in its body and
        // ReleaseOnExit does so again at scope exit, so the exchange lets the first call through
        // and makes later ones do nothing.
        if (!m_releasedOnce.exchange(true))
            m_release.set_value();
    }

    // Atomic because the pool thread raises it while the test thread polls it.
    std::atomic<int> calls{0};

private:
    CommandOutput m_output;
    // Must stay declared ahead of m_released, whose initializer takes the future from this
    // promise; members are initialized in declaration order.
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::atomic<bool> m_releasedOnce{false};
};

// Frees the held listing when the test leaves early, as it does when an ASSERT fails before the
// explicit release.
struct ReleaseOnExit {
    std::shared_ptr<HeldRunner> runner;
    ~ReleaseOnExit() { runner->release(); }
};

struct CancelCase {
    const char *title;
    // Chooses refresh with a remote host over refreshLocalSessions.
    bool fullRound;
};

void PrintTo(const CancelCase &c, std::ostream *out) { *out << c.title; }

class SessionRegistryCancelledRoundTest : public ::testing::TestWithParam<CancelCase> {};

// The loop was stopped and a pinned session applied while the listing ran: its result is dropped.
TEST_P(SessionRegistryCancelledRoundTest, AppliesNothingOnceItsListingReturns)
{
    RegistryFixture fixture;
    // The listing succeeds and names a running session, so if it were applied "local:other" would
    // show up. The exit status is 0, so the warning on standard error is no failure either.
    auto runner = std::make_shared<HeldRunner>(
        test::commandOutput(0, listing("other", fixture.folder.file("o.sock"), true), "herdr: warning\n"));
    // Declared after the fixture and so destroyed before it: the pool thread is let go while the
    // registry still exists.
    const ReleaseOnExit releaser{runner};
    const SessionDirectory directory(runner, "/opt/herdr", "/usr/bin/ssh", fixture.privateFolder);
    fixture.registry->start(&fixture.host);
    fixture.registry->apply({resolved(local("pinned", fixture.folder.file("p.sock")), fixture.folder.file("p.sock"))});

    std::stop_source loop;
    const std::vector<RemoteHostConfiguration> hosts{{"devbox", std::nullopt}};
    // The task is held and not awaited yet. The wait below relies on it reaching the runner by
    // itself.
    Task<> round = GetParam().fullRound ? fixture.registry->refresh(hosts, directory, loop.get_token())
                                        : fixture.registry->refreshLocalSessions(directory, loop.get_token());
    ASSERT_TRUE(spinUntil([&] { return runner->calls.load() == 1; }));
    // The stop comes before the release, so the listing is certain to return into a round that is
    // already cancelled. The other way round, the result might be applied first.
    loop.request_stop();
    fixture.registry->stop();
    runner->release();
    test::awaitTask(std::move(round));

    EXPECT_EQ(fixture.runtimeIDs(), std::vector<std::string>{"local:pinned"});
    // Stopping leaves the pinned runtime listed but without its poll task, and the cancelled round
    // must not start it again.
    EXPECT_FALSE(fixture.runtime("local:pinned")->hasPollTask());
    EXPECT_TRUE(fixture.host.removed.empty());
    EXPECT_EQ(fixture.registry->discoveryError(), std::nullopt);
    EXPECT_TRUE(fixture.registry->tunnelStates().empty());
    // No remote listing followed the cancelled local one.
    EXPECT_EQ(runner->calls.load(), 1);
}

// Both kinds of round must drop a late listing. The full one also has the host "devbox" ahead of
// it, so it must end before asking that host for anything.
INSTANTIATE_TEST_SUITE_P(Rounds, SessionRegistryCancelledRoundTest,
                         ::testing::Values(CancelCase{"localRound", false}, CancelCase{"fullRound", true}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) {
                             return std::string(info.param.title);
                         });

} // namespace
