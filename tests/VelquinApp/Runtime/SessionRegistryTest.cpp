// The registry's runtimes: their order, apply, start and stop, and ignored local sessions.
#include "HerdrClient/Sessions/SessionDescriptorPrinting.h"
#include "VelquinApp/Runtime/SessionRegistryTestSupport.h"
#include "support/FakeCommandRunner.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::registrytest;

namespace {

struct OrderCase {
    const char *title;
    SessionDescriptor lhs;
    SessionDescriptor rhs;
    // The expected answer for lhs against rhs; the swapped call must give the opposite.
    bool lhsFirst;
};

void PrintTo(const OrderCase &c, std::ostream *out) { *out << c.title; }

class RuntimeOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RuntimeOrderTest, DecidesWhichRuntimeComesFirst)
{
    const OrderCase &c = GetParam();
    EXPECT_EQ(SessionRegistry::runtimeOrderPrecedes(c.lhs, c.rhs), c.lhsFirst);
    // Asking both ways catches an order that puts each ahead of the other. It also means a row
    // can't hold two equal descriptors, since neither of those comes first.
    EXPECT_EQ(SessionRegistry::runtimeOrderPrecedes(c.rhs, c.lhs), !c.lhsFirst);
}

// The default mark moves a local session to the front but does nothing for a remote one: ssh:h/x
// is marked and still follows ssh:a/y, because "a" sorts before "h". Local comes before remote
// whatever the names, as "zeta" against "a" shows.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RuntimeOrderTest,
    ::testing::Values(OrderCase{"localBeforeRemote", local("zeta", "/z"), remote("a", "a", "/a", true), true},
                      OrderCase{"localDefaultBeforeSmallerID", local("work", "/w", true), local("alpha", "/a"), true},
                      OrderCase{"localByIDWithoutDefault", local("alpha", "/a"), local("beta", "/b"), true},
                      OrderCase{"remoteDefaultMarkIgnored", remote("h", "x", "/x", true), remote("a", "y", "/y"),
                                false},
                      OrderCase{"remoteByIDAsText", remote("h", "a", "/a"), remote("h", "b", "/b"), true}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.title); });

TEST(SessionRegistryTest, ListsRuntimesLocalDefaultFirstThenLocalThenRemoteByID)
{
    RegistryFixture fixture;
    // Handed over out of order on purpose. The default local:work leads, then alpha and beta by
    // ID, then the remotes, where ssh:a/y precedes ssh:h/x because the target is compared before
    // the name.
    fixture.registry->apply({resolved(remote("h", "x", "/rx", true), "/lx"), resolved(local("beta", "/b"), "/b"),
                             resolved(remote("a", "y", "/ry"), "/ly"), resolved(local("alpha", "/a"), "/a"),
                             resolved(local("work", "/w", true), "/w")});
    EXPECT_EQ(fixture.runtimeIDs(),
              (std::vector<std::string>{"local:work", "local:alpha", "local:beta", "ssh:a/y", "ssh:h/x"}));
}

// One change from a first list of wanted sessions to a second, with what must be left of the
// runtimes and what the host must have heard.
struct ApplyCase {
    const char *title;
    std::vector<ResolvedSession> before;
    std::vector<ResolvedSession> after;
    std::vector<std::string> expectedIDs;
    // Sorted.
    std::vector<std::string> reportedRemovals;
    // The same runtime objects as before, descriptors untouched.
    std::vector<std::string> keptIDs;
};

void PrintTo(const ApplyCase &c, std::ostream *out) { *out << c.title; }

class SessionRegistryApplyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(SessionRegistryApplyTest, MakesTheRuntimesMatchTheWantedSessions)
{
    const ApplyCase &c = GetParam();
    RegistryFixture fixture;
    fixture.registry->start(&fixture.host);
    fixture.registry->apply(c.before);
    // The old pointers are kept to be compared and must not be followed after the second apply,
    // which may have destroyed what they point to.
    std::map<std::string, SessionRuntime *> earlier;
    for (SessionRuntime *runtime : fixture.registry->runtimes())
        earlier[runtime->sessionID()] = runtime;

    fixture.registry->apply(c.after);

