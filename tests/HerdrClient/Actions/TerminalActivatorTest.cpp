#include "HerdrClient/Actions/TerminalActivator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Command = std::vector<std::string>;
using Failure = TerminalPresentationFailure;

// The window system and the launcher at once: a scripted window list, recorded activations and
// launches.
class FakeDesktop final : public RunningTerminalWindows, public TerminalWindowActivating, public TerminalCommandLaunching {
public:
    std::vector<RunningTerminalWindow> windows;
    std::optional<std::uint32_t> active;
    bool activationWorks = true;
    std::set<Command> startableCommands;

    std::vector<std::uint32_t> activated;
    std::vector<Command> launched;

    std::vector<RunningTerminalWindow> runningWindows() override { return windows; }
    std::optional<std::uint32_t> activeWindow() override { return active; }
    bool activate(std::uint32_t windowID) override
    {
        activated.push_back(windowID);
        return activationWorks;
    }
    bool launch(const Command &command) override
    {
        launched.push_back(command);
        return startableCommands.contains(command);
    }
};

RunningTerminalWindow window(std::uint32_t id, std::string instanceName, std::string className)
{
    return {id, std::move(instanceName), std::move(className), std::nullopt, "title"};
}

const RunningTerminalWindow ghostty1 = window(1, "ghostty", "com.mitchellh.ghostty");
const RunningTerminalWindow ghostty2 = window(2, "ghostty", "com.mitchellh.ghostty");
const RunningTerminalWindow kitty3 = window(3, "kitty", "kitty");
const RunningTerminalWindow wezTerm4 = window(4, "org.wezfurlong.wezterm", "org.wezfurlong.wezterm");
const RunningTerminalWindow browser9 = window(9, "Navigator", "firefox");

RunningTerminalWindow ofProcess(RunningTerminalWindow window, std::int64_t processID)
{
    window.processID = processID;
    return window;
}

TerminalProfile withCommands(TerminalProfile profile, std::vector<Command> commands)
{
    profile.launchCommands = std::move(commands);
    return profile;
}

