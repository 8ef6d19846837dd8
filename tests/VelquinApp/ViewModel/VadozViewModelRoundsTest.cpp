// Observation rounds: the pill's tracker, chimes and notifications per alert, the automatic card,
// and the presentation's upkeep when the selected pane resolves or vanishes.
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "VelquinApp/Vadoz/CompactSignalStyle.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// Cases enter a status at t0 and run their round at t1, five seconds later. An expected entry time
// of t0 therefore means the clock was kept, and t1 means it was restarted.
const TimePoint t0 = TimePoint(std::chrono::seconds(1'800'000'000));
const TimePoint t1 = t0 + std::chrono::seconds(5);

// One step of the tracker: before is advanced with the rollup and the two flags of a round held at
// t1, and must equal after. A tracker is written as status, entry time and trigger revision.
struct TrackerCase {
    const char *title;
    CompactSignalTracker before;
    RollupStatus current;
    bool newlyBlocked;
    bool newlyFinished;
    CompactSignalTracker after;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints. With it a failing case shows its title instead of a dump of the struct's
// bytes.
void PrintTo(const TrackerCase &c, std::ostream *out) { *out << c.title; }

class CompactSignalTrackerTest : public ::testing::TestWithParam<TrackerCase> {};

} // namespace

TEST_P(CompactSignalTrackerTest, AdvancesOncePerRound)
{
    const TrackerCase &c = GetParam();
    // The case is const, so advancing cannot change the tracker it starts from; the next tracker
    // comes back as the result and is compared whole.
    EXPECT_EQ(c.before.advanced(c.current, t1, c.newlyBlocked, c.newlyFinished), c.after);
}

// Entry time and revision move together: both change or neither does. A flag restarts the clock
// under an unchanged status only when it matches that status, so a pane that blocks while blocked
// goes from t0, 3 to t1, 4, while a pane that finishes while blocked leaves t0, 3. A status change
// that comes with a newly blocked pane still counts once, from 3 to 4 and not to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactSignalTrackerTest,
    ::testing::Values(
        TrackerCase{"first round", {}, RollupStatus::working, false, false, {RollupStatus::working, t1, 1}},
        TrackerCase{"unchanged",
                    {RollupStatus::working, t0, 3},
                    RollupStatus::working,
                    false,
                    false,
                    {RollupStatus::working, t0, 3}},
        TrackerCase{"another pane blocks while blocked",
                    {RollupStatus::blocked, t0, 3},
                    RollupStatus::blocked,
                    true,
                    false,
                    {RollupStatus::blocked, t1, 4}},
        TrackerCase{"a pane finishes while blocked",
                    {RollupStatus::blocked, t0, 3},
                    RollupStatus::blocked,
                    false,
                    true,
                    {RollupStatus::blocked, t0, 3}},
        TrackerCase{"another pane finishes while done",
                    {RollupStatus::done, t0, 3},
                    RollupStatus::done,
                    false,
                    true,
                    {RollupStatus::done, t1, 4}},
        TrackerCase{"working to blocked with a newly blocked pane",
                    {RollupStatus::working, t0, 3},
                    RollupStatus::blocked,
                    true,
                    false,
                    {RollupStatus::blocked, t1, 4}}));

namespace {

// The snapshot lists status, agent count, entry time and revision. The elapsed time is counted
// from t0, which is also the entry time in the cases that age.
struct StyleCase {
    const char *title;
    CompactSignalSnapshot snapshot;
    std::chrono::milliseconds elapsed;
    CompactSignalStyle style;
};

void PrintTo(const StyleCase &c, std::ostream *out) { *out << c.title; }

class CompactSignalStyleTest : public ::testing::TestWithParam<StyleCase> {};

} // namespace

TEST_P(CompactSignalStyleTest, Resolves)
{
    const StyleCase &c = GetParam();
    // The current time is built from t0 and not from the snapshot's own entry time. That lets a
    // case put the entry an hour after the current time, as a clock set back would, and expect the
    // style of a status just entered.
    EXPECT_EQ(CompactSignalStyle::resolve(c.snapshot, t0 + c.elapsed), c.style);
}

// One agent gives 40 and two give 46, so each further agent adds 6: five give 40 + 4 * 6 = 64, and
// twelve stay at 64 instead of reaching 106. No agents also give 40. Both time limits are
// inclusive: done turns into the idle style at exactly 60 s and idle shrinks at exactly 10 s, to
// 28 and 0.3 even with three agents. Without an entry time nothing ages, and blocked stays as it
// is after two hours.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactSignalStyleTest,
    ::testing::Values(
        StyleCase{"nothing at all", {RollupStatus::unknown, 0, std::nullopt, 0}, {}, {RollupStatus::unknown, 40, 1}},
        StyleCase{"two agents", {RollupStatus::working, 2, t0, 1}, {}, {RollupStatus::working, 46, 1}},
        StyleCase{"five agents", {RollupStatus::blocked, 5, t0, 1}, {}, {RollupStatus::blocked, 64, 1}},
        StyleCase{"twelve agents", {RollupStatus::blocked, 12, t0, 1}, {}, {RollupStatus::blocked, 64, 1}},
        StyleCase{"done for 59.9 s",
                  {RollupStatus::done, 1, t0, 1},
                  std::chrono::milliseconds(59'900),
                  {RollupStatus::done, 40, 1}},
        StyleCase{
            "done for 60 s", {RollupStatus::done, 3, t0, 1}, std::chrono::seconds(60), {RollupStatus::idle, 28, 0.3}},
        StyleCase{"idle for 9.9 s",
                  {RollupStatus::idle, 1, t0, 1},
                  std::chrono::milliseconds(9'900),
                  {RollupStatus::idle, 40, 1}},
        StyleCase{
            "idle for 10 s", {RollupStatus::idle, 1, t0, 1}, std::chrono::seconds(10), {RollupStatus::idle, 28, 0.3}},
        StyleCase{"clock set back",
                  {RollupStatus::done, 1, t0 + std::chrono::hours(1), 1},
                  std::chrono::hours(0),
                  {RollupStatus::done, 40, 1}},
        StyleCase{"done without an entry time",
                  {RollupStatus::done, 1, std::nullopt, 1},
                  std::chrono::hours(2),
                  {RollupStatus::done, 40, 1}},
        StyleCase{"blocked never fades",
                  {RollupStatus::blocked, 1, t0, 1},
                  std::chrono::hours(2),
                  {RollupStatus::blocked, 40, 1}}));

TEST(VadozViewModelRoundsTest, TheFirstRoundStartsThePillsClockAndAStatusChangeWithoutARoundShowsNoEntryTime)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // The loop's own first round already ran.
    EXPECT_EQ(model.compactSignalTracker().triggerRevision, 1);
    // An empty first round still counts as a trigger, so every revision expected below starts from
    // 1 and not from 0.
    EXPECT_EQ(model.compactSignalTracker().status, RollupStatus::unknown);

    fixture.round(0, {pane("p1", AgentStatus::working)});
    // The time is taken before the clock moves on, because the later round must be told apart from
    // this one by its entry time.
    const TimePoint workingSince = fixture.clock->now();
    EXPECT_EQ(model.compactSignalTracker(), (CompactSignalTracker{RollupStatus::working, workingSince, 2}));
    EXPECT_EQ(model.compactSignalSnapshot(), (CompactSignalSnapshot{RollupStatus::working, 1, workingSince, 2}));

    fixture.clock->advance(std::chrono::seconds(3));
    fixture.round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::blocked)});
    // One working and one blocked pane roll up to blocked. The status differs from the last
    // round's, so the entry time becomes the current time and the revision goes from 2 to 3.
    EXPECT_EQ(model.compactSignalTracker(), (CompactSignalTracker{RollupStatus::blocked, fixture.clock->now(), 3}));

    // The session goes away: the status changed without a round.
    fixture.model->registry().apply({});
    // The snapshot takes status and count from the registry as it is now, but entry time and
    // revision from the tracker of the last round. The tracker still says blocked while the
    // registry says unknown, so its entry time would belong to another status and is left out;
    // revision 3 stays.
    EXPECT_EQ(model.compactSignalSnapshot(), (CompactSignalSnapshot{RollupStatus::unknown, 0, std::nullopt, 3}));
}