    EXPECT_EQ(fixture.runtimeIDs(), c.expectedIDs);
    std::vector<std::string> removals = fixture.host.removed;
    // Sorted because the order in which removals are reported is not part of what is checked.
    std::sort(removals.begin(), removals.end());
    EXPECT_EQ(removals, c.reportedRemovals);
    for (const std::string &id : c.expectedIDs) {
        SessionRuntime *runtime = fixture.runtime(id);
        ASSERT_NE(runtime, nullptr) << id;
        // The registry was started before either apply, so a runtime added later must be polling
        // without another start.
        EXPECT_TRUE(runtime->hasPollTask()) << id;
        const bool kept = std::find(c.keptIDs.begin(), c.keptIDs.end(), id) != c.keptIDs.end();
        // For an ID that wasn't there before, the map lookup yields a null pointer, which differs
        // from any runtime and so counts as not kept.
        EXPECT_EQ(runtime == earlier[id], kept) << id;
        // A kept runtime keeps its own descriptor; a new one takes the first wanted entry of its id.
        const std::vector<ResolvedSession> &source = kept ? c.before : c.after;
        // Takes the first match, so for two entries of "local:a" the one at /a1 is expected and
        // the one at /a2 is ignored.
        const auto first = std::find_if(source.begin(), source.end(),
                                        [&](const ResolvedSession &session) { return session.id() == id; });
        ASSERT_NE(first, source.end());
        EXPECT_EQ(runtime->descriptor(), first->descriptor) << id;
        EXPECT_EQ(runtime->endpoint(), first->endpoint) << id;
    }
}

// Whether a runtime is kept turns on its ID and endpoint. Moving "a" from /a1 to /a2 makes a new
// object, yet reports no removal because the ID is still wanted. With the endpoint still /a1, a
// changed descriptor path of /a9 and changed flags leave the old object and its descriptor alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRegistryApplyTest,
    ::testing::Values(ApplyCase{"twoEntriesOfOneIDMakeOneRuntimeForTheFirst",
                                {},
                                {resolved(local("a", "/a1"), "/a1"), resolved(local("a", "/a2"), "/a2")},
                                {"local:a"},
                                {},
                                {}},
                      ApplyCase{"aMovedEndpointReplacesTheRuntimeWithoutTellingTheHost",
                                {resolved(local("a", "/a1"), "/a1")},
                                {resolved(local("a", "/a1"), "/a2")},
                                {"local:a"},
                                {},
                                {}},
                      ApplyCase{"theSameEndpointKeepsTheRuntimeAndItsDescriptor",
                                {resolved(local("a", "/a1", false, true), "/a1")},
                                {resolved(local("a", "/a9", true, false), "/a1")},
                                {"local:a"},
                                {},
                                {"local:a"}},
                      ApplyCase{"anEmptyListRemovesEveryRuntimeAndReportsEach",
                                {resolved(local("a", "/a"), "/a"), resolved(remote("h", "b", "/rb"), "/b")},
                                {},
                                {},
                                {"local:a", "ssh:h/b"},
                                {}},
                      ApplyCase{"aVanishedSessionIsReportedAndTheOthersStay",
                                {resolved(local("a", "/a"), "/a"), resolved(local("b", "/b"), "/b")},
                                {resolved(local("b", "/b"), "/b"), resolved(local("c", "/c"), "/c")},
                                {"local:b", "local:c"},
                                {"local:a"},
                                {"local:b"}}),
    [](const ::testing::TestParamInfo<ApplyCase> &info) { return std::string(info.param.title); });

TEST(SessionRegistryTest, RuntimesWaitForStartAndStopLeavesThemListedForTheNextStart)
{
    RegistryFixture fixture;
    // Attached before the first apply, so the count of 1 further down is that apply and shows that
    // the starts and the stop added nothing.
    QSignalSpy listChanges(fixture.registry.get(), &SessionRegistry::runtimesChanged);
    fixture.registry->apply({resolved(local("a", "/a"), "/a"), resolved(local("b", "/b"), "/b")});
    // Copied, so the later comparisons show that the very same objects stay listed across stop and
    // restart.
    const std::vector<SessionRuntime *> listed = fixture.registry->runtimes();
    ASSERT_EQ(listed.size(), 2u);
    for (const SessionRuntime *runtime : listed)
        EXPECT_FALSE(runtime->hasPollTask() || runtime->hasEventTask());

    fixture.registry->start(&fixture.host);
    for (const SessionRuntime *runtime : listed)
        EXPECT_TRUE(runtime->hasPollTask() && runtime->hasEventTask());

    fixture.registry->stop();
    EXPECT_FALSE(fixture.registry->isStarted());
    EXPECT_EQ(fixture.registry->runtimes(), listed);
    for (const SessionRuntime *runtime : listed)
        EXPECT_FALSE(runtime->hasPollTask() || runtime->hasEventTask());

    fixture.registry->start(&fixture.host);
    EXPECT_EQ(fixture.registry->runtimes(), listed);
    for (const SessionRuntime *runtime : listed)
        EXPECT_TRUE(runtime->hasPollTask() && runtime->hasEventTask());
    // Neither start nor stop rebuilt the list; an equal apply still announces it.
    EXPECT_EQ(listChanges.count(), 1);
    // Equal sessions keep their runtimes, but the change signal is sent all the same, so a
    // listener can't take it to mean that the list differs.
    fixture.registry->apply({resolved(local("a", "/a"), "/a"), resolved(local("b", "/b"), "/b")});
    EXPECT_EQ(listChanges.count(), 2);
    EXPECT_EQ(fixture.registry->runtimes(), listed);
    EXPECT_TRUE(fixture.host.removed.empty());
}