TEST(TerminalActivatorTest, PresentDecidesAsTheRunningWindowsAllow)
{
    using Selection = TerminalActivator::Selection;
    const Selection automatic = Selection::automatic(TerminalProfile::supported());
    const TerminalProfile custom{"custom", "My Term", "", {}, {}};
    struct Case {
        const char *name;
        Selection selection;
        std::vector<RunningTerminalWindow> windows;
        std::optional<std::uint32_t> active;
        std::set<Command> startable;
        bool activationWorks;
        TerminalPresentation expected;
        std::vector<std::uint32_t> activated;
        std::vector<Command> launched;
    };
    const Case cases[] = {
        {"automatic, frontmost of two is chosen", automatic, {ghostty1, kitty3}, 3, {}, true,
         TerminalPresentation::presented("kitty"), {3}, {}},
        {"automatic, two running, none in front", automatic, {wezTerm4, browser9, ghostty1}, 9, {}, true,
         TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty", "WezTerm"})), {}, {}},
        {"automatic, two windows of one app", automatic, {ghostty1, ghostty2}, std::nullopt, {}, true,
         TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty"})), {}, {}},
        {"automatic, two windows of one process are one app", automatic,
         {ofProcess(kitty3, 40), ofProcess(window(7, "kitty", "kitty"), 40)}, 9, {}, true,
         TerminalPresentation::presented("kitty"), {3}, {}},
        {"automatic, the frontmost window of a process with several", automatic,
         {ofProcess(kitty3, 40), ofProcess(window(7, "kitty", "kitty"), 40), ofProcess(ghostty1, 41)}, 7, {}, true,
         TerminalPresentation::presented("kitty"), {7}, {}},
        {"automatic, two processes of one app", automatic, {ofProcess(ghostty1, 41), ofProcess(ghostty2, 42)}, 9,
         {}, true, TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty"})), {}, {}},
        {"automatic, none running never launches", automatic, {browser9}, 9, {{"ghostty"}, {"kitty"}}, true,
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning()), {}, {}},
        {"automatic, no window system", automatic, {}, std::nullopt, {{"kitty"}}, true,
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning()), {}, {}},
        {"automatic, the only one runs behind another app", automatic, {browser9, kitty3}, 9, {}, true,
         TerminalPresentation::presented("kitty"), {3}, {}},
        {"automatic, activation refused", automatic, {kitty3}, std::nullopt, {{"kitty"}}, false,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("kitty")), {3}, {}},
        {"automatic over a subset ignores other apps", Selection::automatic({TerminalProfile::kitty()}),
         {ghostty1, kitty3}, std::nullopt, {}, true, TerminalPresentation::presented("kitty"), {3}, {}},
        {"preferred, running: its first window, nothing launched", Selection::preferred(TerminalProfile::ghostty()),
         {kitty3, ghostty2, ghostty1}, 3, {{"ghostty"}}, true, TerminalPresentation::presented("Ghostty"), {2}, {}},
        {"preferred, running but activation refused: no second copy",
         Selection::preferred(TerminalProfile::ghostty()), {ghostty1}, std::nullopt, {{"ghostty"}}, false,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Ghostty")), {1}, {}},
        {"preferred, not running: commands tried in order",
         Selection::preferred(withCommands(TerminalProfile::kitty(), {{"kitty-nightly"}, {}, {"kitty", "-1"}})),
         {ghostty1}, 1, {{"kitty", "-1"}}, true, TerminalPresentation::presented("kitty"), {},
         {{"kitty-nightly"}, {"kitty", "-1"}}},
        {"preferred, not running, nothing starts", Selection::preferred(TerminalProfile::wezTerm()), {}, std::nullopt,
         {}, true, TerminalPresentation::unavailable(Failure::applicationUnavailable("WezTerm")), {}, {{"wezterm"}}},
        {"preferred app without a command here", Selection::preferred(TerminalProfile::warp()), {ghostty1}, 1,
         {{"warp"}}, true, TerminalPresentation::unavailable(Failure::applicationUnavailable("Warp")), {}, {}},
        {"preferred custom with nothing to launch", Selection::preferred(custom), {browser9, window(5, "", "")},
         std::nullopt, {}, true, TerminalPresentation::unavailable(Failure::applicationUnavailable("My Term")), {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = std::make_shared<FakeDesktop>();
        desktop->windows = c.windows;
        desktop->active = c.active;
        desktop->startableCommands = c.startable;
        desktop->activationWorks = c.activationWorks;
        TerminalActivator activator(c.selection, desktop, desktop, desktop);

        EXPECT_EQ(activator.present(), c.expected);
        EXPECT_EQ(desktop->activated, c.activated);
        EXPECT_EQ(desktop->launched, c.launched);
    }
}

TEST(TerminalActivatorTest, WindowsMatchTheFirstProfileByClassOrAppNameExactly)
{
    const TerminalProfile byName{"byname", "By Name", "Foo", {}, {}};
    const TerminalProfile byClass{"byclass", "By Class", "Other", {"Foo"}, {}};
    const TerminalProfile emptyCustom{"custom", "Custom", "", {""}, {}};
    const std::vector<TerminalProfile> supported = TerminalProfile::supported();
    struct Case {
        const char *name;
        RunningTerminalWindow window;
        std::vector<TerminalProfile> profiles;
        std::optional<std::string> expectedID;
    };
    const Case cases[] = {
        {"class names the app", window(1, "", "com.mitchellh.ghostty"), supported, "ghostty"},
        {"instance names the app", window(1, "alacritty", "Unrelated"), supported, "alacritty"},
        {"class equals the app name", window(1, "x", "WezTerm"), supported, "wezterm"},
        {"known class wins over a differing app name", window(1, "x", "Foo"),
         {TerminalProfile{"id", "Id", "Bar", {"Foo"}, {}}}, "id"},
        {"earlier profile wins, matched by name", window(1, "", "Foo"), {byName, byClass}, "byname"},
        {"earlier profile wins, matched by class", window(1, "", "Foo"), {byClass, byName}, "byclass"},
        {"the app name is not compared with the instance", window(1, "Foo", "Bar"), {byName}, std::nullopt},
        {"class comparison is case-sensitive", window(1, "KITTY", "Kitty"), supported, std::nullopt},
        {"app name comparison is case-sensitive", window(1, "", "ghostty"), supported, std::nullopt},
        {"a window without WM_CLASS matches no empty name", window(1, "", ""), {emptyCustom}, std::nullopt},
        {"an unknown app", window(1, "Navigator", "firefox"), supported, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TerminalProfile> profile = TerminalActivator::matchingProfile(c.window, c.profiles);
        EXPECT_EQ(profile ? std::optional(profile->id) : std::nullopt, c.expectedID);
    }
}

TEST(TerminalActivatorTest, RunningCandidatesKeepTheWindowOrder)
{
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->windows = {kitty3, browser9, ghostty1, ghostty2};
    const TerminalActivator activator(TerminalActivator::Selection::automatic(TerminalProfile::supported()), desktop,
                                      desktop, desktop);

    const auto candidates = activator.runningCandidates(TerminalProfile::supported());

    const std::vector<TerminalActivator::RunningCandidate> expected{
        {kitty3, TerminalProfile::kitty()}, {ghostty1, TerminalProfile::ghostty()}, {ghostty2, TerminalProfile::ghostty()}};
    EXPECT_EQ(candidates, expected);
}

TEST(TerminalActivatorTest, SupportedProfilesInOrder)
{
    const std::vector<TerminalProfile> expected{
        {"ghostty", "Ghostty", "Ghostty", {"com.mitchellh.ghostty"}, {{"ghostty"}}},
        {"terminal", "Terminal", "Terminal", {}, {}},
        {"iterm2", "iTerm2", "iTerm", {}, {}},
        {"kitty", "kitty", "kitty", {"kitty"}, {{"kitty"}}},
        {"wezterm", "WezTerm", "WezTerm", {"org.wezfurlong.wezterm"}, {{"wezterm"}}},
        {"alacritty", "Alacritty", "Alacritty", {"Alacritty", "alacritty"}, {{"alacritty"}}},
        {"warp", "Warp", "Warp", {}, {}},
    };
    EXPECT_EQ(TerminalProfile::supported(), expected);
    ASSERT_EQ(expected[0].launchCommands.size(), 1u);
    EXPECT_EQ(expected[0].launchCommands[0], Command{"ghostty"});
    const std::vector<const TerminalProfile *> constants{
        &TerminalProfile::ghostty(), &TerminalProfile::terminal(), &TerminalProfile::iTerm2(),
        &TerminalProfile::kitty(),   &TerminalProfile::wezTerm(),  &TerminalProfile::alacritty(),
        &TerminalProfile::warp()};
    for (std::size_t i = 0; i < constants.size(); ++i)
        EXPECT_EQ(*constants[i], expected[i]);
}

} // namespace
} // namespace velquin
