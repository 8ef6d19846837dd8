/*
 * Checks how TerminalActivator brings a terminal to the front: which running window it picks, when
 * it starts an app instead, and how long it waits for that app's window. FakeDesktop plays the
 * window list, the activation and the launcher at once, so one object records everything the
 * activator did. Each run builds a desktop, a clock and a sleeper, calls present() through
 * presentIn, then compares the result with the recorded activations and launches. Further tests
 * cover the matching of windows to profiles, the profile built from the system's default terminal
 * link, and the list of supported profiles.
 */
#include "HerdrClient/Actions/TerminalActivator.h"

#include "support/FakeClock.h"
#include "support/FakeSleeper.h"

#include "../Interaction/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Command = std::vector<std::string>;
using Failure = TerminalPresentationFailure;

// The window system and the launcher at once: a scripted window list, recorded activations and
// launches. Once a command started, `appearing` joins the list from the `appearsOnRead`-th read on
// (the first read after the launch is read 1).
class FakeDesktop final : public RunningTerminalWindows,
                          public TerminalWindowActivating,
                          public TerminalCommandLaunching {
public:
    // The windows listed from the start. Their order matters, since the activator takes the first
    // fitting one when none of them is in front.
    std::vector<RunningTerminalWindow> windows;
    std::optional<std::uint32_t> active;
    bool activationWorks = true;
    // Commands are compared word for word, arguments included: {"kitty", "-1"} being startable
    // says nothing about {"kitty"}.
    std::set<Command> startableCommands;
    std::vector<RunningTerminalWindow> appearing;
    int appearsOnRead = 1;
    // Handed out by each successful launch; a window counts as the started app's own when it
    // carries this process ID.
    std::int64_t startedProcessID = 500;

    // Holds refused activations too, in call order, so a test can tell "tried and refused" from
    // "never tried".
    std::vector<std::uint32_t> activated;
    std::vector<Command> launched;
    int readsSinceLaunch = 0;

    std::vector<RunningTerminalWindow> runningWindows() override
    {
        std::vector<RunningTerminalWindow> listed = windows;
        // The counter moves only after a launch, because && skips the increment while `started` is
        // false. With appearsOnRead at 4, reads 1 to 3 return the plain list and read 4 is the
        // first with the new windows. They are added to the copy, so `windows` itself never grows.
        if (started && ++readsSinceLaunch >= appearsOnRead)
            listed.insert(listed.end(), appearing.begin(), appearing.end());
        return listed;
    }
    std::optional<std::uint32_t> activeWindow() override { return active; }
    // Leaves `active` unchanged, so a successful activation shows only in the return value and the
    // record.
    bool activate(std::uint32_t windowID) override
    {
        activated.push_back(windowID);
        return activationWorks;
    }
    std::optional<std::int64_t> launch(const Command &command) override
    {
        // Recorded before the check, so commands that fail to start appear in the list as well.
        launched.push_back(command);
        if (!startableCommands.contains(command))
            return std::nullopt;
        started = true;
        return startedProcessID;
    }

private:
    // Never reset: a desktop serves a single present() run.
    bool started = false;
};

// Runs present() to its end, with the fake sleeper standing in for the pauses between window
// reads.
TerminalPresentation presentIn(TerminalActivator &activator, test::FakeSleeper &sleeper)
{
    const auto outcome = enginetest::drive(activator.present(), sleeper);
    // The value is read only once the task is done, has no error and holds a result. The
    // substitute returned otherwise can equal what a case expects, so ADD_FAILURE is what makes
    // sure the test fails.
    if (!outcome->done || outcome->error || !outcome->value) {
        ADD_FAILURE() << "present() did not resolve with a value";
        return TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning());
    }
    return *outcome->value;
}

// Makes a window without a process ID; ofProcess adds one. Windows without it cannot be grouped,
// so two of them count as two running apps even when both have the same class.
RunningTerminalWindow window(std::uint32_t id, std::string instanceName, std::string className)
{
    return {id, std::move(instanceName), std::move(className), std::nullopt, "title"};
}

