/*
 * Exercises the coordinator's reconcile pass: which blocked panes it reads, in what order and for
 * what reason, and what a read leaves in the state. A pass gets the pane snapshots, the panes
 * reported as newly blocked, whether to keep the selection of a resolved pane, and whether it
 * counts towards the fallback cadence. It makes states for blocked panes, reads those that are
 * due, and removes the states of panes no longer blocked, archiving their drafts. Later tests hold
 * a read at a gate while something else happens, to show that a late read changes only the state
 * it was started for.
 */
#include "CoordinatorTestFixture.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"

#include <QSignalSpy>

#include <functional>
#include <utility>

using namespace velquin;
using namespace velquin::test;

namespace {

using Reason = InteractionRefreshReason;
using ReadList = std::vector<std::pair<std::string, Reason>>;

// Which panes a pass reads, and why

struct ReadCase {
    const char *name;
    // Number of counting passes from one read to the next for a pane whose revision cannot be
    // used. Zero and negative values act like 1.
    std::int64_t fallbackPollInterval;
    // When false, the revision numbers in the snapshots are not taken as a sign that nothing
    // changed, and the panes are read on the cadence instead.
    bool revisionReliable;
    // Earlier passes and selections; the reader shows a prompt on every pane.
    std::function<void(CoordinatorTest &)> before;
    std::vector<InteractionPaneSnapshot> panes;
    std::vector<std::string> newlyBlocked;
    // A pass that does not count still reads newly blocked panes and changed revisions, but makes
    // no read for the selection or the cadence.
    bool counting;
    ReadList expected;
};

void PrintTo(const ReadCase &entry, std::ostream *out) { *out << entry.name; }

class ReconcileReadTest : public CoordinatorTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReconcileReadTest, ReadsTheDuePanesInOrderWithTheirReason)
{
    const ReadCase &entry = GetParam();
    makeCoordinator(entry.fallbackPollInterval, entry.revisionReliable, 8);
    for (const char *paneID : {"p1", "p2", "p3"})
        show(paneID, std::string("Prompt of ") + paneID);
    if (entry.before)
        entry.before(*this);
    // The set-up passes and selections read too; forgetting them leaves only the pass under test.
    reader->clearCalls();

    const InteractionReconcileResult result = pass(entry.panes, entry.newlyBlocked, false, entry.counting);

    std::vector<std::string> expectedIDs;
    for (const auto &[paneID, reason] : entry.expected) {
        expectedIDs.push_back(paneID);
        EXPECT_EQ(stateOf(paneID).lastRefreshReason, reason) << paneID;
    }
    EXPECT_EQ(reader->readPaneIDs(), expectedIDs);
    EXPECT_EQ(result.refreshedPaneIDs, expectedIDs);
}

// Leaves p1 blocked with a state but no prompt and no last revision, since its only read failed.
void failFirstRead(CoordinatorTest &test)
{
    test.reader->fail("p1", errorPointer(InteractionProviderError::unreadablePane("p1")));
    test.pass({blockedPane("p1", 1)});
}

