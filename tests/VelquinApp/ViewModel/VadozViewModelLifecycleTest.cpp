// The model's life cycle: the discovery loop in virtual time, the pinned session, and the answers
// it gives its runtimes as their host.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/FakeCommandRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// A model that discovers sessions through a scripted herdr and ssh; every listing is empty.
class DiscoveryFixture : public ModelFixture {
public:
    DiscoveryFixture()
    {
        // The listing succeeds with no sessions in it, so no runtime comes up and the tests watch
        // the loop alone.
        runner->respond(test::commandOutput(0, R"({"sessions":[]})"));
        // Set before the model is made. Without a host a full round would have no ssh call to
        // show, and roundKinds could not tell it from a local one.
        settings.setRemoteHosts({RemoteHostConfiguration{"build-host", std::nullopt}});
        VadozViewModel::Options modelOptions = options();
        modelOptions.makeDirectory = [this] {
            ++directoriesMade;
            // roundKinds recognises the recorded calls by these two paths, so they must change
            // together.
            return SessionDirectory(runner, "/opt/fake/herdr", "/opt/fake/ssh", privateFolder);
        };
        makeModel(std::nullopt, std::move(modelOptions));
    }

    // "full" when the round also listed the remote host, else "local"; one entry per finished round.
    std::vector<std::string> roundKinds() const
    {
        // A herdr call opens an entry and an ssh call upgrades the latest one, so the calls herdr,
        // ssh, herdr give full, local. This relies on herdr being listed first in a round. Further
        // ssh calls in the same round change nothing.
        std::vector<std::string> kinds;
        for (const test::FakeCommandRunner::Call &call : runner->calls()) {
            if (call.executable == "/opt/fake/herdr")
                kinds.push_back("local");
            else if (call.executable == "/opt/fake/ssh" && !kinds.empty())
                kinds.back() = "full";
        }
        return kinds;
    }
    // Waits until the loop pauses after its `count`-th round.
    bool pausedAfter(std::size_t count)
    {
        // Both conditions are needed: the number of pauses asked for shows that the round was
        // reached, and the one pending shows that the loop is asleep now. While two loops sleep
        // side by side the count is 2 and the wait is not met.
        return spinUntil(
            [&] { return modelSleeper->requestedDurations().size() >= count && modelSleeper->pendingCount() == 1; });
    }

    // Shared with the directories made for the rounds, so the calls of them all end up in one
    // record.
    std::shared_ptr<test::FakeCommandRunner> runner = std::make_shared<test::FakeCommandRunner>();
    int directoriesMade = 0;
};

} // namespace

TEST(VadozViewModelDiscoveryTest, RunsAFullRoundAtOnceThenFiveLocalRoundsTenSecondsApartAndRepeats)
{
    DiscoveryFixture fixture;
    fixture.model->start();
    ASSERT_TRUE(fixture.pausedAfter(1));
    // The first round needed no wake, and each later one takes exactly one. Eight rounds are
    // enough to see the cycle of six begin again: full at 1, local from 2 to 6, full at 7 and
    // local at 8.
    for (std::size_t round = 2; round <= 8; ++round) {
        ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
        ASSERT_TRUE(fixture.pausedAfter(round));
    }
    EXPECT_EQ(fixture.roundKinds(),
              (std::vector<std::string>{"full", "local", "local", "local", "local", "local", "full", "local"}));
    // The pause is the same after full and local rounds, so the remote hosts are listed every 6 x
    // 10 = 60 seconds of virtual time.
    for (const std::chrono::nanoseconds pause : fixture.modelSleeper->requestedDurations())
        EXPECT_EQ(pause, std::chrono::seconds(10));
    // herdr and ssh are looked up again before every round.
    EXPECT_EQ(fixture.directoriesMade, 8);
}

TEST(VadozViewModelDiscoveryTest, ChangedHostsAndASecondStartRestartTheLoopWithAFullRoundAndNeverRunTwoLoops)
{
    DiscoveryFixture fixture;
    fixture.model->start();
    ASSERT_TRUE(fixture.pausedAfter(1));
    // A local round moves the loop off its start. The ordinary cycle would go on with another
    // local round, so a full one after this can only come from a restart.
    ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
    ASSERT_TRUE(fixture.pausedAfter(2));

    // Neither this restart nor the next is preceded by a wake: each runs its round at once instead
    // of waiting out the current pause. pausedAfter also asks for a single pending pause, so the
    // replaced loop must have given up its own.
    fixture.model->remoteHostsDidChange();
    ASSERT_TRUE(fixture.pausedAfter(3));
    fixture.model->start();
    ASSERT_TRUE(fixture.pausedAfter(4));
    EXPECT_EQ(fixture.roundKinds(), (std::vector<std::string>{"full", "local", "full", "full"}));

    // One loop left: one pause pending, and one wake runs one round.
    ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
    ASSERT_TRUE(fixture.pausedAfter(5));
    // Gives a leftover loop the chance to run an extra round before the counts are taken.
    fixture.settle();
    EXPECT_EQ(fixture.roundKinds().size(), 5u);
    EXPECT_EQ(fixture.modelSleeper->pendingCount(), 1u);
}

