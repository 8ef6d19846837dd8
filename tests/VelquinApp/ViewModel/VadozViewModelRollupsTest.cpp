// Values rolled up over every session, the error to show, the update banner's services and the
// notification summary.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// Sessions on live stand-ins ("live"), on sockets nobody listens on ("dead") or on paths too long
// for a socket ("long"), each polled once.
void watch(ModelFixture &fixture, const std::vector<std::string> &kinds)
{
    std::vector<ResolvedSession> sessions;
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        // The default suits a dead session: nothing creates this file, so connecting to it fails.
        // The index keeps the paths of two dead sessions apart.
        std::string socket = fixture.folder.file("dead-" + std::to_string(index) + ".sock");
        // The name alone has 125 characters, more than the 108 bytes a Unix socket address can
        // hold on Linux, so the path fails before any connection is tried.
        if (kinds[index] == "long")
            socket = fixture.folder.file(std::string(120, 'l') + ".sock");
        if (kinds[index] == "live") {
            fixture.standIns.push_back(std::make_unique<test::HerdrStandIn>());
            socket = fixture.standIns.back()->socketPath();
        }
        // The index gives the sessions the names a, b and so on, which keeps their ids distinct
        // even when two are of the same kind.
        sessions.push_back(ResolvedSession{localSession(std::string(1, static_cast<char>('a' + index)), socket),
                                           HerdrEndpoint::unixSocket(socket)});
    }
    fixture.makeModel(std::nullopt, fixture.options());
    // Pinning the first session keeps start from running discovery, whose listings would compete
    // with the sessions given here. The apply after start then puts the whole list in place of the
    // single pinned session, so these steps must stay in this order.
    fixture.model->setPinnedSession(sessions.empty() ? std::nullopt : std::optional(sessions.front()));
    // Without a session to pin, start would launch discovery, so the model is left unstarted.
    if (sessions.empty())
        return;
    fixture.model->start();
    fixture.model->registry().apply(sessions);
    // A runtime pauses on fixture.sleeper between polls, so one pause for each session and none
    // still connecting mean that the first polls are over. Reading earlier could catch a state
    // that is about to change. ASSERT_TRUE compiles here only because the function returns void.
    ASSERT_TRUE(spinUntil([&] {
        for (const SessionRuntime *runtime : fixture.model->registry().runtimes()) {
            if (runtime->connection() == SessionRuntime::Connection::connecting)
                return false;
        }
        return fixture.sleeper->pendingCount() >= sessions.size();
    }));
}

// The kinds are the words watch understands, in session order. The connection is what the model
// must report for all of them together.
struct ConnectionCase {
    const char *title;
    std::vector<std::string> sessions;
    SessionRuntime::Connection connection;
};

void PrintTo(const ConnectionCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelConnectionTest : public ::testing::TestWithParam<ConnectionCase> {};

} // namespace

TEST_P(VadozViewModelConnectionTest, CombinesEverySession)
{
    const ConnectionCase &c = GetParam();
    ModelFixture fixture;
    watch(fixture, c.sessions);
    EXPECT_EQ(fixture.model->connection(), c.connection);
}

// The overview's banner names the cause an unreachable session gave, when it gave one of its own:
// a pinned path too long for a socket says so instead of "couldn't reach herdr".
TEST(VadozViewModelUnreachableReasonTest, ComesFromTheFirstUnreachableSessionThatNamedACause)
{
    // A dead socket is unreachable but names no cause of its own, so it gives no reason. With a
    // live session ahead of the long one, the cause must still come through, although the model as
    // a whole has a connected session.
    const struct {
        std::vector<std::string> sessions;
        bool named;
    } cases[] = {{{"dead"}, false}, {{"long"}, true}, {{"live", "long"}, true}, {{"live"}, false}};
    for (const auto &c : cases) {
        ModelFixture fixture;
        watch(fixture, c.sessions);
        const std::optional<std::string> reason = fixture.model->unreachableReason();
        if (!c.named) {
            EXPECT_EQ(reason, std::nullopt);
            continue;
        }
        // Must stay the same expression as in watch for the message to match. The name carries no
        // index, so it fits whether the long session comes first or second.
        const std::string longPath = fixture.folder.file(std::string(120, 'l') + ".sock");
        EXPECT_EQ(reason, "The herdr socket path " + longPath + " is too long to connect to.");
    }
}