// Reported panes are read first, in the order reported and once each, then the others by ascending
// id: with panes p3, p1, p2 and p2 reported, the reads go p2, p1, p3. A reported pane that is not
// blocked is skipped. When two reasons fit, newlyBlocked and revisionChanged each win over
// selected.
const ReadCase readCases[] = {
    {"ReportedFirstThenUnreportedAscending",
     4,
     true,
     nullptr,
     {blockedPane("p3"), blockedPane("p1"), blockedPane("p2")},
     {"p2"},
     true,
     {{"p2", Reason::newlyBlocked}, {"p1", Reason::newlyBlocked}, {"p3", Reason::newlyBlocked}}},
    {"UnblockedReportIgnoredRepeatReadOnce",
     4,
     true,
     nullptr,
     {blockedPane("p1"), idlePane("p2")},
     {"p2", "p1", "p1"},
     true,
     {{"p1", Reason::newlyBlocked}}},
    {"NewlyBlockedWinsOverSelected",
     4,
     true,
     [](CoordinatorTest &test) {
         // The pane is idle, so selecting it makes no read; it is both selected and newly blocked
         // when the tested pass comes.
         test.pass({idlePane("p1")});
         test.select("p1");
     },
     {blockedPane("p1")},
     {"p1"},
     true,
     {{"p1", Reason::newlyBlocked}}},
    {"RevisionChangeOnANonCountingPass",
     4,
     true,
     [](CoordinatorTest &test) {
         test.pass({blockedPane("p1", 1), blockedPane("p2", 1)});
     },
     {blockedPane("p1", 2), blockedPane("p2", 1)},
     {},
     false,
     {{"p1", Reason::revisionChanged}}},
    {"RevisionChangeWinsOverSelected",
     4,
     true,
     [](CoordinatorTest &test) {
         test.pass({blockedPane("p1", 1)});
         test.select("p1");
     },
     {blockedPane("p1", 2)},
     {},
     true,
     {{"p1", Reason::revisionChanged}}},
    {"SelectedOnACountingPass",
     4,
     true,
     [](CoordinatorTest &test) {
         test.pass({blockedPane("p1"), blockedPane("p2")});
         test.select("p2");
     },
     {blockedPane("p1"), blockedPane("p2")},
     {},
     true,
     {{"p2", Reason::selected}}},
    {"SelectedNotOnANonCountingPass",
     1,
     false,
     [](CoordinatorTest &test) {
         // Interval 1 with unreliable revisions would make both panes due on a counting pass, and
         // p2 is selected as well. The tested pass reads neither, because it does not count.
         test.pass({blockedPane("p1"), blockedPane("p2")});
         test.select("p2");
     },
     {blockedPane("p1"), blockedPane("p2")},
     {},
     false,
     {}},
    {"UnknownRevisionOnTheCadence",
     1,
     true,
     [](CoordinatorTest &test) {
         // p2 has a known, unchanged revision and so is left alone; only p1, which has none, falls
         // back to the cadence.
         test.pass({blockedPane("p1", std::nullopt), blockedPane("p2", 7)});
     },
     {blockedPane("p1", std::nullopt), blockedPane("p2", 7)},
     {},
     true,
     {{"p1", Reason::fallbackCadence}}},
    {"UntrustedRevisionOnTheCadence",
     1,
     false,
     [](CoordinatorTest &test) {
         // The same unchanged 7 as in the case above, but not relied on here, so it spares neither
         // pane a read.
         test.pass({blockedPane("p1", 7), blockedPane("p2", 7)});
     },
     {blockedPane("p1", 7), blockedPane("p2", 7)},
     {},
     true,
     {{"p1", Reason::fallbackCadence}, {"p2", Reason::fallbackCadence}}},
    {"FailedFirstReadIgnoresRevisionChanges",
     4,
     true,
     [](CoordinatorTest &test) {
         // p1 can be read again by the time of the tested pass, yet its moved revision alone
         // brings no read: none has succeeded so far, and the pane is neither selected nor newly
         // reported.
         failFirstRead(test);
         test.show("p1", "Prompt of p1");
     },
     {blockedPane("p1", 2)},
     {},
     true,
     {}},
    {"FailedFirstReadRereadWhileSelected",
     4,
     true,
     [](CoordinatorTest &test) {
         failFirstRead(test);
         // Selected while reads still fail, so the read made by the selection fails too and the
         // pane still has no prompt when the tested pass runs.
         test.select("p1");
         test.show("p1", "Prompt of p1");
     },
     {blockedPane("p1", 2)},
     {},
     true,
     {{"p1", Reason::selected}}},
};