TEST(VadozViewModelRoundsTest, TwoAlertsWhileCollapsedChimeTwiceNotifyTwiceDropTheirReceiptsAndOpenTheFirstCard)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    const AgentRef p1 = fixture.agent(0, "p1");
    const AgentRef p2 = fixture.agent(0, "p2");
    // Both panes start with a receipt of an earlier answer. A new block asks something new, so the
    // alert has to remove the receipt of the pane it is about.
    model.setSentReceipt(p1, SentReceipt{"Sent", "Waiting", "keys", std::nullopt});
    model.setSentReceipt(p2, SentReceipt{"Sent", "Waiting", "keys", std::nullopt});

    fixture.alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)});
    // Chimes are counted per alert and not per round: two panes blocking together play two.
    EXPECT_EQ(fixture.sound->played, (std::vector<double>{0.35, 0.35}));
    EXPECT_TRUE(model.sentReceipts().empty());
    ASSERT_EQ(fixture.notifications.posted.size(), 2u);
    EXPECT_EQ(fixture.notifications.posted[0], std::make_pair(p1, AgentNotificationKind::blocked));
    EXPECT_EQ(fixture.notifications.posted[1], std::make_pair(p2, AgentNotificationKind::blocked));
    // The focus context holds who opened the card and whether the person has engaged with it. A
    // card opened by an alert starts as automatic and not engaged, which later decides how it
    // closes.
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    // The first alert opens the card and the second, for p2, does not take it over, so the
    // selection stays on p1.
    EXPECT_EQ(model.selected(), p1);
    // This must be an ASSERT: calling back() on an empty vector in the next lines would be
    // undefined behaviour.
    ASSERT_FALSE(fixture.notifications.reconciled.empty());
    EXPECT_EQ(fixture.notifications.reconciled.back().sessionID, fixture.sessionID(0));
    // The set names the panes whose notifications may stay. It is compared as an unordered set, so
    // the order in which the panes were reported does not matter.
    EXPECT_EQ(fixture.notifications.reconciled.back().activeRefs, (std::unordered_set<AgentRef>{p1, p2}));

    // Once per block: the same blocks in later rounds alert nobody again.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)});
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)});
    EXPECT_EQ(fixture.sound->played.size(), 2u);
    EXPECT_EQ(fixture.notifications.posted.size(), 2u);

    // p2 works again: its notification is withdrawn by the next reconciliation.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    // Nothing is withdrawn by name. Leaving p2 out of the active set is what tells the controller
    // that its notification no longer applies.
    EXPECT_EQ(fixture.notifications.reconciled.back().activeRefs, (std::unordered_set<AgentRef>{p1}));
}