// One connected session outweighs an unreachable one, even when that comes first. With no session
// at all the model reports connecting, so a start that has found nothing yet doesn't look like a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, VadozViewModelConnectionTest,
    ::testing::Values(ConnectionCase{"no session", {}, SessionRuntime::Connection::connecting},
                      ConnectionCase{
                          "one unreachable, one connected", {"dead", "live"}, SessionRuntime::Connection::connected},
                      ConnectionCase{"two unreachable", {"dead", "dead"}, SessionRuntime::Connection::unavailable}));

TEST(VadozViewModelRollupsTest, WithoutAnyRuntimeEverythingIsEmpty)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    EXPECT_EQ(model.overallStatus(), RollupStatus::unknown);
    EXPECT_EQ(model.agentCount(), 0);
    EXPECT_EQ(model.compactSignalSnapshot(), (CompactSignalSnapshot{RollupStatus::unknown, 0, std::nullopt, 0}));
    EXPECT_TRUE(model.needsYouRefs().empty());
    EXPECT_EQ(model.displaySnapshot(fixture.clock->now()), VadozDisplaySnapshot{});
    EXPECT_EQ(model.lastError(), std::nullopt);
    // Dropped: there is neither a selected pane nor a runtime to hold the text, and the setter
    // keeps no copy in the model.
    model.setLastError("nowhere to go");
    EXPECT_EQ(model.lastError(), std::nullopt);
}

TEST(VadozViewModelRollupsTest, TheMostUrgentStatusAndThePillsCountSpanEverySession)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)});
    fixture.round(1, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working),
                      pane("p3", AgentStatus::idle, std::nullopt)});
    EXPECT_EQ(model.overallStatus(), RollupStatus::blocked);
    // Five panes but four agents, since p3 of the second session is made without one. The signal
    // below counts the panes that share the overall status: two blocked in the first session and
    // one in the second make 3.
    EXPECT_EQ(model.agentCount(), 4);
    EXPECT_EQ(model.compactSignalSnapshot().count, 3);

    // No pane has the overall status as its own (an idle orchestrator counts as working while its
    // worker is blocked on it): the count is the number of agents.
    fixture.round(0, {pane("o1", AgentStatus::idle), worker("w1", AgentStatus::blocked, "o1")});
    // Replaces all three panes of the second session, so its blocked agent is gone and can't
    // decide the overall status.
    fixture.round(1, {pane("p3", AgentStatus::idle, std::nullopt)});
    ASSERT_EQ(model.overallStatus(), RollupStatus::working);
    // The two are o1 and w1, as p3 again has no agent.
    EXPECT_EQ(model.compactSignalSnapshot().count, 2);
}

