/*
 * Checks how arrangeMonitors turns monitor rectangles into the dashboards drawn in one window:
 * their order, their clipping, and the fallback when no monitor is visible.
 */
#include "ScreenSaverProgram/ScreenSaverMonitors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

// Reduces the result to names, so one comparison shows both the order and that DP-3 was dropped.
std::vector<std::string> names(const std::vector<ScreenSaverMonitor> &monitors)
{
    std::vector<std::string> result;
    for (const ScreenSaverMonitor &monitor : monitors)
        result.push_back(monitor.name);
    return result;
}

TEST(ScreenSaverMonitors, PrimaryFirstThenLeftToRightEachCutToTheWindow)
{
    const QSize window(3840, 1080);
    const std::vector<ScreenSaverMonitor> arranged = arrangeMonitors({{QRect(2560, 0, 1920, 1080), false, "HDMI-1"},
                                                                      {QRect(1920, 0, 1920, 1080), true, "DP-2"},
                                                                      {QRect(0, 0, 1920, 1080), false, "DP-1"},
                                                                      // Beyond the window: nothing of it is drawn.
                                                                      {QRect(3840, 0, 800, 600), false, "DP-3"}},
                                                                     window);
    EXPECT_EQ(names(arranged), (std::vector<std::string>{"DP-2", "DP-1", "HDMI-1"}));
    // HDMI-1 starts at x 2560 in a window 3840 wide, so 3840 - 2560 = 1280 of its 1920 columns
    // remain.
    EXPECT_EQ(arranged[2].geometry, QRect(2560, 0, 1280, 1080));
}

TEST(ScreenSaverMonitors, NoMonitorDrawsOneDashboardOverTheWindow)
{
    const std::vector<ScreenSaverMonitor> arranged = arrangeMonitors({}, QSize(640, 480));
    ASSERT_EQ(arranged.size(), 1u);
    EXPECT_EQ(arranged.front().geometry, QRect(0, 0, 640, 480));
    EXPECT_TRUE(arranged.front().name.empty());
    // This monitor starts at x 700, outside a window 640 wide, so the result must equal the one
    // for an empty list.
    EXPECT_EQ(arrangeMonitors({{QRect(700, 0, 100, 100), false, "far"}}, QSize(640, 480)), arranged);
}

} // namespace
} // namespace velquin
