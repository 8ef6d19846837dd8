// What the settings form shows for a given state of the preferences and the notification
// controller: which sections stand in which order and which dependent rows exist.
#include "VelquinApp/SettingsWindow/SettingsForm.h"
#include "Platform/Desktop/NotificationSettingsOpening.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

using Auth = AgentNotificationAuthorization;
using namespace SettingsForm;

TEST(SettingsFormSections, TheScreenSaverSlotStandsBetweenExtrasAndJumpOnlyWhileTheExtraIsOn)
{
    // A default Facts has the extra switched off, so it yields the shorter list. Whole lists are
    // compared, so a missing, doubled or misplaced section fails as well as an unexpected one.
    Facts facts;
    const std::vector<std::string> without{sessionsSlot,  herdrDiagnosticsSlot, behaviorSection, displayKeyboardSection,
                                           extrasSection, jumpSection,          startupSection,  updatesSection};
    EXPECT_EQ(state(facts).sections, without);
    facts.screenSaverExtraEnabled = true;
    std::vector<std::string> with = without;
    // Five entries, from sessionsSlot to extrasSection, come before index 5, so the slot lands
    // behind extrasSection and pushes jumpSection from index 5 to 6.
    with.insert(with.begin() + 5, screenSaverSlot);
    EXPECT_EQ(state(facts).sections, with);
}

// One row of the table below. After the name come five inputs, enabled to timeSensitive, then
// three expected answers. Rows are filled by position and nearly all fields are bool, so a field
// that is moved or inserted here shifts the values of the rows without a compile error.
struct NotificationCase {
    const char *name;
    bool enabled;
    bool respectDND;
    bool controller;
    Auth authorization;
    bool timeSensitive;
    bool permissionGroup;
    bool openSettingsButton;
    bool dndNote;
};

class SettingsFormNotifications : public testing::TestWithParam<NotificationCase> {};

TEST_P(SettingsFormNotifications, DependentRowsFollowTheSwitchAndTheController)
{
    const NotificationCase &c = GetParam();
    Facts facts;
    facts.notificationsEnabled = c.enabled;
    facts.respectDND = c.respectDND;
    facts.hasNotificationController = c.controller;
    facts.authorization = c.authorization;
    facts.supportsTimeSensitive = c.timeSensitive;
    // Held at true for the whole table, so whether the button appears depends here on the switch,
    // the controller and the authorization. The false case has its own test further down.
    facts.canOpenNotificationSettings = true;
    facts.notificationSummary = "Allowed by the system";
    const State shown = state(facts);
    EXPECT_EQ(shown.showsPermissionGroup, c.permissionGroup);
    EXPECT_EQ(shown.showsOpenNotificationSettings, c.openSettingsButton);
    EXPECT_EQ(shown.showsDNDNote, c.dndNote);
    // The summary passes through unchanged in every row, even where the permission group is hidden
    // or no controller exists.
    EXPECT_EQ(shown.permissionSummary, "Allowed by the system");
}

// Several rows change one input against a case that would show something. The first has denied and
// respectDND false, which would call for the button and the note, yet the switch being off hides
// both. The two DNDIgnored rows differ only in timeSensitive, which decides the note. The names
// become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFormNotifications,
    testing::Values(
        NotificationCase{"OffHidesTheGroupButtonAndNote", false, false, true, Auth::denied, false, false, false, false},
        NotificationCase{"DeniedOffersTheDesktopSettings", true, true, true, Auth::denied, false, true, true, false},
        NotificationCase{"AuthorizedHasNoButton", true, true, true, Auth::authorized, false, true, false, false},
        NotificationCase{"NoControllerKeepsTheSummaryRowOnly", true, false, false, Auth::denied, false, true, false,
                         false},
        NotificationCase{"DNDIgnoredWithoutBypassShowsTheNote", true, false, true, Auth::authorized, false, true, false,
                         true},
        NotificationCase{"DNDIgnoredWithBypassHasNoNote", true, false, true, Auth::authorized, true, true, false,
                         false},
        NotificationCase{"DNDRespectedHasNoNote", true, true, true, Auth::notDetermined, false, true, false, false}),
    [](const testing::TestParamInfo<NotificationCase> &info) { return info.param.name; });