namespace {

// pi names its ask on the pane before it draws the prompt and reports the pane blocked, so the
// alert's banner goes out before any screen was read.
struct LateDrawing {
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // The summary a banner carries while the prompt has not been read. Tests compare against it to
    // tell the early banner from the one with the question.
    const std::string reading{InteractionAttentionDisplayModel::readingSummary};

    LateDrawing()
    {
        // The prompt is placed under both screen sources before the round runs, so it is there for
        // whichever of the two a read asks for.
        fixture.standIn(0).setPaneText("p1", "detection", prompt, "text");
        fixture.standIn(0).setPaneText("p1", "visible", prompt, "text");
        // The token alone raises the alert in this round; the pane's status is still working.
        // Tests that use this struct therefore begin with the card open and the first banner
        // posted.
        fixture.round(0, {asking(AgentStatus::working)});
    }
    // Both statuses carry the same token, so a round with working followed by one with blocked
    // describes one ask moving on and not a second ask.
    static PaneInfo asking(AgentStatus status)
    {
        PaneInfo info = pane("p1", status, "pi");
        info.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
        return info;
    }

    const std::string prompt = test::loadScreenFixture("screens/pi/extension-select-ask.txt");
};

} // namespace

TEST(VadozViewModelRoundsTest, ABannerPostedBeforeThePromptWasReadIsPostedAgainOnceWithTheQuestion)
{
    LateDrawing late;
    const AgentRef p1 = late.fixture.agent(0, "p1");
    // Fixes the starting point: exactly one banner, still without the question. The counts below
    // only mean something from here.
    ASSERT_EQ(late.fixture.notifications.summaries, std::vector<std::string>{late.reading});

    late.fixture.round(0, {LateDrawing::asking(AgentStatus::blocked)});
    // The second identical round is there to show that the new banner is not repeated: after two
    // blocked rounds the total is two posts, not three.
    late.fixture.round(0, {LateDrawing::asking(AgentStatus::blocked)});
    // Parentheses pick the constructor that takes a count and a value, giving two equal entries.
    // The repeated banner has the same agent and the same kind as the first, and only its summary
    // differs.
    const std::vector<std::pair<AgentRef, AgentNotificationKind>> twice(2, {p1, AgentNotificationKind::blocked});
    EXPECT_EQ(late.fixture.notifications.posted, twice);
    ASSERT_EQ(late.fixture.notifications.summaries.size(), 2u);
    // Checks that the text was replaced and is not empty, without tying the test to the exact
    // wording taken from the prompt.
    EXPECT_NE(late.fixture.notifications.summaries.back(), late.reading);
    EXPECT_FALSE(late.fixture.notifications.summaries.back().empty());
    EXPECT_EQ(late.fixture.sound->played.size(), 1u) << "the question is no second alert";
}