// The digit in each name is the window id, so an expected activation of {3} means kitty3.
const RunningTerminalWindow ghostty1 = window(1, "ghostty", "com.mitchellh.ghostty");
const RunningTerminalWindow ghostty2 = window(2, "ghostty", "com.mitchellh.ghostty");
const RunningTerminalWindow kitty3 = window(3, "kitty", "kitty");
const RunningTerminalWindow wezTerm4 = window(4, "org.wezfurlong.wezterm", "org.wezfurlong.wezterm");
const RunningTerminalWindow browser9 = window(9, "Navigator", "firefox");

// Takes the window by value, so the shared constants above stay as they are.
RunningTerminalWindow ofProcess(RunningTerminalWindow window, std::int64_t processID)
{
    window.processID = processID;
    return window;
}

// Works on a copy too; the profile constants keep their own commands.
TerminalProfile withCommands(TerminalProfile profile, std::vector<Command> commands)
{
    profile.launchCommands = std::move(commands);
    return profile;
}

TEST(TerminalActivatorTest, PresentDecidesAsTheRunningWindowsAllow)
{
    using Selection = TerminalActivator::Selection;
    const Selection automatic = Selection::automatic(TerminalProfile::supported());
    // Has a display name but no app name, classes or commands. It must neither match the window
    // with empty names in its case below nor lead to a launch.
    const TerminalProfile custom{"custom", "My Term", "", {}, {}};
    // For a preferred app the first window in the list is taken, whatever is in front: with
    // kitty3, ghostty2, ghostty1 and window 3 active, window 2 is activated. Commands are tried
    // only if no window matches: "kitty-nightly" fails, the empty command is skipped without
    // reaching the launcher, {"kitty", "-1"} starts, and {"kitty"} is never tried.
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
    // Automatic mode never launches. The active window decides only if it belongs to a candidate;
    // browser 9 in front settles nothing. Otherwise one app must remain, where windows of one
    // process count as one: 3 and 7 of process 40 give window 3, or 7 if that one is active. Two
    // processes are ambiguous even for the same app, whose name is then given once. Ghostty is
    // named before WezTerm although WezTerm's window is listed first, so the names do not follow
    // the window order.
    const Case cases[] = {
        {"automatic, frontmost of two is chosen",
         automatic,
         {ghostty1, kitty3},
         3,
         {},
         true,
         TerminalPresentation::presented("kitty"),
         {3},
         {}},
        {"automatic, two running, none in front",
         automatic,
         {wezTerm4, browser9, ghostty1},
         9,
         {},
         true,
         TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty", "WezTerm"})),
         {},
         {}},
        {"automatic, two windows of one app",
         automatic,
         {ghostty1, ghostty2},
         std::nullopt,
         {},
         true,
         TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty"})),
         {},
         {}},
        {"automatic, two windows of one process are one app",
         automatic,
         {ofProcess(kitty3, 40), ofProcess(window(7, "kitty", "kitty"), 40)},
         9,
         {},
         true,
         TerminalPresentation::presented("kitty"),
         {3},
         {}},
        {"automatic, the frontmost window of a process with several",
         automatic,
         {ofProcess(kitty3, 40), ofProcess(window(7, "kitty", "kitty"), 40), ofProcess(ghostty1, 41)},
         7,
         {},
         true,
         TerminalPresentation::presented("kitty"),
         {7},
         {}},
        {"automatic, two processes of one app",
         automatic,
         {ofProcess(ghostty1, 41), ofProcess(ghostty2, 42)},
         9,
         {},
         true,
         TerminalPresentation::unavailable(Failure::ambiguous({"Ghostty"})),
         {},
         {}},
        {"automatic, none running never launches",
         automatic,
         {browser9},
         9,
         {{"ghostty"}, {"kitty"}},
         true,
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning()),
         {},
         {}},
        {"automatic, no window system",
         automatic,
         {},
         std::nullopt,
         {{"kitty"}},
         true,
         TerminalPresentation::unavailable(Failure::noSupportedTerminalRunning()),
         {},
         {}},
        {"automatic, the only one runs behind another app",
         automatic,
         {browser9, kitty3},
         9,
         {},
         true,
         TerminalPresentation::presented("kitty"),
         {3},
         {}},
        {"automatic, activation refused",
         automatic,
         {kitty3},
         std::nullopt,
         {{"kitty"}},
         false,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("kitty")),
         {3},
         {}},
        {"automatic over a subset ignores other apps",
         Selection::automatic({TerminalProfile::kitty()}),
         {ghostty1, kitty3},
         std::nullopt,
         {},
         true,
         TerminalPresentation::presented("kitty"),
         {3},
         {}},
        {"preferred, running: its first window, nothing launched",
         Selection::preferred(TerminalProfile::ghostty()),
         {kitty3, ghostty2, ghostty1},
         3,
         {{"ghostty"}},
         true,
         TerminalPresentation::presented("Ghostty"),
         {2},
         {}},
        {"preferred, running but activation refused: no second copy",
         Selection::preferred(TerminalProfile::ghostty()),
         {ghostty1},
         std::nullopt,
         {{"ghostty"}},
         false,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Ghostty")),
         {1},
         {}},
        {"preferred, not running: commands tried in order until one starts",
         Selection::preferred(
             withCommands(TerminalProfile::kitty(), {{"kitty-nightly"}, {}, {"kitty", "-1"}, {"kitty"}})),
         {ghostty1},
         1,
         {{"kitty", "-1"}, {"kitty"}},
         true,
         TerminalPresentation::presented("kitty"),
         {},
         {{"kitty-nightly"}, {"kitty", "-1"}}},
        {"preferred, not running, nothing starts",
         Selection::preferred(TerminalProfile::wezTerm()),
         {},
         std::nullopt,
         {},
         true,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("WezTerm")),
         {},
         {{"wezterm"}}},
        {"preferred app without a command here",
         Selection::preferred(TerminalProfile::warp()),
         {ghostty1},
         1,
         {{"warp"}},
         true,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("Warp")),
         {},
         {}},
        {"preferred custom with nothing to launch",
         Selection::preferred(custom),
         {browser9, window(5, "", "")},
         std::nullopt,
         {},
         true,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("My Term")),
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = std::make_shared<FakeDesktop>();
        desktop->windows = c.windows;
        desktop->active = c.active;
        desktop->startableCommands = c.startable;
        desktop->activationWorks = c.activationWorks;
        // A started app shows its window at once.
        desktop->appearing = {ofProcess(window(20, "new", "new"), desktop->startedProcessID)};
        test::FakeClock clock;
        auto sleeper = std::make_shared<test::FakeSleeper>(clock);
        // The one desktop fills three roles: window list, activation and launcher.
        TerminalActivator activator(c.selection, desktop, desktop, desktop, sleeper);

        EXPECT_EQ(presentIn(activator, *sleeper), c.expected);
        // Compared even when the result is right, because a needless activation or launch would
        // not show in the returned value.
        EXPECT_EQ(desktop->activated, c.activated);
        EXPECT_EQ(desktop->launched, c.launched);
    }
}