// A desktop without a notification settings program gets no button that does nothing, but a
// sentence saying where the setting lives.
TEST(SettingsFormRows, WithoutASettingsProgramASentenceStandsInForTheButton)
{
    Facts facts;
    facts.notificationsEnabled = true;
    facts.hasNotificationController = true;
    facts.authorization = Auth::denied;
    facts.canOpenNotificationSettings = false;
    const State shown = state(facts);
    EXPECT_FALSE(shown.showsOpenNotificationSettings);
    EXPECT_EQ(shown.notificationSettingsPlace, std::string(NotificationSettingsOpening::elsewhereSentence));
    // Only this fact changes between the two halves, so the button and the sentence are shown to
    // exclude each other: the place is nullopt as soon as the button is there.
    facts.canOpenNotificationSettings = true;
    EXPECT_TRUE(state(facts).showsOpenNotificationSettings);
    EXPECT_EQ(state(facts).notificationSettingsPlace, std::nullopt);
}

TEST(SettingsFormRows, ModifierPickerCustomFieldsAndFeedbackFollowTheirPreferences)
{
    Facts facts;
    // The starting point with untouched Facts: the modifier picker is shown, while the custom
    // fields and the feedback are absent. The second half turns all three round.
    EXPECT_TRUE(state(facts).showsModifierPicker);
    EXPECT_FALSE(state(facts).showsCustomTerminalFields);
    EXPECT_EQ(state(facts).feedback, std::nullopt);
    facts.agentGlobalHotkeysEnabled = false;
    facts.preferredTerminal = PreferredTerminal::custom;
    facts.shortcutFeedback = "Already used by Deny.";
    const State shown = state(facts);
    EXPECT_FALSE(shown.showsModifierPicker);
    EXPECT_TRUE(shown.showsCustomTerminalFields);
    EXPECT_EQ(shown.feedback, "Already used by Deny.");
}

TEST(SettingsFormRows, TheDisplayCaptionFollowsThePlacement)
{
    Facts facts;
    // Looping over allCases brings a newly added placement under this test without an edit here.
    for (const DisplayPlacement placement : allCases<DisplayPlacement>) {
        facts.displayPlacement = placement;
        EXPECT_EQ(state(facts).displayCaption, caption(placement));
        // The comparison above has the same caption function on both sides and would hold for an
        // empty text too, so emptiness is checked separately.
        EXPECT_FALSE(caption(placement).empty());
    }
    // One constant caption for every placement would satisfy the loop; this pair has to differ.
    EXPECT_NE(caption(DisplayPlacement::vadozDisplay), caption(DisplayPlacement::activeDisplay));
}

TEST(SettingsFormRows, TerminalsWithoutALinuxBuildAreOfferedOnlyWhileChosen)
{
    Facts facts;
    const std::vector<PreferredTerminal> linux{PreferredTerminal::automatic, PreferredTerminal::ghostty,
                                               PreferredTerminal::terminal,  PreferredTerminal::kitty,
                                               PreferredTerminal::wezTerm,   PreferredTerminal::alacritty,
                                               PreferredTerminal::custom};
    EXPECT_EQ(state(facts).terminalOptions, linux);
    facts.preferredTerminal = PreferredTerminal::warp;
    std::vector<PreferredTerminal> withWarp = linux;
    // end() - 1 is the place of custom, the last of the seven entries. Warp therefore goes in at
    // index 6 and custom moves to index 7, staying last.
    withWarp.insert(withWarp.end() - 1, PreferredTerminal::warp);
    EXPECT_EQ(state(facts).terminalOptions, withWarp);
}

TEST(SettingsFormRows, VersionAndUpdateChecks)
{
    Facts facts;
    // Untouched Facts carry no version and no update checks, which gives the fallback text, a
    // disabled switch and a caption with the reason. Once checks are available the caption is
    // gone, not merely empty.
    State shown = state(facts);
    EXPECT_EQ(shown.versionText, "development build");
    EXPECT_FALSE(shown.updateSwitchEnabled);
    EXPECT_EQ(shown.updateCaption, "Update checks are not available in this build.");
    facts.currentVersion = "1.5.0";
    facts.updateChecksAvailable = true;
    shown = state(facts);
    EXPECT_EQ(shown.versionText, "1.5.0");
    EXPECT_TRUE(shown.updateSwitchEnabled);
    EXPECT_EQ(shown.updateCaption, std::nullopt);
}

} // namespace
} // namespace velquin