TEST(VadozViewModelRoundsTest, ABannerPostedBeforeThePromptWasReadIsLeftAloneOnceTheAskIsWithdrawn)
{
    LateDrawing late;
    // The pane comes back without its token while still working, which withdraws the ask. The
    // banner that was waiting for its question must then be forgotten, or the block in the next
    // round would be taken for that ask and post it again.
    late.fixture.round(0, {pane("p1", AgentStatus::working, "pi")});
    // Blocked later with a prompt on the screen: a plain block, which alerts after its own grace.
    late.fixture.round(0, {pane("p1", AgentStatus::blocked, "pi")});
    // Still the single early banner: a plain block has no token to alert on at once, and one
    // ordinary round does not take it past its grace.
    EXPECT_EQ(late.fixture.notifications.summaries, std::vector<std::string>{late.reading});
}

TEST(VadozViewModelRoundsTest, TheCardOpenedByAnAskNamedBeforeItsPaneBlocksStaysOpenUntilThePromptIsRead)
{
    LateDrawing late;
    const AgentRef p1 = late.fixture.agent(0, "p1");
    const VadozPresentation opened = VadozPresentation::focused({VadozExpansionOrigin::automatic, false});
    ASSERT_EQ(late.model.selected(), p1);
    ASSERT_EQ(late.model.presentation(), opened);

    // herdr has not heard of the block yet: the alert was taken, so a closed card would stay closed.
    late.fixture.round(0, {LateDrawing::asking(AgentStatus::working)});
    // A selected pane that is merely working would normally count as resolved and close an
    // automatic card. The token is what marks this one as still asking.
    EXPECT_EQ(late.model.selected(), p1);
    EXPECT_EQ(late.model.presentation(), opened);

    late.fixture.round(0, {LateDrawing::asking(AgentStatus::blocked)});
    EXPECT_EQ(late.model.selected(), p1);
    EXPECT_EQ(late.model.presentation(), opened);
    const std::optional<PaneInteractionState> state = late.model.selectedInteractionState();
    // Tests the outer optional and then the interaction inside it, and stops here if either is
    // missing, because the next line dereferences both.
    ASSERT_TRUE(state && state->interaction);
    // Choices can only come from the prompt's text, so having some shows that the screen was read
    // and the card is past its reading state.
    EXPECT_FALSE(state->interaction->choices.empty());
}

TEST(VadozViewModelRoundsTest, TheCardOpenedByAnAskClosesWhenTheAskIsWithdrawnBeforeThePaneBlocks)
{
    LateDrawing late;
    // Same status as in the round before and only the token is gone, so the card closes because of
    // the withdrawn ask and not because of a status change.
    late.fixture.round(0, {pane("p1", AgentStatus::working, "pi")});
    EXPECT_EQ(late.model.selected(), std::nullopt);
    EXPECT_EQ(late.model.presentation(), VadozPresentation::compact());
}