INSTANTIATE_TEST_SUITE_P(Passes, ReconcileReadTest, ::testing::ValuesIn(readCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The cadence runs on the number of counting passes, the first one included. With interval 4 the
// twelve passes read on 4, 8 and 12; with 0 and -3 they read on every one after the first. The
// non-counting pass in between must not shift these numbers.
TEST_F(CoordinatorTest, FallbackCadenceCountsOnlyCountingPasses)
{
    const struct {
        std::int64_t interval;
        std::vector<int> expectedReadPasses;
    } cases[] = {
        {4, {4, 8, 12}},
        {0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {-3, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    show("p1", "Deploy?");
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.interval);
        makeCoordinator(entry.interval, true, 8);
        std::vector<int> readPasses;
        for (int counting = 1; counting <= 12; ++counting) {
            reader->clearCalls();
            pass({blockedPane("p1", std::nullopt)});
            // The first pass reads the pane as newly blocked, which is no cadence read and is left
            // out.
            if (counting > 1 && reader->readCount("p1") == 1)
                readPasses.push_back(counting);
            // A pass that does not count neither reads on the cadence nor advances it.
            reader->clearCalls();
            pass({blockedPane("p1", std::nullopt)}, {}, false, false);
            EXPECT_EQ(reader->readCount("p1"), 0u);
        }
        EXPECT_EQ(readPasses, entry.expectedReadPasses);
    }
}

// A selected pane is otherwise read on each counting pass, but one whose reads fail drops back to
// the cadence even with a reliable revision, so it is not tried every time. The first failing pass
// counts as number 1, which makes the retries land on 4 and 8.
TEST_F(CoordinatorTest, SelectedPaneWhoseReadsFailIsReadAgainOnTheCadenceOrWhenItsRevisionMoves)
{
    makeCoordinator(4, true, 8);
    reader->fail("p1", errorPointer(InteractionProviderError::unreadablePane("p1")));
    pass({blockedPane("p1", 5)});
    select("p1");
    std::vector<int> readPasses;
    for (int counting = 2; counting <= 9; ++counting) {
        reader->clearCalls();
        pass({blockedPane("p1", 5)});
        if (reader->readCount("p1") == 1)
            readPasses.push_back(counting);
    }
    EXPECT_EQ(readPasses, (std::vector<int>{4, 8}));

    // A new screen is worth a read at once; once a read succeeds, every pass reads again.
    reader->clearCalls();
    pass({blockedPane("p1", 6)});
    EXPECT_EQ(reader->readCount("p1"), 1u);
    show("p1", "Deploy?");
    pass({blockedPane("p1", 7)});
    reader->clearCalls();
    pass({blockedPane("p1", 7)});
    pass({blockedPane("p1", 7)});
    EXPECT_EQ(reader->readCount("p1"), 2u);
    EXPECT_EQ(stateOf("p1").error, std::nullopt);
}

// Removal, selection, archive

TEST_F(CoordinatorTest, EmptyPassRemovesEverythingAndArchivesDrafts)
{
    const PendingInteraction p1 = show("p1", "Deploy?");
    show("p2", "Delete?");
    pass({blockedPane("p2"), blockedPane("p1"), idlePane("p3")});
    ASSERT_TRUE(coordinator->setDraftText("ship it", "p1"));
    ASSERT_TRUE(coordinator->setDraftText("", "p2"));
    coordinator->cacheCompletionSummary("Done.", "p3");
    select("p2");

    const InteractionReconcileResult result = pass({});

    // The removed ids come out in ascending order although the panes went in as p2, p1. p3 is not
    // among them: it was idle and had only a summary, no state.
    EXPECT_EQ(result, (InteractionReconcileResult{{}, {"p1", "p2"}}));
    EXPECT_TRUE(coordinator->states().empty());
    EXPECT_EQ(coordinator->selectedPaneID(), std::nullopt);
    EXPECT_TRUE(coordinator->completionSummaries().empty());
    // The empty draft is dropped; the other is kept stale with its fingerprint.
    const InteractionCoordinator::DraftMap expected{
        {"p1", PaneInteractionDraft{
                   .text = "ship it", .fingerprint = p1.fingerprint(), .state = InteractionDraftState::stale}}};
    EXPECT_EQ(coordinator->archivedDrafts(), expected);
}

// A state lasts only as long as its pane is blocked, but the selection may outlive it: with the
// preserve flag set it stays on a resolved pane that is still among the snapshots. A blocked pane
// keeps its selection without the flag.
TEST_F(CoordinatorTest, SelectionOfAResolvedPane)
{
    const struct {
        const char *name;
        bool preserve;
        std::vector<InteractionPaneSnapshot> panes;
        std::optional<std::string> selection;
        bool stateKept;
    } cases[] = {
        {"kept when present and preserved", true, {idlePane("p1"), blockedPane("p2")}, "p1", false},
        {"cleared when not preserved", false, {idlePane("p1"), blockedPane("p2")}, std::nullopt, false},
        {"cleared when gone", true, {blockedPane("p2")}, std::nullopt, false},
        {"kept while blocked", false, {blockedPane("p1"), blockedPane("p2")}, "p1", true},
    };
    show("p1", "Deploy?");
    show("p2", "Delete?");
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        makeCoordinator(4, true, 8);
        pass({blockedPane("p1"), blockedPane("p2")});
        select("p1");
        pass(entry.panes, {}, entry.preserve);
        EXPECT_EQ(coordinator->selectedPaneID(), entry.selection);
        EXPECT_EQ(coordinator->state("p1").has_value(), entry.stateKept);
    }
}

TEST_F(CoordinatorTest, SelectionOfAPaneWithoutStateFollowsThePanes)
{
    pass({idlePane("p1")});
    select("p1");
    EXPECT_EQ(coordinator->selectedPaneID(), "p1");
    EXPECT_TRUE(reader->calls().empty()); // not blocked: selecting does not read
    pass({idlePane("p1")}, {}, true);
    EXPECT_EQ(coordinator->selectedPaneID(), "p1");
    pass({idlePane("p1")}, {}, false);
    EXPECT_EQ(coordinator->selectedPaneID(), std::nullopt);

    // select() accepts an id that no pass has named and makes no state for it; checking the
    // selection against the panes is left to the passes.
    select("unknown");
    EXPECT_EQ(coordinator->selectedPaneID(), "unknown");
    EXPECT_TRUE(coordinator->states().empty());
}

// Resolving moves the draft from the state to the archive, and blocking again moves it back. It
// returns stale with the old fingerprint, so it is not offered as text for the new prompt until
// its reuse is confirmed. The sequence rises from 1 to 2, which marks a new blocked period.
TEST_F(CoordinatorTest, ArchivedDraftReturnsStaleWhenThePaneBlocksAgain)
{
    const PendingInteraction first = show("p1", "Deploy?");
    pass({blockedPane("p1")});
    ASSERT_TRUE(coordinator->setDraftText("to staging", "p1"));
    EXPECT_EQ(stateOf("p1").blockedSequence, 1u);

    pass({idlePane("p1")});
    EXPECT_FALSE(coordinator->state("p1"));
    ASSERT_EQ(coordinator->archivedDrafts().size(), 1u);

    show("p1", "Deploy again?");
    pass({blockedPane("p1")}, {"p1"});
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.blockedSequence, 2u);
    EXPECT_EQ(state.draft,
              (PaneInteractionDraft{
                  .text = "to staging", .fingerprint = first.fingerprint(), .state = InteractionDraftState::stale}));
    EXPECT_TRUE(coordinator->archivedDrafts().empty());
    EXPECT_EQ(coordinator->draftText("p1"), "");
}

// Installing reads

TEST_F(CoordinatorTest, FailedFirstReadLeavesAnIdleStateWithTheErrorText)
{
    const HerdrError refusal = HerdrError::api("pane_not_found", "no such pane");
    reader->fail("p1", errorPointer(refusal));
    const InteractionReconcileResult result = pass({blockedPane("p1")});
    EXPECT_TRUE(result.refreshedPaneIDs.empty());
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.phase, PaneInteractionPhase::idle);
    EXPECT_EQ(state.interaction, std::nullopt);
    EXPECT_EQ(state.error, "herdr answered with an error (pane_not_found): no such pane.");
    EXPECT_EQ(state.lastRevision, std::nullopt);

    // The next successful read replaces the error.
    show("p1", "Deploy?");
    select("p1");
    EXPECT_EQ(stateOf("p1").error, std::nullopt);
}

