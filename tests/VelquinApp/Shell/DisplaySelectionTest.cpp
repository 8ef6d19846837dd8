/*
 * Checks which Qt platform the application chooses from its environment variables, and which
 * sentence goes with the choice. Each row hands a made-up environment to DisplaySelection::decide
 * and compares both the outcome and the notice.
 */
#include "VelquinApp/Shell/DisplaySelection.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin {
namespace {

using Outcome = DisplaySelection::Outcome;

struct DisplayCase {
    const char *name;
    SocketPath::Environment environment;
    Outcome outcome;
    // Empty when there is nothing to tell the user; for noDisplay it is the error sentence.
    std::string notice;
};

class DisplaySelectionTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplaySelectionTest, PicksXcbWheneverThereIsAnXDisplay)
{
    const DisplayCase &c = GetParam();
    const DisplaySelection selection = DisplaySelection::decide(c.environment);
    EXPECT_EQ(selection.outcome, c.outcome);
    EXPECT_EQ(selection.notice, c.notice);
}

// A non-empty DISPLAY decides for xcb; either Wayland variable then only adds the notice, so
// DISPLAY=:1 with XDG_SESSION_TYPE=wayland gives useXcb plus waylandNotice. An empty DISPLAY
// counts as unset, and a platform already named in QT_QPA_PLATFORM is kept even with no display.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplaySelectionTest,
    ::testing::Values(
        DisplayCase{"X11", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, Outcome::useXcb, ""},
        DisplayCase{"WaylandWithXWayland",
                    {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    Outcome::useXcb,
                    DisplaySelection::waylandNotice},
        DisplayCase{"WaylandSessionType",
                    {{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}},
                    Outcome::useXcb,
                    DisplaySelection::waylandNotice},
        DisplayCase{"WaylandWithoutXWayland",
                    {{"WAYLAND_DISPLAY", "wayland-0"}},
                    Outcome::noDisplay,
                    DisplaySelection::noDisplaySentence},
        DisplayCase{"Nothing", {}, Outcome::noDisplay, DisplaySelection::noDisplaySentence},
        DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}}, Outcome::noDisplay, DisplaySelection::noDisplaySentence},
        DisplayCase{"PlatformChosenByCaller", {{"QT_QPA_PLATFORM", "offscreen"}}, Outcome::keepChosenPlatform, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