namespace {

// The first five flags are the setup. The last two fields are expected: how many chimes play, and
// whether the sound engine was asked about do not disturb at all.
struct ChimeCase {
    const char *title;
    bool soundEnabled;
    bool respectDND;
    bool doNotDisturb;
    bool chimeLoaded;
    bool attachSound;
    std::size_t chimes;
    bool asksDND;
};

void PrintTo(const ChimeCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelChimeTest : public ::testing::TestWithParam<ChimeCase> {};

} // namespace

TEST_P(VadozViewModelChimeTest, AnAlertWhileTheOverviewShowsChimesAsThePreferencesSayAndAlwaysNotifies)
{
    const ChimeCase &c = GetParam();
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.settings.setSoundEnabled(c.soundEnabled);
    fixture.settings.setRespectDND(c.respectDND);
    // The fake engine reports do not disturb independently of the preference to respect it, so a
    // case can have it on and still expect a chime.
    fixture.sound->doNotDisturb = c.doNotDisturb;
    fixture.sound->chimeLoaded = c.chimeLoaded;
    // Detaching affects only the model. The fixture keeps its own engine object, so its counters
    // can still be read below and must stay at zero.
    if (!c.attachSound)
        model.setSoundEngine(nullptr);
    // Set before the alert: a person already looking at the overview must not have it replaced by
    // an automatic card, and nothing gets selected.
    model.setPresentation(VadozPresentation::overview());

    fixture.alertRound(0, {pane("p1", AgentStatus::blocked)});
    EXPECT_EQ(fixture.sound->played.size(), c.chimes);
    // Only whether the engine was asked is compared, not how often, so the number of queries may
    // change without breaking a case.
    EXPECT_EQ(fixture.sound->dndQueries > 0, c.asksDND);
    // Expected in every case: sound preferences, do not disturb and a missing engine silence the
    // chime but not the notification.
    EXPECT_EQ(fixture.notifications.posted.size(), 1u);
    EXPECT_EQ(model.presentation(), VadozPresentation::overview());
    EXPECT_EQ(model.selected(), std::nullopt);
}

// Do not disturb is asked about only when its answer can matter. In the plain case it is on but
// not respected, so one chime plays without a query; with sound off it is respected and on, yet
// still not asked. A chime that is not loaded gives none and does not fail.
INSTANTIATE_TEST_SUITE_P(Cases, VadozViewModelChimeTest,
                         ::testing::Values(ChimeCase{"plain", true, false, true, true, true, 1, false},
                                           ChimeCase{"do not disturb respected", true, true, true, true, true, 0, true},
                                           ChimeCase{"do not disturb off", true, true, false, true, true, 1, true},
                                           ChimeCase{"sound off", false, true, true, true, true, 0, false},
                                           ChimeCase{"chime not loaded", true, false, false, false, true, 0, false},
                                           ChimeCase{"no sound engine", true, false, false, true, false, 0, false}));

TEST(VadozViewModelRoundsTest, WithoutANotificationControllerAlertsStillChimeAndOpenTheCard)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    model.setNotificationController(nullptr);
    // The watching loop already ran a round with the controller attached and may have left
    // entries. Clearing them makes the check below speak only for the rounds after it was
    // detached.
    fixture.notifications.reconciled.clear();
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked)});
    EXPECT_EQ(fixture.sound->played.size(), 1u);
    EXPECT_TRUE(fixture.notifications.posted.empty());
    EXPECT_TRUE(fixture.notifications.reconciled.empty());
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
}

TEST(VadozViewModelRoundsTest, APaneThatFinishesOrBlocksLosesItsInterruptErrorInThatRound)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // The panes must first be seen working, so that p1 being done in the next round is a change
    // and not its starting state.
    fixture.round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)});
    model.setInterruptErrors({{fixture.agent(0, "p1"), "refused"}, {fixture.agent(0, "p2"), "refused"}});
    fixture.round(0, {pane("p1", AgentStatus::done), pane("p2", AgentStatus::working)});
    // The error of p1 goes because its turn ended and there is nothing left to interrupt. p2 is
    // still working, so its error stays.
    EXPECT_EQ(model.interruptErrors(), (AgentRefMap<std::string>{{fixture.agent(0, "p2"), "refused"}}));
}

namespace {

// The context is how the card was opened, and the rest is what must be left once the ask is
// resolved outside the app.
struct ResolutionCase {
    const char *title;
    VadozFocusContext context;
    VadozPresentation after;
    bool keepsSelection;
};

void PrintTo(const ResolutionCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

} // namespace

TEST_P(VadozViewModelResolutionTest, AnAskAnsweredInTheTerminal)
{
    const ResolutionCase &c = GetParam();
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked)});
    ASSERT_EQ(model.selected(), fixture.agent(0, "p1"));
    // The alert has already opened the card as automatic and not engaged. This overwrites only the
    // context, so all cases share the same selected pane and the same resolved ask.
    model.setPresentation(VadozPresentation::focused(c.context));

    fixture.round(0, {pane("p1", AgentStatus::working)});
    EXPECT_EQ(model.presentation(), c.after);
    EXPECT_EQ(model.selected().has_value(), c.keepsSelection);
    // The pane is still there and only its ask has ended, so the card for a vanished pane must not
    // appear.
    EXPECT_EQ(model.goneCard(), std::nullopt);
}

// An automatic card nobody touched closes fully. Once engaged it gives way to the overview, so the
// panel does not vanish under the person's hands. A card the person opened stays on its agent, and
// only there is the selection kept.
INSTANTIATE_TEST_SUITE_P(Cases, VadozViewModelResolutionTest,
                         ::testing::Values(ResolutionCase{"opened by the alert",
                                                          {VadozExpansionOrigin::automatic, false},
                                                          VadozPresentation::compact(),
                                                          false},
                                           ResolutionCase{"opened by the alert, then engaged",
                                                          {VadozExpansionOrigin::automatic, true},
                                                          VadozPresentation::overview(),
                                                          false},
                                           ResolutionCase{
                                               "opened by the user",
                                               {VadozExpansionOrigin::manual, true},
                                               VadozPresentation::focused({VadozExpansionOrigin::manual, true}),
                                               true}));