// A failed re-read adds its error but keeps the old prompt together with revision 1, the one it
// was read at. Recording 2 would pair the old screen with a revision it does not belong to.
TEST_F(CoordinatorTest, FailedRereadKeepsThePromptShown)
{
    const PendingInteraction prompt = show("p1", "Deploy?");
    pass({blockedPane("p1", 1)});
    reader->fail("p1", errorPointer(InteractionProviderError::unreadablePane("p1")));
    pass({blockedPane("p1", 2)});
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.interaction, prompt);
    EXPECT_EQ(state.lastRevision, 1u);
    EXPECT_EQ(state.error, "Couldn't read pane p1.");
    EXPECT_EQ(state.phase, PaneInteractionPhase::idle);
}

// Reading and writing are separate: the second select() does read again, but with the same prompt
// and reason the state is left as it is, even its lastReadAt, which stays five seconds behind the
// clock. So no signal goes out.
TEST_F(CoordinatorTest, ARereadThatChangesNothingWritesNothing)
{
    const PendingInteraction prompt = show("p1", "Deploy?");
    pass({blockedPane("p1", 1)});
    clock->advance(std::chrono::seconds(5));
    select("p1");
    // The first selection does write, because the refresh reason changes from newlyBlocked to
    // explicitSelection.
    const PaneInteractionState selected = stateOf("p1");
    EXPECT_EQ(selected.lastRefreshReason, Reason::explicitSelection);
    EXPECT_EQ(selected.lastReadAt, clock->now());
    EXPECT_EQ(selected.agentID, "claude");

    QSignalSpy statesChanged(coordinator.get(), &InteractionCoordinator::statesChanged);
    QSignalSpy selectionChanged(coordinator.get(), &InteractionCoordinator::selectedPaneIDChanged);
    clock->advance(std::chrono::seconds(5));
    select("p1");
    EXPECT_EQ(reader->readCount("p1"), 3u);
    EXPECT_EQ(stateOf("p1"), selected);
    EXPECT_EQ(statesChanged.count(), 0);
    EXPECT_EQ(selectionChanged.count(), 0);

    // The same inputs again: nothing to read, nothing to tell.
    pass({blockedPane("p1", 1)}, {}, false, false);
    EXPECT_EQ(statesChanged.count(), 0);
}

