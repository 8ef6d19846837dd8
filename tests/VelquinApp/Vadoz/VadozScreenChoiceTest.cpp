/*
 * Checks which screen is chosen for the panel and how long a changed choice must hold before it is
 * taken up. The first test runs whole desktops, made of screens, a focused rectangle and windows,
 * through one table and compares the returned index. The second looks screens up by number. The
 * third drives a single adoption object through timed steps, so each row depends on the rows
 * before it; time is passed in as a value and nothing waits.
 */
#include "VelquinApp/Vadoz/VadozScreenChoice.h"

#include "VelquinApp/Vadoz/VadozFakes.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

using test::plainScreen;
using namespace std::chrono_literals;

const ScreenDescription left = plainScreen("DP-1", QRectF(0, 0, 1000, 800));
const ScreenDescription right = plainScreen("DP-2", QRectF(1000, 0, 1000, 800));

// Works on a copy, so the shared constants stay without a cut-out; the top safe area of 32 is all
// that sets the result apart.
ScreenDescription withCutout(ScreenDescription screen)
{
    screen.safeAreaTop = 32;
    return screen;
}

const TerminalProfile kittyProfile("kitty", "kitty", "kitty", {"kitty"});
const TerminalProfile customByName("custom", "Foot", "foot", {});
const TerminalProfile customByClass("custom", "Custom terminal", "", {"org.example.Term"});

// The id is derived from the process, so windows given the same pid also share an id; the cases
// use pid to tie windows to one terminal.
DesktopWindow window(std::string className, std::uint32_t pid, QRect frame, bool normal = true)
{
    return {pid * 10, className, className, pid, frame, normal};
}

TEST(VadozScreenChoiceTest, PreferredScreenByPlacement)
{
    struct Case {
        const char *name;
        DisplayPlacement placement;
        std::vector<ScreenDescription> screens;
        std::optional<QRect> active;
        std::vector<DesktopWindow> windows;
        std::vector<TerminalProfile> profiles;
        std::optional<std::size_t> expected;
    };
    const std::vector<TerminalProfile> kitty{kittyProfile};
    // Where several windows qualify, the first listed decides: the process case puts pid 7 on the
    // right ahead of kitty itself on the left and expects 1. A frame from 800 to 1200 gives 200 to
    // each screen, and the tie goes to index 0. With no usable terminal window the choice falls
    // back to the focused window's screen, and without a focused window to index 0.
    const Case cases[] = {
        {"cut-out on the second screen", DisplayPlacement::vadozDisplay, {left, withCutout(right)}, {}, {}, kitty, 1},
        {"no cut-out: the focused window's screen",
         DisplayPlacement::vadozDisplay,
         {left, right},
         QRect(1200, 100, 300, 300),
         {},
         kitty,
         1},
        {"no cut-out, nothing focused: the primary", DisplayPlacement::vadozDisplay, {left, right}, {}, {}, kitty, 0},
        {"active: focus on the right",
         DisplayPlacement::activeDisplay,
         {left, right},
         QRect(1100, 0, 10, 10),
         {},
         kitty,
         1},
        {"active: focused window off every screen",
         DisplayPlacement::activeDisplay,
         {left, right},
         QRect(5000, 0, 10, 10),
         {},
         kitty,
         0},
        {"terminal straddling, larger part right",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("kitty", 7, QRect(900, 0, 400, 300))},
         kitty,
         1},
        {"terminal split evenly: the earlier screen",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("kitty", 7, QRect(800, 0, 400, 300))},
         kitty,
         0},
        {"tiny and non-normal windows skipped",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("kitty", 7, QRect(100, 0, 1, 1)), window("kitty", 7, QRect(100, 0, 300, 300), false),
          window("kitty", 7, QRect(1100, 0, 300, 300))},
         kitty,
         1},
        {"another window of the terminal's process counts",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("kitty-quick-access", 7, QRect(1100, 0, 300, 300)), window("kitty", 7, QRect(0, 0, 300, 300))},
         kitty,
         1},
        {"no terminal window: the main screen",
         DisplayPlacement::terminalDisplay,
         {left, right},
         QRect(1100, 0, 10, 10),
         {window("firefox", 3, QRect(0, 0, 300, 300))},
         kitty,
         1},
        {"terminal off every screen: the main screen",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("kitty", 7, QRect(3000, 0, 300, 300))},
         kitty,
         0},
        {"custom terminal by name",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("foot", 9, QRect(1100, 0, 300, 300))},
         {customByName},
         1},
        {"custom terminal by class",
         DisplayPlacement::terminalDisplay,
         {left, right},
         {},
         {window("firefox", 3, QRect(0, 0, 300, 300)), window("org.example.Term", 9, QRect(1100, 0, 300, 300))},
         {customByClass},
         1},
        {"no screens at all", DisplayPlacement::activeDisplay, {}, {}, {}, kitty, std::nullopt},
    };
    for (const Case &c : cases) {
        const VadozScreenChoice::Desktop desktop{c.screens, c.active, c.windows};
        EXPECT_EQ(VadozScreenChoice::preferredScreen(c.placement, desktop, c.profiles), c.expected) << c.name;
    }
}

TEST(VadozScreenChoiceTest, ScreensAreFoundByNumber)
{
    // A copy of right without a number sits ahead of it: the search for DP-2 has to pass index 1
    // and return 2, and a search for nullopt must not pair up with the missing number.
    ScreenDescription unnamed = right;
    unnamed.number.reset();
    const std::vector<ScreenDescription> screens{left, unnamed, right};
    EXPECT_EQ(VadozScreenChoice::screenNumbered(screens, std::string("DP-2")), 2u);
    EXPECT_EQ(VadozScreenChoice::screenNumbered(screens, std::nullopt), std::nullopt);
    EXPECT_EQ(VadozScreenChoice::screenNumbered(screens, std::string("HDMI-1")), std::nullopt);
}

TEST(VadozScreenChoiceTest, ANewScreenIsAdoptedOnlyAfterItStayedPreferredForASecond)
{
    using Instant = VadozScreenAdoption::Instant;
    const Instant start{10s};
    const std::string one = "DP-1", two = "DP-2", three = "DP-3";
    struct Step {
        std::string preferred;
        std::chrono::milliseconds at;
        bool adopted;
        std::string current;
    };
    // DP-2 is first seen at 250, so at 1000 it has lasted just 750 ms; the return to DP-1 at 1100
    // forgets it and 1350 starts over. DP-3 replaces it at 1600 and restarts the count, which
    // reaches exactly 1000 ms at 2600: a full second is enough. At 2850 it is already current, so
    // nothing is adopted again.
    const std::vector<Step> steps{
        {one, 0ms, false, one},      {two, 250ms, false, one},     {two, 1000ms, false, one},
        {one, 1100ms, false, one},   {two, 1350ms, false, one},    {three, 1600ms, false, one},
        {three, 2350ms, false, one}, {three, 2600ms, true, three}, {three, 2850ms, false, three},
    };
    VadozScreenAdoption adoption(one);
    for (const Step &step : steps) {
        EXPECT_EQ(adoption.screenSelectionMayHaveChanged(step.preferred, start + step.at), step.adopted)
            << step.at.count();
        EXPECT_EQ(adoption.current(), step.current) << step.at.count();
    }
    // Leaves DP-1 waiting as a candidate, so that the immediate adoption has something to drop as
    // well as a screen to change.
    adoption.screenSelectionMayHaveChanged(one, start + 3s);
    adoption.adoptImmediately(two);
    EXPECT_EQ(adoption.current(), two);
    EXPECT_FALSE(adoption.hasPending());
}

} // namespace
} // namespace velquin