TEST(VadozViewModelRoundsTest, AnAskTiedToAPaneBeforeItReportsBlockedKeepsItsAutomaticCardUntilWithdrawn)
{
    // pi names its question on the pane before herdr hears the pane is blocked.
    ModelFixture fixture;
    // No screen text is set up in this test, so opening and keeping the card must rest on the
    // token alone and not on a prompt that was read.
    VadozViewModel &model = fixture.startWatching(1);
    PaneInfo asking = pane("p1", AgentStatus::working, "pi");
    asking.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
    const VadozPresentation opened = VadozPresentation::focused({VadozExpansionOrigin::automatic, false});

    fixture.round(0, {asking});
    EXPECT_EQ(model.presentation(), opened);
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));

    // Only the status changes on the same PaneInfo. The token stays, so this is the same ask and
    // the card remains as it was.
    asking.agentStatus = AgentStatus::blocked;
    fixture.round(0, {asking});
    EXPECT_EQ(model.presentation(), opened);

    fixture.round(0, {pane("p1", AgentStatus::working, "pi")});
    EXPECT_EQ(model.presentation(), VadozPresentation::compact());
    EXPECT_EQ(model.selected(), std::nullopt);
}

TEST(VadozViewModelRoundsTest, AReceiptKeepsAnAutomaticCardOpenAfterItsAskResolved)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked)});
    // The receipt has to be set after the alert, since an alert drops the receipts of its pane.
    // Without it this card, automatic and not engaged, would close in the next round; with it the
    // person can still read what was sent.
    model.setSentReceipt(fixture.agent(0, "p1"), SentReceipt{"Sent 1", "Waiting", "keys", std::nullopt});
    fixture.round(0, {pane("p1", AgentStatus::working)});
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
}

namespace {

// The card, its receipt and the engaged flag are the same for all cases. They differ in what
// becomes of the pane and in who opened the card.
struct AnsweredPaneCase {
    const char *title;
    // The answered pane in the next round; none when it left herdr.
    std::optional<PaneInfo> after;
    // The default lets cases leave the origin out, so only cards opened by the user name it.
    VadozExpansionOrigin origin = VadozExpansionOrigin::automatic;
};

void PrintTo(const AnsweredPaneCase &c, std::ostream *out) { *out << c.title; }

class VadozViewModelAnsweredPaneTest : public ::testing::TestWithParam<AnsweredPaneCase> {};

} // namespace

// A kept receipt must not hold a card with no row to show: that card would spin on "Loading agent…"
// until the receipt expires.
TEST_P(VadozViewModelAnsweredPaneTest, ACardWithoutARowClosesOrSaysThePaneIsGoneWithinOneRound)
{
    const AnsweredPaneCase &c = GetParam();
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // p2 works throughout, so the session still has an agent in the round where p1 is gone.
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    ASSERT_EQ(model.selected(), fixture.agent(0, "p1"));
    model.setPresentation(VadozPresentation::focused({c.origin, true}));
    model.setSentReceipt(fixture.agent(0, "p1"), SentReceipt{"Sent 1", "Waiting", "keys", std::nullopt});

    std::vector<PaneInfo> panes{pane("p2", AgentStatus::working)};
    if (c.after)
        panes.push_back(*c.after);
    fixture.round(0, panes);

    // A row exists only when the display snapshot can resolve the selected agent. A plain shell or
    // a vanished pane has none, even though the receipt is still held.
    const bool showsRow = model.displaySnapshot(fixture.clock->now()).selectedItem.has_value();
    // Any of three ends is accepted: the card is closed, it has a row, or it says the pane is
    // gone. Only a focused card with neither row nor gone card fails.
    EXPECT_TRUE(!model.presentation().isFocused() || showsRow || model.goneCard())
        << "the focused card is left on the loading state";
}