// Staleness is not worked out anew from the fingerprint. When the first prompt returns, its
// fingerprint matches the draft again, yet the draft stays stale, and it takes confirmDraftReuse()
// to attach it.
TEST_F(CoordinatorTest, DraftTurnsStaleOnAnotherPromptAndStaysStale)
{
    const PendingInteraction first = show("p1", "Deploy?");
    pass({blockedPane("p1", 1)});
    ASSERT_TRUE(coordinator->setDraftText("eu-west", "p1"));

    show("p1", "Deploy where?");
    pass({blockedPane("p1", 2)});
    EXPECT_EQ(stateOf("p1").draft.state, InteractionDraftState::stale);

    reader->show("p1", first);
    pass({blockedPane("p1", 3)});
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.interaction, first);
    EXPECT_EQ(state.draft,
              (PaneInteractionDraft{
                  .text = "eu-west", .fingerprint = first.fingerprint(), .state = InteractionDraftState::stale}));
}

// The prompt's id fills in only when a read is installed and the snapshot has none. The last pass
// has no id either, but its revision is unchanged and nothing is read, so the state ends up
// without one although the prompt still says codex.
TEST_F(CoordinatorTest, AgentIDComesFromThePaneElseFromThePrompt)
{
    reader->show("p1", approvalPrompt("p1", "Deploy?", "codex"));
    pass({blockedPane("p1", 1, std::nullopt)});
    EXPECT_EQ(stateOf("p1").agentID, "codex");
    EXPECT_EQ(reader->calls().back(), (FakeInteractionReader::Call{"p1", std::nullopt, 1}));

    // A snapshot's agent id replaces the state's at once, a change to none included.
    pass({blockedPane("p1", 1, "pi")});
    EXPECT_EQ(stateOf("p1").agentID, "pi");
    pass({blockedPane("p1", 1, std::nullopt)});
    EXPECT_EQ(stateOf("p1").agentID, std::nullopt);
}

// Order, summaries, errors