TEST(TerminalActivatorTest, WindowsMatchTheFirstProfileByClassOrAppNameExactly)
{
    // A window of class "Foo" fits this profile by app name and the next one by its class list, so
    // only the order of the profiles can decide between them.
    const TerminalProfile byName{"byname", "By Name", "Foo", {}, {}};
    const TerminalProfile byClass{"byclass", "By Class", "Other", {"Foo"}, {}};
    // With an empty app name and an empty class entry, plain equality would claim every window
    // that has no class.
    const TerminalProfile emptyCustom{"custom", "Custom", "", {""}, {}};
    const std::vector<TerminalProfile> supported = TerminalProfile::supported();
    struct Case {
        const char *name;
        RunningTerminalWindow window;
        std::vector<TerminalProfile> profiles;
        std::optional<std::string> expectedID;
    };
    // The entries of a profile's class list are compared with both the class and the instance of a
    // window, but the app name with the class alone. That is why instance "alacritty" matches
    // through the class list, while instance "Foo" with class "Bar" does not match an app named
    // "Foo".
    const Case cases[] = {
        {"class names the app", window(1, "", "com.mitchellh.ghostty"), supported, "ghostty"},
        {"instance names the app", window(1, "alacritty", "Unrelated"), supported, "alacritty"},
        {"class equals the app name", window(1, "x", "WezTerm"), supported, "wezterm"},
        {"known class wins over a differing app name",
         window(1, "x", "Foo"),
         {TerminalProfile{"id", "Id", "Bar", {"Foo"}, {}}},
         "id"},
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
        // Reduced to the id, so that "no profile" and "the wrong profile" both show clearly in a
        // failure.
        EXPECT_EQ(profile ? std::optional(profile->id) : std::nullopt, c.expectedID);
    }
}