// A pane built with nullopt as its agent is a plain shell: it still exists in herdr but no longer
// gives a row. An empty after means the pane is missing from the round altogether.
INSTANTIATE_TEST_SUITE_P(
    Cases, VadozViewModelAnsweredPaneTest,
    ::testing::Values(
        AnsweredPaneCase{"the pane stays as an agent", pane("p1", AgentStatus::working)},
        AnsweredPaneCase{"the pane stays as a plain shell", pane("p1", AgentStatus::unknown, std::nullopt)},
        AnsweredPaneCase{"the pane stays as a plain shell, opened by the user",
                         pane("p1", AgentStatus::unknown, std::nullopt), VadozExpansionOrigin::manual},
        AnsweredPaneCase{"the pane left herdr", std::nullopt},
        AnsweredPaneCase{"the pane left herdr, opened by the user", std::nullopt, VadozExpansionOrigin::manual}));

TEST(VadozViewModelRoundsTest, TheFocusedAgentsVanishedPaneShowsTheGoneCardWithTheLastTitlesSeen)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    model.selectPane(fixture.agent(0, "p1"));
    // Selecting a pane finishes later than the call, so the test waits for the focus before it
    // runs the next round.
    ASSERT_TRUE(spinUntil([&] { return model.presentation().isFocused(); }));
    // This round sees p1 while its card is focused, which gives the model titles to remember. The
    // test with the bare pane ID goes without such a round.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    // The item is copied before p1 disappears, because afterwards no row is left to take the
    // expected title and subtitle from.
    const std::optional<InteractionAttentionDisplayModel> item =
        model.displaySnapshot(fixture.clock->now()).selectedItem;
    ASSERT_TRUE(item.has_value());

    fixture.round(0, {pane("p2", AgentStatus::working)});
    EXPECT_EQ(model.goneCard(), (GoneCard{item->title(), model.cardSubtitle(*item)}));
    // The card stays focused and manual. A pane that vanishes without having been answered is
    // explained in place instead of closing what the person was reading.
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    // The card reads the published state: the gone card stands where the agent's card was.
    EXPECT_TRUE(spinUntil([&] { return model.state()->card.goneCard == model.goneCard(); }))
        << "the open card is left loading an agent that is gone";

    // The overview clears it.
    model.showOverview();
    EXPECT_EQ(model.goneCard(), std::nullopt);
}

TEST(VadozViewModelRoundsTest, AVanishedPaneNeverSeenInARoundShowsItsPaneIDOnTheGoneCard)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)});
    // Selects through the runtime and waits for it, then sets the presentation by hand. No round
    // runs between the selection and the pane's loss.
    test::awaitTask(fixture.runtime(0).select("p1"));
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::manual, true}));
    fixture.round(0, {pane("p2", AgentStatus::working)});
    // With no titles remembered, both title and subtitle fall back to the pane ID, so the card is
    // never blank.
    EXPECT_EQ(model.goneCard(), (GoneCard{"p1", "p1"}));
}

namespace {

// The answered pane after the answer: it leaves herdr, or its agent leaves it first (the setup's
// scratch pane releases its test agent, then the wizard closes the tab).
enum class Leaving { leavesHerdr, releasedThenLeavesHerdr };

// An answered pane called test goes away. The case sets who opened its card, which other panes
// still block, how the pane leaves, and what has to be shown in the end.
struct AnsweredAndGoneCase {
    const char *title;
    VadozExpansionOrigin origin;
    // Blocked panes that still need the person besides the answered one.
    std::vector<std::string> waiting;
    Leaving leaving;
    // What the vadoz shows then: none for collapsed, the overview's board, or that agent's card.
    enum class Shows { collapsed, board, card } shows;
};

void PrintTo(const AnsweredAndGoneCase &c, std::ostream *out) { *out << c.title; }

class AnsweredAndGoneTest : public ::testing::TestWithParam<AnsweredAndGoneCase> {};

} // namespace