TEST(VadozViewModelDiscoveryTest, StopDuringAPauseEndsTheLoopWithoutAnotherRound)
{
    DiscoveryFixture fixture;
    fixture.model->start();
    ASSERT_TRUE(fixture.pausedAfter(1));
    fixture.model->stop();
    // The cancelled pause may take a few turns to leave the sleeper, so this is waited for before
    // time moves on.
    ASSERT_TRUE(spinUntil([&] { return fixture.modelSleeper->pendingCount() == 0; }));
    // Two minutes cover twelve pauses of ten seconds, so a loop that had survived would be woken
    // and would list again.
    fixture.modelSleeper->advance(std::chrono::minutes(2));
    fixture.settle();
    EXPECT_EQ(fixture.roundKinds().size(), 1u);
    EXPECT_FALSE(fixture.model->isDiscoveryRunning());
    fixture.model->stop(); // twice is harmless
}

TEST(VadozViewModelDiscoveryTest, APinnedSessionIsAppliedAloneAndNoDiscoveryRuns)
{
    DiscoveryFixture fixture;
    test::HerdrStandIn standIn;
    const ResolvedSession pinned{localSession("pinned", standIn.socketPath()),
                                 HerdrEndpoint::unixSocket(standIn.socketPath())};
    fixture.model->setPinnedSession(pinned);
    fixture.model->start();
    // With a pinned session, a change of the remote hosts must not start discovery either.
    fixture.model->remoteHostsDidChange();
    fixture.settle();
    ASSERT_EQ(fixture.model->registry().runtimes().size(), 1u);
    EXPECT_EQ(fixture.model->registry().runtimes().front()->sessionID(), "local:pinned");
    EXPECT_FALSE(fixture.model->isDiscoveryRunning());
    // Together with the empty call record this shows that not even the lookup of herdr and ssh
    // took place.
    EXPECT_EQ(fixture.directoriesMade, 0);
    EXPECT_TRUE(fixture.runner->calls().empty());

    // The shell's change of the pinned session: stop, assign, drop every runtime, start.
    fixture.model->stop();
    fixture.model->setPinnedSession(std::nullopt);
    // An empty list leaves no runtime, so the check at the end sees only what discovery itself
    // brought in.
    fixture.model->registry().apply({});
    fixture.model->start();
    ASSERT_TRUE(fixture.pausedAfter(1));
    EXPECT_EQ(fixture.roundKinds(), std::vector<std::string>{"full"});
    EXPECT_TRUE(fixture.model->registry().runtimes().empty());
    // standIn was declared after the fixture and is destroyed first, so the model is stopped and
    // left to settle while the socket still exists.
    fixture.model->stop();
    fixture.settle();
}

TEST(VadozViewModelHostTest, ExpansionFollowsThePresentationAndTheScreenSave)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    EXPECT_FALSE(model.isExpanded());
    // The presentation is still the collapsed one, so the screen save alone expands the model
    // here. Further down the overview does so without it.
    model.setScreenSaveVisible(true);
    EXPECT_TRUE(model.isExpanded());
    model.setScreenSaveVisible(false);
    model.setPresentation(VadozPresentation::overview());
    EXPECT_TRUE(model.isExpanded());
}

TEST(VadozViewModelHostTest, WithOneRuntimeItsSessionIsVisibleAndTakesPerPaneStatusWhateverThePresentation)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // A single session is the special case. Compact, and focused with nothing selected, hide both
    // sessions in the table below, and the overview there denies per-pane status, yet one lone
    // session gets both in all three.
    for (const VadozPresentation &presentation :
         {VadozPresentation::compact(), VadozPresentation::overview(),
          VadozPresentation::focused({VadozExpansionOrigin::automatic, false})}) {
        model.setPresentation(presentation);
        EXPECT_TRUE(model.isVisibleSession(fixture.runtime(0)));
        EXPECT_TRUE(model.usesPerPaneStatusSubscriptions(fixture.runtime(0)));
    }
}

namespace {

// One arrangement of two watched sessions and the model's answers for each. The two answers are
// kept apart because the overview shows both sessions but gives neither per-pane status. Among
// these rows, only the session of the focused agent gets it.
struct VisibilityCase {
    const char *title;
    VadozPresentation presentation;
    bool screenSave;
    // False leaves nothing selected, which is how a focused presentation without an agent comes
    // about.
    bool selectInA;
    // For sessions a and b.
    std::vector<bool> visible;
    std::vector<bool> perPaneStatus;
};

void PrintTo(const VisibilityCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelVisibilityTest : public ::testing::TestWithParam<VisibilityCase> {};

} // namespace

TEST_P(VadozViewModelVisibilityTest, TwoSessions)
{
    const VisibilityCase &c = GetParam();
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    // p1 has to be known to session a before it can be selected. Session b needs no pane, as no
    // row selects in it.
    fixture.round(0, {pane("p1", AgentStatus::working)});
    if (c.selectInA) {
        test::awaitTask(fixture.runtime(0).select("p1"));
        ASSERT_EQ(model.selected(), fixture.agent(0, "p1"));
    }
    // Set after the selection, so the row's values hold whatever selecting did to the
    // presentation.
    model.setPresentation(c.presentation);
    model.setScreenSaveVisible(c.screenSave);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(model.isVisibleSession(fixture.runtime(index)), c.visible[index]) << index;
        EXPECT_EQ(model.usesPerPaneStatusSubscriptions(fixture.runtime(index)), c.perPaneStatus[index]) << index;
    }
}