TEST_F(CoordinatorTest, AttentionOrderPutsTheSelectionFirstThenTheLatestBlocked)
{
    for (const char *paneID : {"a", "b", "c", "d"})
        show(paneID, "Deploy?");
    pass({blockedPane("b")});
    // b already has sequence 1; c and a get 2 and 3 in the order reported, not in the order of the
    // panes. The highest number is the latest blocked, which gives a, c, b.
    pass({blockedPane("b"), blockedPane("a"), blockedPane("c")}, {"c", "a"});
    EXPECT_EQ(stateOf("c").blockedSequence, 2u);
    EXPECT_EQ(stateOf("a").blockedSequence, 3u);
    EXPECT_EQ(coordinator->attentionOrder(), (std::vector<std::string>{"a", "c", "b"}));

    select("b");
    EXPECT_EQ(coordinator->attentionOrder(), (std::vector<std::string>{"b", "a", "c"}));

    // A selection kept on a resolved pane is not offered.
    pass({blockedPane("b"), idlePane("a"), blockedPane("c")}, {}, true);
    select("a");
    EXPECT_EQ(coordinator->attentionOrder(), (std::vector<std::string>{"c", "b"}));

    // Ties (states made on demand) by pane id.
    makeCoordinator(4, true, 8);
    pass({idlePane("d"), idlePane("a")});
    coordinator->setError("jump failed", "d");
    coordinator->setError("jump failed", "a");
    // Both panes already have a state from setError(), so blocking them keeps sequence 0 instead
    // of giving out new numbers, and the ids have to break the tie.
    pass({blockedPane("d"), blockedPane("a")});
    EXPECT_EQ(stateOf("d").blockedSequence, 0u);
    EXPECT_EQ(coordinator->attentionOrder(), (std::vector<std::string>{"a", "d"}));
}

// A summary is taken only for a known pane that is neither blocked nor working. Surrounding
// whitespace is trimmed first, so the blank second text leaves the stored one in place.
TEST_F(CoordinatorTest, CompletionSummaries)
{
    pass({idlePane("done"), blockedPane("blocked"), workingPane("working")});
    const struct {
        const char *paneID;
        const char *text;
        std::optional<std::string> stored;
    } cases[] = {
        {"done", " \n\tAll tests pass.\n\n", "All tests pass."},
        {"done", " \n\r\t ", "All tests pass."}, // blank text is ignored
        {"blocked", "Done.", std::nullopt},
        {"working", "Done.", std::nullopt},
        {"unknown", "Done.", std::nullopt},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.paneID);
        coordinator->cacheCompletionSummary(entry.text, entry.paneID);
        EXPECT_EQ(coordinator->completionSummary(entry.paneID), entry.stored);
    }

    QSignalSpy changed(coordinator.get(), &InteractionCoordinator::completionSummariesChanged);
    coordinator->cacheCompletionSummary("All tests pass.", "done");
    EXPECT_EQ(changed.count(), 0);
    // Dropped once the pane works, blocks or goes.
    for (const auto &panes :
         {std::vector{workingPane("done")}, std::vector{blockedPane("done")}, std::vector<InteractionPaneSnapshot>{}}) {
        // Back to idle first, because the previous round left the pane working, blocked or gone,
        // and it would then refuse a summary.
        pass({idlePane("done")});
        coordinator->cacheCompletionSummary("All tests pass.", "done");
        ASSERT_TRUE(coordinator->completionSummary("done"));
        pass(panes);
        EXPECT_EQ(coordinator->completionSummary("done"), std::nullopt);
    }
}

TEST_F(CoordinatorTest, SetErrorOnKnownAndUnknownPanes)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1"), idlePane("p2")});

    QSignalSpy changed(coordinator.get(), &InteractionCoordinator::statesChanged);
    // Clearing an error that is not there changes nothing and so sends no signal.
    coordinator->setError(std::nullopt, "p1");
    EXPECT_EQ(changed.count(), 0);
    coordinator->setError("Couldn't jump.", "p1");
    EXPECT_EQ(stateOf("p1").error, "Couldn't jump.");
    EXPECT_EQ(changed.count(), 1);

    // A known pane without a state gets one of generation 0 first.
    coordinator->setError(std::nullopt, "p2");
    EXPECT_EQ(stateOf("p2").blockedSequence, 0u);
    EXPECT_EQ(stateOf("p2").error, std::nullopt);

    coordinator->setError("Couldn't jump.", "elsewhere");
    EXPECT_FALSE(coordinator->state("elsewhere"));

    // The next pass removes the on-demand state of a pane that is not blocked.
    const InteractionReconcileResult result = pass({blockedPane("p1"), idlePane("p2")});
    EXPECT_EQ(result.removedPaneIDs, std::vector<std::string>{"p2"});
}

// Interleavings

