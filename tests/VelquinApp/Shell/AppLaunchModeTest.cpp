/*
 * Checks, as one table of command lines, how AppLaunchMode::fromArguments picks between a normal
 * start, the self-test prompt and the screen save. Each row becomes one parameterised test that
 * compares the returned mode with the expected one. The rows pin word order, letter case and what
 * wins when a self-test command line is malformed.
 */
#include "VelquinApp/Shell/AppLaunchMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

struct LaunchCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // Element 0 is the executable's path, as in argv, and its file name alone can select the
    // screen save. An empty list must give the normal mode.
    std::vector<std::string> arguments;
    AppLaunchMode expected;
};

class AppLaunchModeParsing : public testing::TestWithParam<LaunchCase> {};

TEST_P(AppLaunchModeParsing, DecidesTheMode)
{
    EXPECT_EQ(AppLaunchMode::fromArguments(GetParam().arguments), GetParam().expected);
}

const std::string app = "/opt/velquin/bin/velquin";

// A self-test needs selftest as the first argument, --prompt, and --result with a value; otherwise
// the other rules still apply, so a malformed one under /usr/bin/ScreenSave becomes the screen
// save. The word after the first --result is the path even if it looks like an option: with
// --result --prompt the path is "--prompt", and that same word also meets the need for --prompt.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLaunchModeParsing,
    testing::Values(
        LaunchCase{"NoArgumentsAtAll", {}, AppLaunchMode::normal()},
        LaunchCase{"OnlyTheExecutable", {app}, AppLaunchMode::normal()},
        LaunchCase{"PromptThenResult",
                   {app, "selftest", "--prompt", "--result", "/tmp/r.json"},
                   AppLaunchMode::selfTestPrompt("/tmp/r.json")},
        LaunchCase{"ResultThenPrompt",
                   {app, "selftest", "--result", "/tmp/r.json", "--prompt"},
                   AppLaunchMode::selfTestPrompt("/tmp/r.json")},
        LaunchCase{"ResultValueIsTakenVerbatim",
                   {app, "selftest", "--result", "--prompt"},
                   AppLaunchMode::selfTestPrompt("--prompt")},
        LaunchCase{"FirstResultCounts",
                   {app, "selftest", "--prompt", "--result", "a", "--result", "b"},
                   AppLaunchMode::selfTestPrompt("a")},
        LaunchCase{"ResultPathWithSpaces",
                   {app, "selftest", "--prompt", "--result", "/tmp/my answers/r 1.json"},
                   AppLaunchMode::selfTestPrompt("/tmp/my answers/r 1.json")},
        LaunchCase{"MissingPrompt", {app, "selftest", "--result", "/tmp/r.json"}, AppLaunchMode::normal()},
        LaunchCase{"NothingAfterResult", {app, "selftest", "--prompt", "--result"}, AppLaunchMode::normal()},
        LaunchCase{
            "SelfTestIsCaseSensitive", {app, "SELFTEST", "--prompt", "--result", "/tmp/r"}, AppLaunchMode::normal()},
        LaunchCase{
            "SelfTestMustComeFirst", {app, "--prompt", "selftest", "--result", "/tmp/r"}, AppLaunchMode::normal()},
        LaunchCase{"MalformedSelfTestUnderScreenSaveName",
                   {"/usr/bin/ScreenSave", "selftest", "--prompt"},
                   AppLaunchMode::screenSave()},
        LaunchCase{"ScreenSaveOptionMixedCase", {app, "--ScreenSave"}, AppLaunchMode::screenSave()},
        LaunchCase{"ScreenSaveWord", {app, "screensave"}, AppLaunchMode::screenSave()},
        LaunchCase{"ScreenSaveOnlyAsFirstArgument", {app, "--verbose", "screensave"}, AppLaunchMode::normal()},
        LaunchCase{"ExecutableNamedScreenSave", {"/usr/local/bin/SCREENSAVE"}, AppLaunchMode::screenSave()},
        LaunchCase{"BareExecutableNamedScreenSave", {"screensave"}, AppLaunchMode::screenSave()},
        LaunchCase{"ExecutableNameWithExtension", {"/usr/local/bin/screensave.bin"}, AppLaunchMode::normal()},
        LaunchCase{"FolderNamedScreenSaveDoesNotCount", {"/opt/screensave/velquin"}, AppLaunchMode::normal()}),
    [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
