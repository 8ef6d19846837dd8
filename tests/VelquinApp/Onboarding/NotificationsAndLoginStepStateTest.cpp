// The notifications and launch-at-login steps' builders: header, badge and controls for every
// authorisation (the missing notification service among them) and every autostart status.

#include "StepStateTestValues.h"

#include "Platform/Desktop/NotificationSettingsOpening.h"
#include "VelquinApp/Onboarding/LoginStepState.h"
#include "VelquinApp/Onboarding/NotificationsStepState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquin {
namespace {

using testing::ElementsAre;
using Authorization = AgentNotificationAuthorization;
using Form = NotificationsStepState::Form;

// Compares what notificationsStepState and loginStepState return with written-out expectations; no
// model, event loop or service takes part. The notification cases run as a parameterised suite for
// form, badge and controls, while the longer lede texts and the login step have plain tests of
// their own. In both halves this helper flattens a list of StepControl values into readable lines,
// so one vector comparison checks text, style, switch state and order together. An expected list
// therefore has to name the controls in the order in which the builder returns them.
std::vector<std::string> controls(const std::vector<StepControl> &list)
{
    std::vector<std::string> lines;
    for (const StepControl &control : list) {
        // There is no default branch: a kind added to StepControl without a case here would add no
        // line, and the list would come out shorter than the controls it describes.
        switch (control.kind) {
        case StepControl::Kind::button:
            // The text comes from OnboardingActions::label, so the expected strings pin the label
            // of the action and not only which action it is. Converting it to std::string first
            // gives the + a string to join the suffix to. A button that is neither primary nor
            // ghost reads "(normal)", so a further button kind would also show up as normal here.
            lines.push_back(std::string(OnboardingActions::label(control.action)) +
                            (control.buttonKind == OBButtonKind::primary ? " (primary)"
                             : control.buttonKind == OBButtonKind::ghost ? " (ghost)"
                                                                         : " (normal)"));
            break;
        case StepControl::Kind::hint: lines.push_back("hint: " + control.text); break;
        case StepControl::Kind::code: lines.push_back("code: " + control.text); break;
        // The state goes into the line, so a launch switch with the right text in the wrong
        // position still fails: "Launch at login" with on == false becomes "Launch at login
        // [off]".
        case StepControl::Kind::launchSwitch: lines.push_back(control.text + (control.on ? " [on]" : " [off]")); break;
        }
    }
    return lines;
}

// Shared by the undecided and the asking cases: the title must not change while a request is
// running.
const std::string offerTitle = "Get a banner when the vadoz is out of sight?";
const std::string offerLede =
    "Useful when you work in a full-screen app or on another display. The vadoz alert itself needs no permission.";

// One input and what the builder must make of it. The name becomes the suffix of the test's name,
// so it has to be unique within the suite and hold only characters that googletest accepts there.
// OnboardingChecksTest.cpp has a different struct with this same name; the unnamed namespaces keep
// the two apart, so neither can move to a shared header unchanged.
struct NotificationCase {
    const char *name;
    NotificationsStepInput in;
    Form form;
    std::string title;
    StepBadgeContent badge;
    std::vector<std::string> actions;
};

class NotificationsStepTest : public testing::TestWithParam<NotificationCase> {};

// The expectations are EXPECT and not ASSERT, so one run reports each field that differs. Eyebrow,
// tag, permission name and the "without" sentence are literals here because they must stay the
// same in every case, even once banners are on.
TEST_P(NotificationsStepTest, BadgeAndControlsFollowTheAnswer)
{
    const NotificationCase &c = GetParam();
    const NotificationsStepState state = notificationsStepState(c.in);
    EXPECT_EQ(state.form, c.form);
    EXPECT_EQ(state.header.eyebrow, "Step 3 of 5");
    EXPECT_EQ(state.header.tag, "Optional");
    EXPECT_FALSE(state.header.required);
    EXPECT_EQ(state.header.title, c.title);
    EXPECT_EQ(state.permission.badge, c.badge);
    // Compared after flattening, so a mismatch prints the control lines as readable text.
    EXPECT_EQ(controls(state.permission.actions), c.actions);
    EXPECT_EQ(state.permission.name, "Notifications");
    EXPECT_EQ(state.permission.without, "Works without it: the vadoz turns coral and chimes.");
}

// The ghost button stands before the primary one, and the comparison is ordered, so swapping them
// in the builder fails both undecided cases.
const std::vector<std::string> undecided{"Not now (ghost)", "Allow notifications\u2026 (primary)"};
const std::vector<std::string> asking{"hint: Asking the notification service\u2026"};
const std::vector<std::string> settings{"Open Notification Settings (normal)"};
// Built from the constant itself, so rewording the sentence needs no change here; what the cases
// check is that it appears as a hint in place of the settings button.
const std::string elsewhere = "hint: " + std::string(NotificationSettingsOpening::elsewhereSentence);

// The inner braces hold the asking flag, the missing-service flag, the authorisation and, in two
// cases, whether a settings program exists; left out, it counts as present. The cases also fix
// which input wins. Asking beats the rest: {true, true, notDetermined} gives Form::asking and not
// noService. A missing service comes next: {false, true, unknown} gives noService, while {false,
// false, unknown} gives undecided.
INSTANTIATE_TEST_SUITE_P(Answers, NotificationsStepTest,
                         testing::Values(NotificationCase{"unknown",
                                                          {false, false, Authorization::unknown},
                                                          Form::undecided,
                                                          offerTitle,
                                                          {"Optional", OBBadgeKind::optional},
                                                          undecided},
                                         NotificationCase{"notDetermined",
                                                          {false, false, Authorization::notDetermined},
                                                          Form::undecided,
                                                          offerTitle,
                                                          {"Optional", OBBadgeKind::optional},
                                                          undecided},
                                         NotificationCase{"askingWhileAllowed",
                                                          {true, false, Authorization::authorized},
                                                          Form::asking,
                                                          offerTitle,
                                                          {"Optional", OBBadgeKind::optional},
                                                          asking},
                                         NotificationCase{"askingWithoutService",
                                                          {true, true, Authorization::notDetermined},
                                                          Form::asking,
                                                          offerTitle,
                                                          {"Optional", OBBadgeKind::optional},
                                                          asking},
                                         // A freedesktop service asks no permission: it answers and
                                         // banners are on; nothing was granted.
                                         NotificationCase{"allowed",
                                                          {false, false, Authorization::authorized},
                                                          Form::allowed,
                                                          "Banners are on.",
                                                          {"On", OBBadgeKind::on},
                                                          settings},
                                         // A desktop without a settings program: no button, a
                                         // sentence saying where the setting lives.
                                         NotificationCase{"allowedWithoutSettingsProgram",
                                                          {false, false, Authorization::authorized, false},
                                                          Form::allowed,
                                                          "Banners are on.",
                                                          {"On", OBBadgeKind::on},
                                                          {elsewhere}},
                                         NotificationCase{"deniedWithoutSettingsProgram",
                                                          {false, false, Authorization::denied, false},
                                                          Form::denied,
                                                          "Notifications are off. That is fine.",
                                                          {"Off", OBBadgeKind::off},
                                                          {elsewhere}},
                                         NotificationCase{"denied",
                                                          {false, false, Authorization::denied},
                                                          Form::denied,
                                                          "Notifications are off. That is fine.",
                                                          {"Off", OBBadgeKind::off},
                                                          settings},
                                         NotificationCase{"noService",
                                                          {false, true, Authorization::notDetermined},
                                                          Form::noService,
                                                          "No notification service answered.",
                                                          {"Unavailable", OBBadgeKind::off},
                                                          {"hint: No notification service", "Not now (ghost)"}},
                                         NotificationCase{"noServiceNeverAsked",
                                                          {false, true, Authorization::unknown},
                                                          Form::noService,
                                                          "No notification service answered.",
                                                          {"Unavailable", OBBadgeKind::off},
                                                          {"hint: No notification service", "Not now (ghost)"}}),
                         [](const testing::TestParamInfo<NotificationCase> &info) {
                             return std::string(info.param.name);
                         });

// The lede is left out of the parameterised cases and checked here, one call for each text plus
// one where two inputs compete.
TEST(NotificationsStepStateTest, TheLedeChangesOnlyWhenBannersAreOnOffOrCannotBeShown)
{
    EXPECT_EQ(notificationsStepState({false, false, Authorization::notDetermined}).header.lede, offerLede);
    EXPECT_EQ(notificationsStepState({false, false, Authorization::authorized}).header.lede,
              "Your desktop's notification service answered; it asks no permission. Velquin shows a banner while "
              "notifications are on in its settings.");
    // The earlier answer was a denial, but a request is running, so the offer text must still
    // show. The next check has the same authorisation with the asking flag off and gets the text
    // for banners that are off.
    EXPECT_EQ(notificationsStepState({true, false, Authorization::denied}).header.lede, offerLede);
    EXPECT_EQ(notificationsStepState({false, false, Authorization::denied}).header.lede,
              "Alerts still show in the vadoz, with Velquin's own chime. You can turn banners on later in your "
              "desktop's notification settings.");
    EXPECT_EQ(notificationsStepState({false, true, Authorization::unknown}).header.lede,
              "Banners need your desktop's notification service on the session bus. Alerts still show in the vadoz, "
              "with Velquin's own chime.");
}

// Carries no name because these cases run in a loop inside a single test and not as a
// parameterised suite.
struct LoginCase {
    LoginItemStatus login;
    std::string title;
    StepBadgeContent badge;
    std::vector<std::string> actions;
};

TEST(LoginStepStateTest, BadgeTitleAndControlFollowTheAutostartStatus)
{
    const std::string offer = "Start Velquin when you log in?";
    // An autostart entry that cannot be written shares the title and the "Off" badge with the
    // plain off status; only its control differs, a hint where the switch would be. A switch there
    // would offer a change that cannot be made. Waiting for approval is the one status with its
    // own title, an amber badge and a button.
    const std::vector<LoginCase> cases{
        {LoginItemStatus::off, offer, {"Off", OBBadgeKind::off}, {"Launch at login [off]"}},
        {LoginItemStatus::on, offer, {"On", OBBadgeKind::on}, {"Launch at login [on]"}},
        {LoginItemStatus::unavailable,
         offer,
         {"Off", OBBadgeKind::off},
         {"hint: No autostart folder can be written here"}},
        {LoginItemStatus::requiresApproval,
         "Your desktop holds the autostart entry for approval.",
         {"Needs approval", OBBadgeKind::amber},
         {"Open Login Items Settings (primary)"}},
    };
    // EXPECT lets the loop go on after a mismatch, so a single run covers all four statuses.
    for (const LoginCase &c : cases) {
        const LoginStepState state = loginStepState(c.login);
        EXPECT_EQ(state.header.eyebrow, "Step 4 of 5");
        EXPECT_EQ(state.header.tag, "Optional");
        EXPECT_EQ(state.header.title, c.title);
        EXPECT_EQ(state.permission.badge, c.badge) << c.title;
        EXPECT_EQ(controls(state.permission.actions), c.actions);
        EXPECT_EQ(state.permission.name, "Autostart entry");
        EXPECT_EQ(state.permission.without, "Works without it: open the app yourself.");
    }
    EXPECT_EQ(loginStepState(LoginItemStatus::off).header.lede,
              "Off by default. Turn it on if you want the vadoz ready without opening the app.");
    // controls() prints a switch by its text and state and drops its action, so the action needs
    // this separate check. at(0) throws on an empty list, which fails the test instead of reading
    // past the end.
    EXPECT_EQ(loginStepState(LoginItemStatus::on).permission.actions.at(0).action, OnboardingAction::launchAtLogin);
}

} // namespace
} // namespace velquin