TEST_F(CoordinatorTest, SecondPassSkipsAFirstReadInFlight)
{
    show("p1", "Deploy?");
    show("p2", "Delete?");
    const auto gate = reader->holdNext("p1");
    // Calls reconcile() directly to keep its task: pass() hands back a finished result, and the
    // test has to act while the read is out.
    Task<InteractionReconcileResult> first = coordinator->reconcile({blockedPane("p1", 1)}, {"p1"}, false, true);
    ASSERT_EQ(gate->reached(), 1u);
    EXPECT_EQ(stateOf("p1").phase, PaneInteractionPhase::reading);

    // The first read is still out: the pane is skipped even when reported again or selected.
    const InteractionReconcileResult second = pass({blockedPane("p1", 2), blockedPane("p2", 1)}, {"p1", "p2"});
    EXPECT_EQ(second.refreshedPaneIDs, std::vector<std::string>{"p2"});
    // Selecting a blocked pane would read it at once, but here the read already out stands in for
    // that.
    select("p1");
    EXPECT_EQ(reader->readCount("p1"), 1u);

    gate->open();
    const InteractionReconcileResult firstResult = awaitTask(std::move(first));
    EXPECT_EQ(firstResult.refreshedPaneIDs, std::vector<std::string>{"p1"});
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.phase, PaneInteractionPhase::idle);
    EXPECT_EQ(state.lastRevision, 1u); // the revision known when the read began
    EXPECT_EQ(state.lastRefreshReason, Reason::newlyBlocked);

    // Now the revision difference is seen and read.
    pass({blockedPane("p1", 2), blockedPane("p2", 1)});
    EXPECT_EQ(reader->readCount("p1"), 2u);
    EXPECT_EQ(stateOf("p1").lastRevision, 2u);
}

TEST_F(CoordinatorTest, SecondPassSkipsARereadInFlight)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1", 1)});
    const auto gate = reader->holdNext("p1");
    Task<InteractionReconcileResult> first = coordinator->reconcile({blockedPane("p1", 2)}, {}, false, false);
    ASSERT_EQ(gate->reached(), 1u);
    // A re-read leaves the shown prompt idle; the in-flight marker alone keeps a second read out.
    EXPECT_EQ(stateOf("p1").phase, PaneInteractionPhase::idle);
    const InteractionReconcileResult second = pass({blockedPane("p1", 3)});
    EXPECT_TRUE(second.refreshedPaneIDs.empty());
    EXPECT_EQ(reader->readCount("p1"), 2u);

    // The held read takes its prompt when the gate opens, so it gets this newer one. It is still
    // filed under revision 2, with which it began, and not under the 3 seen since, so a later pass
    // can see the difference.
    show("p1", "Deploy now?");
    gate->open();
    EXPECT_EQ(awaitTask(std::move(first)).refreshedPaneIDs, std::vector<std::string>{"p1"});
    EXPECT_EQ(stateOf("p1").interaction->title, "Deploy now?");
    EXPECT_EQ(stateOf("p1").lastRevision, 2u);
}

// A read belongs to the state it was started for. Once a pass has removed that state, neither the
// prompt nor the error of the late read may bring it back, and the pane does not count as
// refreshed.
TEST_F(CoordinatorTest, ReadOfAPaneRemovedMeanwhileIsDropped)
{
    const struct {
        const char *name;
        bool fails;
    } cases[] = {{"success", false}, {"failure", true}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        makeCoordinator(4, true, 8);
        if (entry.fails)
            reader->fail("p1", errorPointer(InteractionProviderError::unreadablePane("p1")));
        else
            show("p1", "Deploy?");
        const auto gate = reader->holdNext("p1");
        Task<InteractionReconcileResult> first = coordinator->reconcile({blockedPane("p1")}, {"p1"}, false, true);
        EXPECT_EQ(pass({idlePane("p1")}).removedPaneIDs, std::vector<std::string>{"p1"});

        gate->open();
        EXPECT_TRUE(awaitTask(std::move(first)).refreshedPaneIDs.empty());
        EXPECT_TRUE(coordinator->states().empty());
    }
}