namespace {

// A state of the selection, the panes and the runtimes, with the text the model must then show.
// arrange gets the whole fixture because it writes into the runtimes as well as the model.
struct ErrorCase {
    const char *title;
    // Runs on a model watching sessions a and b, each with pane p1 working.
    std::function<void(ModelFixture &)> arrange;
    std::optional<std::string> expected;
};

void PrintTo(const ErrorCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelLastErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Waits for the selection to take effect, so what a row writes afterwards is judged with an agent
// of session a selected.
void selectA(ModelFixture &fixture) { test::awaitTask(fixture.runtime(0).select("p1")); }

} // namespace

TEST_P(VadozViewModelLastErrorTest, FirstRuleThatGivesATextDecides)
{
    const ErrorCase &c = GetParam();
    ModelFixture fixture;
    fixture.startWatching(2);
    // Both panes must be known before arrange runs, since its rows select p1 or set an error on
    // it.
    fixture.round(0, {pane("p1", AgentStatus::working)});
    fixture.round(1, {pane("p1", AgentStatus::working)});
    c.arrange(fixture);
    EXPECT_EQ(fixture.model->lastError(), c.expected);
}

// Read together, the rows give the order: a refusal for the selected agent, then its pane's error,
// then its runtime's. The first two rows also set the next lower text, so the higher one has
// something to beat. A selection shuts out the other session, whose error appears only when
// nothing is selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, VadozViewModelLastErrorTest,
    ::testing::Values(ErrorCase{"the selected agent's refusal before its pane's error",
                                [](ModelFixture &f) {
                                    selectA(f);
                                    f.runtime(0).interactions().setError("pane error", "p1");
                                    f.model->setRefusalNotice(f.agent(0, "p1"), "refused. Nothing was sent.");
                                },
                                "refused. Nothing was sent."},
                      ErrorCase{"the selected pane's prompt error before its runtime's",
                                [](ModelFixture &f) {
                                    selectA(f);
                                    f.runtime(0).setError("runtime error");
                                    f.runtime(0).interactions().setError("pane error", "p1");
                                },
                                "pane error"},
                      ErrorCase{"a refusal of another agent does not count",
                                [](ModelFixture &f) {
                                    selectA(f);
                                    f.model->setRefusalNotice(f.agent(1, "p1"), "refused");
                                    f.runtime(0).setError("runtime error");
                                },
                                "runtime error"},
                      ErrorCase{"the selected runtime decides, even without an error",
                                [](ModelFixture &f) {
                                    // Runtime a has no error, and that is the answer: the error of
                                    // b is not used in its place.
                                    selectA(f);
                                    f.runtime(1).setError("b is down");
                                },
                                std::nullopt},
                      ErrorCase{"nothing selected: the first runtime error in order",
                                [](ModelFixture &f) { f.runtime(1).setError("b is down"); }, "b is down"},
                      ErrorCase{"nothing selected and no error", [](ModelFixture &) {}, std::nullopt}));

TEST(VadozViewModelRollupsTest, WritingTheErrorGoesToTheSelectedPaneOrElseTheFirstRuntime)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::working)});
    fixture.round(1, {pane("p1", AgentStatus::working)});
    // Nothing is selected yet, so the text goes to the first runtime in the registry's order.
    model.setLastError("first runtime");
    EXPECT_EQ(fixture.runtime(0).error(), "first runtime");

    // The agent is in the second session on purpose: a write that still went to the first runtime
    // would leave this pane without an error.
    test::awaitTask(fixture.runtime(1).select("p1"));
    model.setLastError("on the pane");
    const std::optional<PaneInteractionState> state = fixture.runtime(1).interactions().state("p1");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->error, "on the pane");
    // Read back through the model, the selected pane's text wins, although the first runtime was
    // given one of its own earlier.
    EXPECT_EQ(model.lastError(), "on the pane");
}

TEST(VadozViewModelRollupsTest, ListingFailuresReachTheErrorWhenNoSessionIsWatched)
{
    ModelFixture fixture;
    VadozViewModel::Options options = fixture.options();
    // Neither herdr nor ssh has a path, so the round fails for want of the command and the runner
    // needs no scripted reply.
    options.makeDirectory = [] {
        return SessionDirectory(std::make_shared<test::FakeCommandRunner>(), std::nullopt, std::nullopt);
    };
    VadozViewModel &model = fixture.makeModel(std::nullopt, std::move(options));
    // No session is pinned, so this runs discovery. With no runtime in the registry, its failure
    // is what lastError has left to report.
    model.start();
    ASSERT_TRUE(spinUntil([&] { return model.lastError().has_value(); }));
    EXPECT_EQ(model.lastError(), "Couldn't find the herdr command. Check that it's installed.");
}