TEST(TerminalActivatorTest, RunningCandidatesKeepTheWindowOrder)
{
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->windows = {kitty3, browser9, ghostty1, ghostty2};
    // No sleeper is passed, as listing candidates involves no waiting.
    const TerminalActivator activator(TerminalActivator::Selection::automatic(TerminalProfile::supported()), desktop,
                                      desktop, desktop);

    const auto candidates = activator.runningCandidates(TerminalProfile::supported());

    // The browser drops out and the rest keep their places. Both Ghostty windows stay separate
    // entries; at this stage nothing is merged or chosen.
    const std::vector<TerminalActivator::RunningCandidate> expected{{kitty3, TerminalProfile::kitty()},
                                                                    {ghostty1, TerminalProfile::ghostty()},
                                                                    {ghostty2, TerminalProfile::ghostty()}};
    EXPECT_EQ(candidates, expected);
}

TEST(TerminalActivatorTest, AStartedAppIsPresentedOnlyOnceItsWindowIsListed)
{
    // The number of pauses that fit into the wait. There is one more read than pauses, since the
    // list is read before the first pause and again after each one.
    const auto polls = static_cast<int>(TerminalActivator::launchWindowWait / TerminalActivator::launchWindowPoll);
    // The fallback could start as well, so the check of the launched commands shows that it is
    // really held back.
    const TerminalProfile kitty = withCommands(TerminalProfile::kitty(), {{"kitty"}, {"kitty", "--fallback"}});
    // Matches no profile by name; process 500 is the one FakeDesktop reports for a launch.
    const RunningTerminalWindow ofTheProcess = ofProcess(window(30, "unnamed", "unnamed"), 500);
    // Belongs to another process but has kitty's class, as when the started command hands its
    // window to a process that already runs.
    const RunningTerminalWindow ofAServer = ofProcess(window(31, "kitty", "kitty"), 77);
    const RunningTerminalWindow unrelated = ofProcess(window(32, "Navigator", "firefox"), 78);
    struct Case {
        const char *name;
        std::vector<RunningTerminalWindow> appearing;
        int appearsOnRead;
        TerminalPresentation expected;
        // On success this is one less than appearsOnRead, because the read that finds the window
        // is not followed by a pause; on failure it is the whole wait.
        std::size_t pauses;
    };
    // A window on read 4 costs 3 pauses, on read 2 just 1. Read polls + 1 is the last one and
    // still counts, while polls + 2 comes too late. A window of an unrelated app does not end the
    // wait early.
    const Case cases[] = {
        {"a window of the started process", {ofTheProcess}, 4, TerminalPresentation::presented("kitty"), 3},
        {"a window of the app shown by another process",
         {unrelated, ofAServer},
         2,
         TerminalPresentation::presented("kitty"),
         1},
        {"a window on the last read",
         {ofTheProcess},
         polls + 1,
         TerminalPresentation::presented("kitty"),
         std::size_t(polls)},
        {"a window only after the wait",
         {ofTheProcess},
         polls + 2,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("kitty")),
         std::size_t(polls)},
        {"only windows of other apps",
         {unrelated},
         1,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("kitty")),
         std::size_t(polls)},
        {"no window at all",
         {},
         1,
         TerminalPresentation::unavailable(Failure::applicationUnavailable("kitty")),
         std::size_t(polls)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = std::make_shared<FakeDesktop>();
        desktop->startableCommands = {{"kitty"}, {"kitty", "--fallback"}};
        desktop->appearing = c.appearing;
        desktop->appearsOnRead = c.appearsOnRead;
        test::FakeClock clock;
        auto sleeper = std::make_shared<test::FakeSleeper>(clock);
        TerminalActivator activator(TerminalActivator::Selection::preferred(kitty), desktop, desktop, desktop, sleeper);

        EXPECT_EQ(presentIn(activator, *sleeper), c.expected);
        // Checks the number of pauses and the length of each one together.
        EXPECT_EQ(sleeper->requestedDurations(),
                  std::vector<std::chrono::nanoseconds>(c.pauses, TerminalActivator::launchWindowPoll));
        // A start that shows nothing is not followed by a second copy.
        EXPECT_EQ(desktop->launched, std::vector<Command>{{"kitty"}});
        // The new window counts as presented as soon as it is listed; the activator does not
        // activate it itself.
        EXPECT_TRUE(desktop->activated.empty());
    }
}