TEST(SessionRegistryTest, NewRuntimesSettleTheirStatusChoiceAgainstTheNewList)
{
    RegistryFixture fixture;
    // As the collapsed vadoz answers: per-pane status only while fewer than two runtimes are listed.
    SessionRegistry *registry = fixture.registry.get();
    // The answer depends on the registry's own list, so it changes with the moment at which a
    // runtime asks.
    fixture.host.perPaneStatus = [registry](const SessionRuntime &) { return registry->runtimes().size() < 2; };
    fixture.registry->start(&fixture.host);
    // Both runtimes must end up with false. If the first had settled while it was alone in the
    // list, it would have seen a size of 1 and kept true.
    fixture.registry->apply({resolved(local("a", "/a"), "/a"), resolved(local("b", "/b"), "/b")});
    for (const SessionRuntime *runtime : fixture.registry->runtimes())
        EXPECT_EQ(runtime->eventIncludesPerPaneStatus(), false) << runtime->sessionID();

    // The runtime for "a" is kept, as its endpoint is the same, and must still change its choice
    // now that the list has shrunk to one.
    fixture.registry->apply({resolved(local("a", "/a"), "/a")});
    ASSERT_EQ(fixture.registry->runtimes().size(), 1u);
    EXPECT_EQ(fixture.registry->runtimes().front()->eventIncludesPerPaneStatus(), true);
}

struct IgnoredCase {
    const char *title;
    // Bare session names as herdr lists them, without the "local:" prefix of an ID.
    std::set<std::string> ignored;
    std::vector<std::string> expectedIDs;
};

void PrintTo(const IgnoredCase &c, std::ostream *out) { *out << c.title; }

class SessionRegistryIgnoredTest : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(SessionRegistryIgnoredTest, IgnoredLocalNamesGetNoRuntime)
{
    const IgnoredCase &c = GetParam();
    RegistryFixture fixture;
    auto runner = std::make_shared<test::FakeCommandRunner>();
    runner->respond(test::commandOutput(
        0, R"({"sessions":[{"name":"default","socket_path":"/s/d.sock","running":true,"default":true},)"
           R"({"name":"work","socket_path":"/s/w.sock","running":true,"default":false}]})"));
    // The fake runner answers in place of a process, so no herdr is needed at this path, and no
    // ssh path is given.
    const SessionDirectory directory(runner, "/opt/herdr", std::nullopt, fixture.privateFolder);
    test::awaitTask(fixture.registry->refreshLocalSessions(directory));
    // Confirms that both sessions were there first, so a shorter list below is the work of the
    // ignored names.
    ASSERT_EQ(fixture.runtimeIDs(), (std::vector<std::string>{"local:default", "local:work"}));

    // Takes effect at once on the sessions already found, with no further round.
    fixture.registry->setIgnoredLocalSessionNames(c.ignored);
    EXPECT_EQ(fixture.runtimeIDs(), c.expectedIDs);

    // The same set again applies nothing.
    QSignalSpy listChanges(fixture.registry.get(), &SessionRegistry::runtimesChanged);
    fixture.registry->setIgnoredLocalSessionNames(c.ignored);
    EXPECT_EQ(listChanges.count(), 0);
    EXPECT_EQ(fixture.registry->ignoredLocalSessionNames(), c.ignored);
}

// Matching is exact: "Work" differs in case and "local:work" is an ID and not a name, so both
// sessions stay. Ignoring each listed name leaves an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRegistryIgnoredTest,
    ::testing::Values(IgnoredCase{"none", {}, {"local:default", "local:work"}},
                      IgnoredCase{"one", {"work"}, {"local:default"}}, IgnoredCase{"all", {"default", "work"}, {}},
                      IgnoredCase{"namesMatchExactly", {"Work", "local:work"}, {"local:default", "local:work"}}),
    [](const ::testing::TestParamInfo<IgnoredCase> &info) { return std::string(info.param.title); });

} // namespace