namespace {

// An empty authorization stands for a model without a notification controller. That differs from
// the value unknown, which has a text of its own.
struct SummaryCase {
    std::optional<AgentNotificationAuthorization> authorization;
    std::string text;
};

class VadozViewModelNotificationSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

} // namespace

TEST_P(VadozViewModelNotificationSummaryTest, NamesThePermission)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    // The fixture's model comes with a controller, so the row without one has to take it away.
    if (GetParam().authorization)
        fixture.notifications.setAuthorization(*GetParam().authorization);
    else
        model.setNotificationController(nullptr);
    EXPECT_EQ(model.notificationAuthorizationSummary(), GetParam().text);
}

// The texts for unknown and notDetermined differ for a reason: the first describes a check still
// under way, the second one that no notification service answered.
INSTANTIATE_TEST_SUITE_P(
    Cases, VadozViewModelNotificationSummaryTest,
    ::testing::Values(
        SummaryCase{std::nullopt, "Unavailable"},
        SummaryCase{AgentNotificationAuthorization::unknown, "Checking system permission…"},
        SummaryCase{AgentNotificationAuthorization::notDetermined, "No notification service answered"},
        SummaryCase{AgentNotificationAuthorization::denied, "Disabled in the system's notification settings"},
        SummaryCase{AgentNotificationAuthorization::authorized, "Shown by your desktop's notification service"}));

TEST(VadozViewModelRollupsTest, TheUpdateBannerCopiesTheCommandAndOpensTheLinkOnlyWhileAnUpdateIsOffered)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    // No update is on offer yet, so both calls must leave the clipboard and the opener untouched.
    model.copyUpdateCommand();
    model.openUpdateLink();
    EXPECT_EQ(model.pendingUpdate(), std::nullopt);
    EXPECT_TRUE(fixture.clipboard->texts.empty());
    EXPECT_TRUE(fixture.urlOpener->opened.empty());

    const UpdateManifest manifest{"1.5",
                                  std::nullopt,
                                  std::nullopt,
                                  "https://example.org/Velquin-1.5.tar.gz",
                                  std::string(64, 'a'),
                                  "https://example.org/notes"};
    // The state makes the update pending, and the guidance holds the command and link the banner
    // acts on. The model sees both without any signal being sent, so the tests can change them in
    // place between calls.
    fixture.updates.current = UpdateState::available(manifest);
    fixture.updates.guidance = UpdateAdvice::Guidance{
        "Velquin 1.5 is available", "", std::nullopt, std::nullopt, manifest.downloadURL, "Download",
        manifest.releaseNotesURL,   ""};
    EXPECT_EQ(model.pendingUpdate(), manifest);
    model.copyUpdateCommand(); // no command to copy
    EXPECT_TRUE(fixture.clipboard->texts.empty());
    EXPECT_FALSE(model.updateCommandCopied());
    // The guidance carries two addresses. The download goes to the opener and the release notes
    // don't.
    model.openUpdateLink();
    EXPECT_EQ(fixture.urlOpener->opened, std::vector<std::string>{manifest.downloadURL});

    // The update stays the same and only its guidance gains a command, so the copy now succeeds
    // and the banner may say so.
    fixture.updates.guidance->command = "velquin-upgrade --to 1.5";
    model.copyUpdateCommand();
    EXPECT_EQ(fixture.clipboard->texts, std::vector<std::string>{"velquin-upgrade --to 1.5"});
    EXPECT_TRUE(model.updateCommandCopied());

    // Without a checker there is no pending update, even though fixture.updates still offers one.
    model.setUpdateChecker(nullptr);
    EXPECT_EQ(model.pendingUpdate(), std::nullopt);
}

TEST(VadozViewModelRollupsTest, NotificationSettingsOpenThroughTheDesktopsOpener)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    model.openNotificationSettings();
    // The fixture's opener counts the calls, so the test can check for exactly one.
    EXPECT_EQ(fixture.settingsOpener->opens, 1);
}