TEST(TerminalActivatorTest, TheSystemTerminalIsTheProgramBehindTheDesktopsDefaultLink)
{
    // The key the resolver below must be asked for; any other path finds no entry in these maps.
    const std::string link = TerminalProfile::defaultTerminalLink;
    struct Case {
        const char *name;
        std::map<std::string, std::string> links;
        TerminalProfile expected;
        std::optional<RunningTerminalWindow> matchingWindow;
    };
    // The terminal is recognised by the file name of the link's target without a ".wrapper"
    // ending, but the command keeps the full path: "/usr/bin/gnome-terminal.wrapper" is known as
    // GNOME Terminal and started through the wrapper. A file called just ".wrapper" keeps its
    // name, since nothing would be left of it. An unknown "footerm" uses its file name as app name
    // and class, under the display name "Terminal". Without a link there are no commands, so
    // nothing could be launched.
    const Case cases[] = {
        {"no default terminal", {}, {"terminal", "Terminal", "Terminal", {}, {}}, std::nullopt},
        {"GNOME Terminal through Debian's wrapper",
         {{link, "/usr/bin/gnome-terminal.wrapper"}},
         {"terminal",
          "GNOME Terminal",
          "Gnome-terminal",
          {"Gnome-terminal", "gnome-terminal-server"},
          {{"/usr/bin/gnome-terminal.wrapper"}}},
         window(1, "gnome-terminal-server", "Gnome-terminal")},
        {"Konsole",
         {{link, "/usr/bin/konsole"}},
         {"terminal", "Konsole", "konsole", {"konsole"}, {{"/usr/bin/konsole"}}},
         window(1, "konsole", "konsole")},
        {"xterm",
         {{link, "/usr/bin/xterm"}},
         {"terminal", "XTerm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}, {{"/usr/bin/xterm"}}},
         window(1, "xterm", "XTerm")},
        {"xterm's locale wrapper, which may start it as UXTerm",
         {{link, "/usr/bin/lxterm"}},
         {"terminal", "XTerm", "XTerm", {"XTerm", "UXTerm", "KOI8RXTerm", "xterm"}, {{"/usr/bin/lxterm"}}},
         window(1, "xterm", "UXTerm")},
        {"Xfce Terminal",
         {{link, "/usr/bin/xfce4-terminal.wrapper"}},
         {"terminal",
          "Xfce Terminal",
          "Xfce4-terminal",
          {"Xfce4-terminal", "xfce4-terminal"},
          {{"/usr/bin/xfce4-terminal.wrapper"}}},
         window(1, "xfce4-terminal", "Xfce4-terminal")},
        {"an unknown terminal is known by its file name",
         {{link, "/opt/term/bin/footerm"}},
         {"terminal", "Terminal", "footerm", {"footerm"}, {{"/opt/term/bin/footerm"}}},
         window(1, "footerm", "Footerm")},
        {"a file named only like a wrapper",
         {{link, "/usr/bin/.wrapper"}},
         {"terminal", "Terminal", ".wrapper", {".wrapper"}, {{"/usr/bin/.wrapper"}}},
         std::nullopt},
        {"another link is not the desktop's default",
         {{"/usr/bin/x-www-browser", "/usr/bin/konsole"}},
         {"terminal", "Terminal", "Terminal", {}, {}},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the place of reading the link from the file system, so the result does not depend
        // on the machine; nullopt means that the path is no link.
        const auto resolve = [&](const std::string &path) -> std::optional<std::string> {
            const auto found = c.links.find(path);
            return found == c.links.end() ? std::nullopt : std::optional(found->second);
        };
        const TerminalProfile profile = TerminalProfile::systemTerminal(resolve);
        EXPECT_EQ(profile, c.expected);
        if (c.matchingWindow) {
            // Automatic mode finds the running default terminal, and names it.
            auto desktop = std::make_shared<FakeDesktop>();
            // The browser comes first and nothing is marked active, so the terminal has to be
            // found by matching.
            desktop->windows = {browser9, *c.matchingWindow};
            test::FakeClock clock;
            auto sleeper = std::make_shared<test::FakeSleeper>(clock);
            // Ghostty is offered first but has no window here, so the name in the result must come
            // from the profile just built.
            TerminalActivator activator(TerminalActivator::Selection::automatic({TerminalProfile::ghostty(), profile}),
                                        desktop, desktop, desktop, sleeper);
            EXPECT_EQ(presentIn(activator, *sleeper), TerminalPresentation::presented(c.expected.displayName));
        }
    }
}

TEST(TerminalActivatorTest, SupportedProfilesInOrder)
{
    // The second is whatever this machine's default terminal is (see the test above).
    ASSERT_EQ(TerminalProfile::terminal().id, "terminal");
    // The order counts: where several profiles match a window, the earlier one wins. iTerm2 and
    // Warp have no classes and no commands, so they can be matched by app name but not started.
    const std::vector<TerminalProfile> expected{
        {"ghostty", "Ghostty", "Ghostty", {"com.mitchellh.ghostty"}, {{"ghostty"}}},
        TerminalProfile::terminal(),
        {"iterm2", "iTerm2", "iTerm", {}, {}},
        {"kitty", "kitty", "kitty", {"kitty"}, {{"kitty"}}},
        {"wezterm", "WezTerm", "WezTerm", {"org.wezfurlong.wezterm"}, {{"wezterm"}}},
        {"alacritty", "Alacritty", "Alacritty", {"Alacritty", "alacritty"}, {{"alacritty"}}},
        {"warp", "Warp", "Warp", {}, {}},
    };
    EXPECT_EQ(TerminalProfile::supported(), expected);
    // Nested braces can select different vector constructors, so the shape is checked on its own:
    // one command made of one word.
    ASSERT_EQ(expected[0].launchCommands.size(), 1u);
    EXPECT_EQ(expected[0].launchCommands[0], Command{"ghostty"});
    // Holds pointers because a vector cannot hold references. The order has to follow `expected`,
    // as the loop compares the two by index.
    const std::vector<const TerminalProfile *> constants{&TerminalProfile::ghostty(), &TerminalProfile::terminal(),
                                                         &TerminalProfile::iTerm2(),  &TerminalProfile::kitty(),
                                                         &TerminalProfile::wezTerm(), &TerminalProfile::alacritty(),
                                                         &TerminalProfile::warp()};
    for (std::size_t i = 0; i < constants.size(); ++i)
        EXPECT_EQ(*constants[i], expected[i]);
}

} // namespace
} // namespace velquin
