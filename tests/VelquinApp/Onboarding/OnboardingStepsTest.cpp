// The wizard's step machine and the actions of its buttons.

#include "OnboardingFixture.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/Onboarding/OnboardingAction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::OnboardingFixture;
using test::report;
using Outcome = HerdrSetupReport::Outcome;

// Presses the wizard's buttons through OnboardingModel::perform and checks the step, the rail
// marks, the settings and the callbacks that result. Step changes take effect within the call,
// while a herdr probe needs its report scripted before the press and settle() after it. Step,
// outcomes and phases belong to one run of the wizard, whereas the settings outlast it, and
// several tests turn on that difference. Behaviour that depends on a combination of inputs is laid
// out in tables of cases.
class OnboardingStepsTest : public OnboardingFixture {};

// outcomes holds the marks to record first, current is the step the wizard then stands on, and
// asked is the step whose mark is compared.
struct MarkCase {
    const char *name;
    SetupStep current;
    std::map<SetupStep, StepMark> outcomes;
    SetupStep asked;
    StepMark expected;
};

void PrintTo(const MarkCase &value, std::ostream *out) { *out << value.name; }

class StepMarkTest : public OnboardingFixture, public testing::WithParamInterface<MarkCase> {};

TEST_P(StepMarkTest, TheRailMarkFollowsTheCurrentStepAndTheRecordedOutcome)
{
    const MarkCase &mark = GetParam();
    OnboardingModel &onboarding = makeModel();
    for (const auto &[step, recorded] : mark.outcomes) {
        // Recorded marks arrive through the actions that write them.
        onboarding.goTo(step);
        // Only skip and warn can be produced here, so a case with another recorded mark would need
        // its own action in this chain. The warning comes from trying again at the test step with
        // no local session listed.
        if (recorded == StepMark::skip)
            onboarding.perform(OnboardingAction::skip);
        else if (recorded == StepMark::warn)
            onboarding.perform(OnboardingAction::tryAgain);
    }
    // Jumping straight to the step leaves those in between untouched, which is how herdr can read
    // done with login current though nothing was ever performed on it.
    onboarding.goTo(mark.current);
    EXPECT_EQ(onboarding.mark(mark.asked), mark.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, StepMarkTest,
    testing::Values(
        MarkCase{"FreshCurrent", SetupStep::welcome, {}, SetupStep::welcome, StepMark::current},
        MarkCase{"FreshLater", SetupStep::welcome, {}, SetupStep::test, StepMark::todo},
        MarkCase{"EarlierWithoutRecordIsDone", SetupStep::login, {}, SetupStep::herdr, StepMark::done},
        MarkCase{"SkippedStaysSkipped",
                 SetupStep::test,
                 {{SetupStep::hookups, StepMark::skip}},
                 SetupStep::hookups,
                 StepMark::skip},
        MarkCase{
            "CurrentWithWarn", SetupStep::test, {{SetupStep::test, StepMark::warn}}, SetupStep::test, StepMark::warn}),
    [](const testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingStepsTest, AFreshModelShowsWelcomeCurrentAndEveryOtherStepToDo)
{
    OnboardingModel &onboarding = makeModel();
    for (const SetupStep step : allSetupSteps)
        EXPECT_EQ(onboarding.mark(step), step == SetupStep::welcome ? StepMark::current : StepMark::todo);
}

TEST_F(OnboardingStepsTest, AdvancingPastAWarnRecordsDoneButKeepsASkip)
{
    scriptProbe(report(Outcome::notRunning));
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    settle();
    // Makes sure there is a warning to replace. A step passed without any mark would read done as
    // well, and the check after continuing would prove nothing.
    ASSERT_EQ(onboarding.mark(SetupStep::herdr), StepMark::warn);

    onboarding.perform(OnboardingAction::continueSetup);
    EXPECT_EQ(onboarding.step(), SetupStep::hookups);
    EXPECT_EQ(onboarding.mark(SetupStep::herdr), StepMark::done);

    onboarding.perform(OnboardingAction::skip);
    EXPECT_EQ(onboarding.step(), SetupStep::notifications);
    EXPECT_EQ(onboarding.mark(SetupStep::hookups), StepMark::skip);
}

TEST_F(OnboardingStepsTest, ContinuingFromTheTestStepFinishesSetupOnceEvenAfterAWarning)
{
    OnboardingModel &onboarding = makeModel();
    int finished = 0;
    onboarding.onFinishSetup = [&finished] { ++finished; };
    onboarding.goTo(SetupStep::test);
    onboarding.perform(OnboardingAction::sendTestAlert); // no local session: a warning
    ASSERT_EQ(onboarding.mark(SetupStep::test), StepMark::warn);

    // The test step has no successor, so continuing from it ends the setup. The warning does not
    // hold it back, and the callback fires exactly once.
    onboarding.perform(OnboardingAction::continueSetup);
    EXPECT_TRUE(settings->setupCompleted());
    EXPECT_EQ(finished, 1);
}

// reported is what the probe lists, and the two ignored lists are the stored names before and
// after continuing. showsPicker is read once the probe has reported.
struct SessionChoiceCase {
    const char *name;
    Outcome outcome;
    std::vector<std::string> reported;
    std::vector<std::string> ignoredBefore;
    std::set<std::string> watched; // as the user leaves the switches
    std::vector<std::string> ignoredAfter;
    bool showsPicker;
};

void PrintTo(const SessionChoiceCase &value, std::ostream *out) { *out << value.name; }

class SessionChoiceTest : public OnboardingFixture, public testing::WithParamInterface<SessionChoiceCase> {};

TEST_P(SessionChoiceTest, ContinuingFromTheHerdrStepStoresTheSessionsNotWatched)
{
    const SessionChoiceCase &choice = GetParam();
    // Stored before the probe runs, because the picker depends on both: a single reported session
    // shows none, unless that session is the one being ignored.
    settings->setIgnoredSessionNames(choice.ignoredBefore);
    scriptProbe(report(choice.outcome, choice.reported));
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    settle();
    EXPECT_EQ(onboarding.showsSessionPicker(), choice.showsPicker);

    // This is called even where no picker is shown, and there it must have no effect. With "a"
    // reported, "x" ignored and nothing watched, the stored list stays at "x" and "a" is not
    // added.
    onboarding.setWatchedSessions(choice.watched);
    onboarding.perform(OnboardingAction::continueSetup);
    EXPECT_EQ(settings->ignoredSessionNames(), choice.ignoredAfter);
}

// The new list holds the old names that were not reported, then the reported ones left unwatched,
// in report order. With "a" and "b" reported, "gone" and "a" ignored before and "b" watched,
// "gone" is kept first and "a" follows. The vectors are compared whole, so the order counts.
INSTANTIATE_TEST_SUITE_P(
    Choices, SessionChoiceTest,
    testing::Values(
        SessionChoiceCase{
            "UnwatchedInReportOrder", Outcome::chooseSessions, {"a", "b", "c"}, {}, {"b"}, {"a", "c"}, true},
        SessionChoiceCase{"ReadyLeavesTheSettingAlone", Outcome::ready, {"a"}, {"x"}, {}, {"x"}, false},
        // Re-running setup keeps what was ignored about sessions that are not running now.
        SessionChoiceCase{"OldNamesNotRunningStayFirst",
                          Outcome::chooseSessions,
                          {"a", "b"},
                          {"gone", "a"},
                          {"b"},
                          {"gone", "a"},
                          true},
        // One ignored session must stay choosable, so the picker shows and its switch counts.
        SessionChoiceCase{"OneIgnoredSessionShowsThePicker", Outcome::ready, {"solo"}, {"solo"}, {"solo"}, {}, true}),
    [](const testing::TestParamInfo<SessionChoiceCase> &info) { return std::string(info.param.name); });

TEST(OnboardingActionTest, EveryLabelNamesItsOwnActionAndNearMissesNameNone)
{
    // The cast relies on the actions being numbered from 0 in the order of the label table. Two
    // actions with the same label would fail here, as the lookup can return only one of them.
    for (std::size_t index = 0; index < OnboardingActions::labels.size(); ++index) {
        const auto action = static_cast<OnboardingAction>(index);
        EXPECT_EQ(OnboardingActions::fromLabel(OnboardingActions::label(action)), action)
            << OnboardingActions::label(action);
    }
    // The lookup wants the exact text, so another ending or a lower-case spelling gives nullopt
    // and not the nearest action.
    EXPECT_EQ(OnboardingActions::fromLabel("Allow notifications..."), std::nullopt);
    EXPECT_EQ(OnboardingActions::fromLabel("set up"), std::nullopt);
    EXPECT_EQ(OnboardingActions::label(OnboardingAction::useShiftShortcut), "Use \u2303\u2325\u21e7\u21a9");
}

TEST_F(OnboardingStepsTest, LaterAndDoneBothDismissTheUpgradeNoticeButConfirmingKeepsItOpen)
{
    for (const OnboardingAction action : {OnboardingAction::later, OnboardingAction::done}) {
        // The settings outlive the first pass. Without this reset the flag set by later would
        // still be there, and done would pass even if it never set it.
        settings->setAccessibilityUpgradeNoticeShown(false);
        OnboardingModel &onboarding = makeModel();
        int closed = 0;
        onboarding.onCloseUpgrade = [&closed] { ++closed; };
        onboarding.perform(action);
        EXPECT_TRUE(settings->accessibilityUpgradeNoticeShown());
        EXPECT_EQ(closed, 1);
    }
    OnboardingModel &onboarding = makeModel();
    int closed = 0;
    onboarding.onCloseUpgrade = [&closed] { ++closed; };
    onboarding.perform(OnboardingAction::confirmRemoval);
    EXPECT_TRUE(onboarding.upgradeRemoved());
    EXPECT_EQ(closed, 0);
}

TEST_F(OnboardingStepsTest, KeepMineAndNotNowRecordTheirMarksAndMoveOn)
{
    OnboardingModel &onboarding = makeModel();
    // The wizard still stands at welcome here. keepMine nevertheless marks hookups and moves to
    // the step after it, so its target does not depend on the current step.
    onboarding.perform(OnboardingAction::keepMine);
    EXPECT_EQ(onboarding.step(), SetupStep::notifications);
    onboarding.perform(OnboardingAction::notNow);
    EXPECT_EQ(onboarding.step(), SetupStep::login);
    EXPECT_EQ(onboarding.mark(SetupStep::hookups), StepMark::done);
    EXPECT_EQ(onboarding.mark(SetupStep::notifications), StepMark::skip);
}

// written is the value the press must send to the login item, and after is the status the model
// shows once that is done.
struct LaunchToggleCase {
    const char *name;
    LoginItemStatus before;
    bool written;
    LoginItemStatus after;
};

void PrintTo(const LaunchToggleCase &value, std::ostream *out) { *out << value.name; }

class LaunchToggleTest : public OnboardingFixture, public testing::WithParamInterface<LaunchToggleCase> {};

TEST_P(LaunchToggleTest, TheLaunchSwitchFollowsTheLoginItemNotTheStoredSetting)
{
    const LaunchToggleCase &toggle = GetParam();
    // The stored setting says the opposite of the login item on purpose.
    settings->setLaunchAtLogin(toggle.before != LoginItemStatus::on);
    loginItem->current = toggle.before;
    OnboardingModel &onboarding = makeModel();
    // Gives the model the login item's real state before the press, since the press writes the
    // opposite of that state.
    onboarding.refreshLocalFacts();
    onboarding.perform(OnboardingAction::launchAtLogin);
    // Comparing the whole list also shows that one press writes exactly once.
    EXPECT_EQ(loginItem->writes, std::vector<bool>{toggle.written});
    EXPECT_EQ(onboarding.login(), toggle.after);
}

// Only a login item that is on gets turned off; unavailable is handled like off and leads to a
// write of true.
INSTANTIATE_TEST_SUITE_P(
    Toggles, LaunchToggleTest,
    testing::Values(LaunchToggleCase{"OnTurnsOff", LoginItemStatus::on, false, LoginItemStatus::off},
                    LaunchToggleCase{"OffTurnsOn", LoginItemStatus::off, true, LoginItemStatus::on},
                    LaunchToggleCase{"UnavailableTriesToEnable", LoginItemStatus::unavailable, true,
                                     LoginItemStatus::on}),
    [](const testing::TestParamInfo<LaunchToggleCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingStepsTest, RunningSetupAgainResetsTheWizardButNotTheSettings)
{
    scriptProbe(report(Outcome::ready, {"default"}));
    OnboardingModel &onboarding = makeModel();
    int reopened = 0;
    onboarding.onRunSetupAgain = [&reopened] { ++reopened; };
    onboarding.perform(OnboardingAction::setUp);
    settle();
    onboarding.perform(OnboardingAction::finish);
    ASSERT_TRUE(settings->setupCompleted());

    onboarding.perform(OnboardingAction::runSetupAgain);
    EXPECT_EQ(onboarding.step(), SetupStep::welcome);
    EXPECT_TRUE(onboarding.outcomes().empty());
    EXPECT_EQ(onboarding.herdr(), HerdrCheckPhase::idle());
    EXPECT_EQ(onboarding.selfTest(), SelfTestPhase::idle());
    // The watched sessions survive although the herdr phase is back to idle, so they are not read
    // from a report at this point.
    EXPECT_EQ(onboarding.watchedSessions(), std::set<std::string>{"default"});
    EXPECT_TRUE(settings->setupCompleted());
    EXPECT_EQ(reopened, 1);
}

TEST_F(OnboardingStepsTest, ViewSourceOpensTheShippedFileInTheViewerAndTheManualCommandQuotesItsPath)
{
    auto clipboard = std::make_shared<std::vector<std::string>>();
    struct Clipboard final : ClipboardWriting {
        explicit Clipboard(std::shared_ptr<std::vector<std::string>> texts) : texts(std::move(texts)) {}
        void setText(const std::string &text) override { texts->push_back(text); }
        std::shared_ptr<std::vector<std::string>> texts;
    };
    services.clipboard = std::make_shared<Clipboard>(clipboard);
    OnboardingModel &onboarding = makeModel();

    onboarding.perform(OnboardingAction::viewSource);
    ASSERT_TRUE(onboarding.viewerDocument());
    EXPECT_EQ(onboarding.viewerDocument()->text, installer->bytes);

    // The path contains a space and has to be quoted to stay one argument. The target must stay
    // unquoted, because a shell does not expand a tilde inside quotes.
    onboarding.perform(OnboardingAction::copyManualCommand);
    EXPECT_EQ(*clipboard, std::vector<std::string>{"cp '/opt/Velquin Dev/velquin-signal.ts' ~/.pi/agent/extensions/"})
        << "the path is one shell word, on one line";
}

TEST_F(OnboardingStepsTest, WithoutAnInstallerTheExtensionShowsAsPiMissingAndItsActionsDoNothing)
{
    // The installer may be null. The status then falls back to piMissing, and viewing the source
    // has to return without opening a document.
    services.installer = nullptr;
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    EXPECT_EQ(onboarding.extensionStatus(), PiExtensionInstalling::Status::piMissing());
    onboarding.perform(OnboardingAction::viewSource);
    EXPECT_EQ(onboarding.viewerDocument(), std::nullopt);
}

TEST_F(OnboardingStepsTest, ChangeSessionsFromThePermissionsPageReopensTheWizardAtTheHerdrStep)
{
    // The reports are used up in the order they are scripted: the first answers setUp, the second
    // the new probe that changeSessions starts.
    scriptProbe(report(Outcome::ready, {"default"}));
    scriptProbe(report(Outcome::chooseSessions, {"a", "default"}));
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    settle();
    onboarding.perform(OnboardingAction::finish);
    int shown = 0;
    onboarding.onChangeSessions = [&shown] { ++shown; };

    onboarding.perform(OnboardingAction::changeSessions);
    // That probe has to finish before the checks, as the last of them reads the outcome through
    // the report it delivers.
    settle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(onboarding.step(), SetupStep::herdr);
    EXPECT_EQ(probeCalls, 2);
    EXPECT_EQ(onboarding.herdr().report->outcome, Outcome::chooseSessions);
}

} // namespace
} // namespace velquin
