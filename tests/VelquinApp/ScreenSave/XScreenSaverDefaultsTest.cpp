#include "VelquinApp/ScreenSave/XScreenSaverDefaults.h"

#include "support/FileContent.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

// The small defaults beside the file xscreensaver-settings 6.06 wrote from them: ours is that file,
// byte for byte, but for the line naming its writer and the preferences the defaults leave unset,
// which xscreensaver writes from values built into it.
TEST(XScreenSaverDefaultsFile, IsTheFileXScreenSaversSettingsWriteLessWhatTheDefaultsLeaveUnset)
{
    const std::string defaults = test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/app-defaults");
    const std::string written =
        test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/app-defaults.written-by-settings-6.06");
    ASSERT_FALSE(defaults.empty());
    ASSERT_FALSE(written.empty());

    const std::set<std::string> unset{"cycle",
                                      "lockTimeout",
                                      "passwdTimeout",
                                      "visualID",
                                      "verbose",
                                      "splash",
                                      "splashDuration",
                                      "fade",
                                      "unfade",
                                      "fadeSeconds",
                                      "dpmsEnabled",
                                      "dpmsQuickOff",
                                      "dpmsStandby",
                                      "dpmsSuspend",
                                      "dpmsOff",
                                      "selected",
                                      "textLiteral",
                                      "textFile",
                                      "textProgram",
                                      "dialogTheme",
                                      "settingsGeom",
                                      "authWarningSlack",
                                      "grabDesktopImages",
                                      "grabVideoFrames",
                                      "chooseRandomImages"};
    std::vector<std::string> expected;
    for (const std::string &line : test::linesOf(written)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !unset.contains(line.substr(0, colon)))
            expected.push_back(line);
    }
    expected[1] = "# Written by Velquin from /etc/X11/app-defaults/XScreenSaver.";

    const std::optional<std::string> file =
        XScreenSaverDefaults::preferencesFile(defaults, "/etc/X11/app-defaults/XScreenSaver");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(test::linesOf(*file), expected);
    EXPECT_TRUE(file->ends_with("pointerHysteresis:  10\n\n"));
}

struct ResourceCase {
    const char *name;
    std::string defaults;
    // Lines the file holds, in this order; none when no file can be made.
    std::optional<std::vector<std::string>> holds;
    std::vector<std::string> lacks;
};

class XScreenSaverDefaultsResources : public testing::TestWithParam<ResourceCase> {};

TEST_P(XScreenSaverDefaultsResources, FollowXResourceSyntax)
{
    const ResourceCase &c = GetParam();
    const std::optional<std::string> file = XScreenSaverDefaults::preferencesFile(c.defaults, "defaults");
    if (!c.holds) {
        EXPECT_EQ(file, std::nullopt) << *file;
        return;
    }
    ASSERT_TRUE(file.has_value());
    const std::vector<std::string> written = test::linesOf(*file);
    auto from = written.begin();
    for (const std::string &line : *c.holds) {
        from = std::find(from, written.end(), line);
        EXPECT_NE(from, written.end()) << "no \"" << line << "\" where expected in:\n" << *file;
    }
    for (const std::string &line : c.lacks)
        EXPECT_EQ(std::find(written.begin(), written.end(), line), written.end()) << line << " in:\n" << *file;
}

const std::string oneProgram = "*programs: maze --root\n";

INSTANTIATE_TEST_SUITE_P(
    Table, XScreenSaverDefaultsResources,
    testing::Values(
        ResourceCase{"NoProgramsList", "*timeout: 0:10:00\n", std::nullopt, {}},
        ResourceCase{"AnEmptyProgramsList", "*programs: \\\n\t\\n\\\n\n", std::nullopt, {}},
        // A commented-out list is no list.
        ResourceCase{"CommentedOut", "! *programs: maze --root\n#programs: maze --root\n", std::nullopt, {}},
        // The application's own binding wins over a looser one, wherever it stands; a resource of a
        // part of xscreensaver (its dialog) is not the preference.
        ResourceCase{"TighterBindingWins",
                     "XScreenSaver.timeout: 0:05:00\n*timeout: 0:10:00\n*Dialog.lock: True\n*lock: False\n" +
                         oneProgram,
                     std::vector<std::string>{"timeout:\t0:05:00", "lock:\t\tFalse"},
                     {"timeout:\t0:10:00", "lock:\t\tTrue"}},
        ResourceCase{"LaterLineWins",
                     "*nice: 10\n*nice: 3\n" + oneProgram,
                     std::vector<std::string>{"nice:\t\t3"},
                     {"nice:\t\t10"}},
        // Another program's resources and unknown ones stay out.
        ResourceCase{"OthersStayOut",
                     "XTerm*timeout: 0:01:00\n*bourneShell: /bin/sh\n*memoryLimit: 0\n" + oneProgram,
                     std::vector<std::string>{"programs:\t\t\t\t\t\t\t\t      \\"},
                     {"timeout:\t0:01:00", "bourneShell:\t/bin/sh", "memoryLimit:\t0"}},
        // A value over two lines would need escapes in the file: left to the defaults.
        ResourceCase{"AValueOverTwoLinesIsLeftOut",
                     "*textLiteral: one\\ntwo\n*textProgram: fortune \\\n -s\n" + oneProgram,
                     std::vector<std::string>{"textProgram:\tfortune  -s"},
                     {"textLiteral:\tone"}},
        // Escapes and continuation lines inside the list: each entry on a line of its own.
        ResourceCase{
            "ProgramsOverContinuationLines",
            "*programs:\t\\\n  - xflame -root \\n\\\n GL: \"Cubes\"   cubestorm\t-root\\n\\\n  bsod\\040-root\n",
            std::vector<std::string>{"-\t\t\t\txflame -root\t\t\t\t    \\n\\",
                                     "  GL: \t\t       \"Cubes\" \tcubestorm -root\t\t\t\t    \\n\\",
                                     "\t\t\t\tbsod -root\t\t\t\t    \\n\\", ""},
            {}}),
    [](const testing::TestParamInfo<ResourceCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