// An answered card whose pane goes away waits on nothing: the vadoz closes when it opened by
// itself, or shows what still needs the person.
TEST_P(AnsweredAndGoneTest, TheVadozLeavesTheCardWithinTheRoundThatSeesItsPaneGo)
{
    const AnsweredAndGoneCase &c = GetParam();
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    std::vector<PaneInfo> others;
    for (const std::string &paneID : c.waiting)
        others.push_back(pane(paneID, AgentStatus::blocked));
    // A working pane stays through all rounds, so the session is never empty, not even in the
    // cases where nothing else waits.
    others.push_back(pane("w", AgentStatus::working));
    std::vector<PaneInfo> all = others;
    all.push_back(pane("test", AgentStatus::blocked, "pi"));
    fixture.alertRound(0, all);
    // The alerts may have opened a card for another blocked pane, which comes earlier in the list
    // than test. Going to the overview first gives every case the same start before test is
    // selected by hand.
    model.showOverview();
    test::awaitTask(fixture.runtime(0).select("test"));
    model.setPresentation(VadozPresentation::focused({c.origin, true}));
    // Set after the alert round, which would have dropped it. The receipt is what marks the pane
    // as answered, so its loss is treated as the end of the matter.
    model.setSentReceipt(fixture.agent(0, "test"), SentReceipt{"Sent 1", "It works", "keys", std::nullopt});

    // In between, the pane exists without an agent. The card may already be left in this round or
    // in the next, and both paths must end in the same view.
    if (c.leaving == Leaving::releasedThenLeavesHerdr) {
        std::vector<PaneInfo> released = others;
        released.push_back(pane("test", AgentStatus::unknown, std::nullopt));
        fixture.round(0, released);
    }
    fixture.round(0, others);

    const auto shown = [&] {
        // Holding the shared pointer keeps this one published state alive while the reference into
        // it is used, even if the model publishes a newer one meanwhile.
        const std::shared_ptr<const VadozDisplayState> state = model.state();
        const VadozPresentation &presentation = state->panel.presentation;
        switch (c.shows) {
        case AnsweredAndGoneCase::Shows::collapsed: return presentation.isCompact();
        case AnsweredAndGoneCase::Shows::board: return presentation.isOverview();
        case AnsweredAndGoneCase::Shows::card:
            // front() is valid because each case that expects a card has a waiting pane. The row
            // is required too, so a card that is selected but still loading does not pass.
            return presentation.isFocused() && state->card.selected == fixture.agent(0, c.waiting.front()) &&
                   state->snapshot.selectedItem.has_value();
        }
        return false;
    };
    const VadozPresentation &presentation = model.presentation();
    // The published state can lag behind the model, so it is polled for up to two seconds. The
    // text after it is built only on failure and describes where the panel was left.
    EXPECT_TRUE(spinUntil(shown, 2s)) << "the vadoz is "
                                      << (presentation.isCompact()    ? "collapsed"
                                          : presentation.isOverview() ? "on the overview"
                                                                      : "focused")
                                      << (model.state()->card.selected ? ", on an agent's card" : ", on no agent");
    // An answered pane needs no notice that it is gone. That card is for panes lost while nothing
    // had been sent.
    EXPECT_EQ(model.goneCard(), std::nullopt);
    // The receipt goes with its pane. If it stayed, it would go on holding state for an agent that
    // no longer exists.
    EXPECT_EQ(model.sentReceipts().count(fixture.agent(0, "test")), 0u);
}

// A card that opened by itself collapses even while p1 still blocks, since that alert was already
// given. A card the person opened moves on to what is left: with one waiting agent straight to its
// card, with two to the board to choose from, and with none to the board as well.
INSTANTIATE_TEST_SUITE_P(Cases, AnsweredAndGoneTest,
                         ::testing::Values(AnsweredAndGoneCase{"opened by itself, another agent still asking",
                                                               VadozExpansionOrigin::automatic,
                                                               {"p1"},
                                                               Leaving::releasedThenLeavesHerdr,
                                                               AnsweredAndGoneCase::Shows::collapsed},
                                           AnsweredAndGoneCase{"opened by itself, its pane leaves at once",
                                                               VadozExpansionOrigin::automatic,
                                                               {},
                                                               Leaving::leavesHerdr,
                                                               AnsweredAndGoneCase::Shows::collapsed},
                                           AnsweredAndGoneCase{"opened by the person, one agent still asking",
                                                               VadozExpansionOrigin::manual,
                                                               {"p1"},
                                                               Leaving::releasedThenLeavesHerdr,
                                                               AnsweredAndGoneCase::Shows::card},
                                           AnsweredAndGoneCase{
                                               "opened by the person, its pane leaves at once, one agent still asking",
                                               VadozExpansionOrigin::manual,
                                               {"p1"},
                                               Leaving::leavesHerdr,
                                               AnsweredAndGoneCase::Shows::card},
                                           AnsweredAndGoneCase{"opened by the person, two agents still asking",
                                                               VadozExpansionOrigin::manual,
                                                               {"p1", "p2"},
                                                               Leaving::releasedThenLeavesHerdr,
                                                               AnsweredAndGoneCase::Shows::board},
                                           AnsweredAndGoneCase{"opened by the person, nothing else asking",
                                                               VadozExpansionOrigin::manual,
                                                               {},
                                                               Leaving::leavesHerdr,
                                                               AnsweredAndGoneCase::Shows::board}));