// The two collapsed rows belong together: a selected agent doesn't make its session visible while
// the vadoz is collapsed, whereas the screen save makes both visible with nothing selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, VadozViewModelVisibilityTest,
    ::testing::Values(
        VisibilityCase{"focused on an agent of a",
                       VadozPresentation::focused({VadozExpansionOrigin::manual, true}),
                       false,
                       true,
                       {true, false},
                       {true, false}},
        VisibilityCase{"focused with nothing selected",
                       VadozPresentation::focused({VadozExpansionOrigin::manual, true}),
                       false,
                       false,
                       {false, false},
                       {false, false}},
        VisibilityCase{"overview", VadozPresentation::overview(), false, true, {true, true}, {false, false}},
        VisibilityCase{"collapsed", VadozPresentation::compact(), false, true, {false, false}, {false, false}},
        VisibilityCase{"collapsed under the screen save",
                       VadozPresentation::compact(),
                       true,
                       false,
                       {true, true},
                       {false, false}}));

TEST(VadozViewModelHostTest, AResolvedSelectionIsKeptForACardTheUserOpenedOrEngagedOrThatShowsAReceipt)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, false}));
    EXPECT_TRUE(model.preservesResolvedSelection()); // even with nothing selected
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, true}));
    EXPECT_TRUE(model.preservesResolvedSelection());
    // Opened automatically and not engaged: of the three combinations tried, this alone lets a
    // resolved selection go.
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    EXPECT_FALSE(model.preservesResolvedSelection());

    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    test::awaitTask(fixture.runtime(0).select("p1"));
    // A selection by itself is no reason to keep the card, so the receipt set next for the same
    // agent must be what changes the answer.
    EXPECT_FALSE(model.preservesResolvedSelection());
    model.setSentReceipt(fixture.agent(0, "p1"), SentReceipt{"Sent 1", "Waiting", "via keys", std::nullopt});
    EXPECT_TRUE(model.preservesResolvedSelection());
}

TEST(VadozViewModelHostTest, ARemovedSessionDropsOnlyItsOwnInterruptStateAndItsNotifications)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    // Both agents have the same pane id, so dropping entries by pane id alone would take those of
    // b as well.
    const AgentRef a{"local:a", "p1"};
    const AgentRef b{"local:b", "p1"};
    model.setInterruptingAgents({a, b});
    model.setInterruptErrors({{a, "failed"}, {b, "failed"}});
    // Spied on only after the setup writes, so the count covers the removals: one for local:a and
    // none for local:c, which has no interrupt state to drop.
    QSignalSpy interrupting(&model, &VadozViewModel::interruptingAgentsChanged);
    model.sessionRuntimeWasRemoved("local:a");
    EXPECT_EQ(model.interruptingAgents(), AgentRefSet{b});
    EXPECT_EQ(model.interruptErrors(), (AgentRefMap<std::string>{{b, "failed"}}));
    EXPECT_EQ(fixture.notifications.removedSessions, std::vector<std::string>{"local:a"});
    model.sessionRuntimeWasRemoved("local:c");
    EXPECT_EQ(interrupting.count(), 1);
}

TEST(VadozViewModelHostTest, FieldWritesNotifyOnRealChangesEntryWritesAlwaysAndChangedOncePerTurn)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    QSignalSpy presentation(&model, &VadozViewModel::presentationChanged);
    QSignalSpy receipts(&model, &VadozViewModel::sentReceiptsChanged);
    QSignalSpy changed(&model, &VadozViewModel::changed);
    // The model starts out compact, so this write changes nothing. The first write of the overview
    // counts and its repeat doesn't, which makes 1.
    model.setPresentation(VadozPresentation::compact());
    model.setPresentation(VadozPresentation::overview());
    model.setPresentation(VadozPresentation::overview());
    // Writing the whole map compares first, and empty to empty stays silent. Writing an entry
    // notifies even when there was none to remove, so the two calls below make 2.
    model.setSentReceipts({});
    model.setSentReceipt(AgentRef{"local:a", "p1"}, std::nullopt);
    model.setSentReceipt(AgentRef{"local:a", "p1"}, std::nullopt);
    EXPECT_EQ(presentation.count(), 1);
    EXPECT_EQ(receipts.count(), 2);
    // The summary signal waits for the event loop. The one presentation signal and the two for
    // receipts then arrive as a single changed.
    EXPECT_EQ(changed.count(), 0);
    fixture.settle();
    EXPECT_EQ(changed.count(), 1);
}