// Here the pane does have a state when the late read ends, but one of a later blocked period. The
// pane id matches, so the period has to be told apart as well: 2 now against 1 when the read
// began.
TEST_F(CoordinatorTest, ReadOfAnEarlierBlockedPeriodIsDropped)
{
    show("p1", "Old prompt");
    const auto gate = reader->holdNext("p1");
    Task<InteractionReconcileResult> first = coordinator->reconcile({blockedPane("p1")}, {"p1"}, false, true);
    pass({idlePane("p1")});

    // Blocked again: a new state with its own first read, which is not held.
    const PendingInteraction fresh = show("p1", "New prompt");
    EXPECT_EQ(pass({blockedPane("p1", 5)}, {"p1"}).refreshedPaneIDs, std::vector<std::string>{"p1"});
    const PaneInteractionState current = stateOf("p1");
    EXPECT_EQ(current.blockedSequence, 2u);

    // Switches the reader back to the old prompt for the held read alone, since the fresh one has
    // already been installed.
    reader->show("p1", approvalPrompt("p1", "Old prompt"));
    gate->open();
    EXPECT_TRUE(awaitTask(std::move(first)).refreshedPaneIDs.empty());
    EXPECT_EQ(stateOf("p1"), current);
    EXPECT_EQ(stateOf("p1").interaction, fresh);
}

TEST_F(CoordinatorTest, SelectionChangingMidReadKeepsTheRead)
{
    show("p1", "Deploy?");
    show("p2", "Delete?");
    pass({blockedPane("p1", 1), blockedPane("p2", 1)});

    // The user opens p1, then p2 while p1's read is still out.
    const auto gate = reader->holdNext("p1");
    // Kept as a task, since the read behind this selection hangs at the gate; p2 is selected and
    // read in full while it waits.
    Task<> selectingFirst = coordinator->select("p1");
    select("p2");
    EXPECT_EQ(coordinator->selectedPaneID(), "p2");
    EXPECT_EQ(stateOf("p2").lastRefreshReason, Reason::explicitSelection);

    show("p1", "Deploy to production?");
    gate->open();
    awaitTask(std::move(selectingFirst));
    EXPECT_EQ(coordinator->selectedPaneID(), "p2");
    // The read is kept although p1 lost the selection, because the pane is still in the same
    // blocked period.
    EXPECT_EQ(stateOf("p1").interaction->title, "Deploy to production?");
    EXPECT_EQ(stateOf("p1").lastRefreshReason, Reason::explicitSelection);

    // The pass after that re-reads the pane selected now, not the one selected when p1's read began.
    reader->clearCalls();
    pass({blockedPane("p1", 1), blockedPane("p2", 1)});
    EXPECT_EQ(reader->readPaneIDs(), std::vector<std::string>{"p2"});
    EXPECT_EQ(stateOf("p2").lastRefreshReason, Reason::selected);
}

// The selection takes effect without a second read, and the one read keeps the reason it was
// started with.
TEST_F(CoordinatorTest, SelectingAPaneWhoseFirstReadIsOutDoesNotReadTwice)
{
    show("p1", "Deploy?");
    const auto gate = reader->holdNext("p1");
    Task<InteractionReconcileResult> first = coordinator->reconcile({blockedPane("p1")}, {"p1"}, false, true);
    select("p1");
    EXPECT_EQ(reader->readCount("p1"), 1u);
    gate->open();
    awaitTask(std::move(first));
    EXPECT_EQ(stateOf("p1").lastRefreshReason, Reason::newlyBlocked);
    EXPECT_EQ(coordinator->selectedPaneID(), "p1");
}

TEST_F(CoordinatorTest, CoordinatorDestroyedMidPass)
{
    show("p1", "Deploy?");
    show("p2", "Delete?");
    const auto gate = reader->holdNext("p1");
    Task<InteractionReconcileResult> running =
        coordinator->reconcile({blockedPane("p1"), blockedPane("p2")}, {}, false, true);
    coordinator.reset();
    gate->open();
    // The pass ends at its next check without touching the gone coordinator or reading on.
    const InteractionReconcileResult result = awaitTask(std::move(running));
    EXPECT_TRUE(result.refreshedPaneIDs.empty());
    // p2 was due in the same pass after p1, so the single recorded read shows that the pass
    // stopped instead of going on to it.
    EXPECT_EQ(reader->readPaneIDs(), std::vector<std::string>{"p1"});
}

} // namespace
