/*
 * Checks the rows of the application's menu and the build line in it, as plain data. describe
 * turns the rows from MenuBarMenu::rows into text lines, and line builds the expected ones in the
 * same format, so a mismatch prints as readable text. An expected menu is a case's own head,
 * filled only when an update is available, followed by the shared tail from fixedTail. Tooltips
 * and the shortcut are outside that format and have a test of their own.
 */
#include "VelquinApp/Shell/MenuBarMenu.h"
#include "VelquinApp/UpdateFeed/UpdateChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

using MenuBarMenu::Action;

// Version 1.5 is above the 1.4 that the rows test passes as installed. The last part of
// downloadURL reappears in the expected title Download Velquin-1.5.tar.gz, so the two change
// together.
UpdateManifest manifest()
{
    UpdateManifest m;
    m.version = "1.5";
    m.downloadURL = "https://github.com/Dolvenby/velquin/releases/download/v1.5/Velquin-1.5.tar.gz";
    m.sha256 = std::string(64, 'a');
    m.releaseNotesURL = "https://github.com/Dolvenby/velquin/releases/tag/v1.5";
    return m;
}

// A row as the test reads it: "title|enabled|action", "-" for a separator.
std::vector<std::string> describe(const std::vector<MenuBarMenu::Row> &rows)
{
    std::vector<std::string> lines;
    for (const MenuBarMenu::Row &row : rows)
        lines.push_back(row.isSeparator ? std::string("-")
                                        : row.title + "|" + (row.enabled ? "on" : "off") + "|" +
                                              std::to_string(static_cast<int>(row.action)));
    return lines;
}

// Must keep the format of describe: a disabled row titled X gives X|off| and then the action's
// number.
std::string line(const std::string &title, bool enabled, Action action)
{
    return title + "|" + (enabled ? "on" : "off") + "|" + std::to_string(static_cast<int>(action));
}

// The rows below the update block, the same in each case except that windows switches the Settings
// and Setup rows. The build line must equal the provenanceTitle the rows test sets.
std::vector<std::string> fixedTail(bool windows)
{
    return {line("Show / Hide Vadoz", true, Action::toggleVadoz),
            "-",
            line("Settings…", windows, Action::openSettings),
            line("Setup & permissions…", windows, Action::openSetup),
            "-",
            line("Check for Updates…", false, Action::checkForUpdates),
            line("Update checks are not available in this build.", false, Action::none),
            "-",
            line("0.1.0 · Build abc1234", false, Action::none),
            "-",
            line("Quit Velquin", true, Action::quit)};
}

struct MenuCase {
    const char *name;
    std::optional<InstallOrigin> availableFor; // none: no update available
    bool windowsAvailable;
    // Rows above the tail, with their own closing separator; empty when no update is available.
    std::vector<std::string> head;
};

class MenuBarMenuRowsTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuBarMenuRowsTest, RowsFollowTheModelState)
{
    const MenuCase &c = GetParam();
    MenuBarMenu::Inputs inputs;
    if (c.availableFor)
        inputs.advice = UpdateAdvice::guidance(*c.availableFor, manifest(), AppVersion::parse("1.4"));
    inputs.provenanceTitle = "0.1.0 · Build abc1234";
    inputs.settingsAvailable = c.windowsAvailable;
    inputs.setupAvailable = c.windowsAvailable;
    std::vector<std::string> expected = c.head;
    const std::vector<std::string> tail = fixedTail(c.windowsAvailable);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(describe(MenuBarMenu::rows(inputs)), expected);
}

// Homebrew gets a command to copy and has the release notes as its primary link; a manual install
// gets the download as the primary link and the release notes as a separate action.
INSTANTIATE_TEST_SUITE_P(States, MenuBarMenuRowsTest,
                         ::testing::Values(MenuCase{"NoUpdate", std::nullopt, false, {}},
                                           MenuCase{"NoUpdateWithWindows", std::nullopt, true, {}},
                                           MenuCase{"HomebrewUpdate",
                                                    InstallOrigin::homebrew,
                                                    false,
                                                    {line("Velquin 1.5 is available", false, Action::none),
                                                     line("Copy upgrade command", true, Action::copyUpgradeCommand),
                                                     line("Release notes", true, Action::openPrimaryUpdateLink),
                                                     line("Skip This Version", true, Action::skipUpdate), "-"}},
                                           MenuCase{"ManualUpdate",
                                                    InstallOrigin::manual,
                                                    false,
                                                    {line("Velquin 1.5 is available", false, Action::none),
                                                     line("Download Velquin-1.5.tar.gz", true,
                                                          Action::openPrimaryUpdateLink),
                                                     line("Release Notes…", true, Action::openReleaseNotes),
                                                     line("Skip This Version", true, Action::skipUpdate), "-"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MenuBarMenuTest, TooltipsCarryTheCommandTheReminderAndTheSourcePath)
{
    MenuBarMenu::Inputs inputs;
    // An unknown installed version must still give advice, since the checks below read through it.
    inputs.advice = UpdateAdvice::guidance(InstallOrigin::homebrew, manifest(), std::nullopt);
    inputs.sourcePath = "/src/velquin";
    const std::vector<MenuBarMenu::Row> rows = MenuBarMenu::rows(inputs);
    // Row 0 is the update's title and row 1 the copy command, the order the homebrew case above
    // fixes.
    EXPECT_EQ(rows[0].toolTip, inputs.advice->accessibilityReminder);
    EXPECT_EQ(rows[1].toolTip, "brew upgrade --cask Dolvenby/tap/velquin");
    // Counted from the end: Quit is size - 1, a separator size - 2, the build line size - 3.
    EXPECT_EQ(rows[rows.size() - 3].toolTip, "/src/velquin");
    EXPECT_EQ(rows.back().shortcut, "Ctrl+Q");
}

struct ProvenanceCase {
    std::optional<std::string> version;
    // Empty means that no revision is known, and the title then says development.
    std::string revision;
    bool dirty;
    std::string expected;
};

class MenuBarProvenanceTest : public ::testing::TestWithParam<ProvenanceCase> {};

TEST_P(MenuBarProvenanceTest, ReadsVersionRevisionAndDirtyFlag)
{
    const ProvenanceCase &c = GetParam();
    EXPECT_EQ(MenuBarMenu::provenanceTitle(c.version, c.revision, c.dirty), c.expected);
}

// The version and its dot appear only when there is a version, and the dirty flag extends the
// revision: 4f2a9c1 becomes 4f2a9c1-dirty. Without a name function gtest numbers these cases 0 to
// 3.
INSTANTIATE_TEST_SUITE_P(Facts, MenuBarProvenanceTest,
                         ::testing::Values(ProvenanceCase{"1.5.0", "4f2a9c1", true, "1.5.0 · Build 4f2a9c1-dirty"},
                                           ProvenanceCase{"1.5.0", "4f2a9c1", false, "1.5.0 · Build 4f2a9c1"},
                                           ProvenanceCase{std::nullopt, "", false, "Build development"},
                                           ProvenanceCase{"0.1.0", "", false, "0.1.0 · Build development"}));

} // namespace
} // namespace velquin
