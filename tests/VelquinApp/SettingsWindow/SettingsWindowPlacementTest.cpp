// The settings window on screens of every size: whole on a tall one, shorter and with its title bar
// on the screen on a short one.
#include "VelquinApp/SettingsWindow/SettingsWindowPlacement.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

TEST(SettingsWindowPlacement, FitsTheWindowAndItsTitleBarIntoTheFreeArea)
{
    const QSize designed(500, 800);
    constexpr int bar = SettingsWindowPlacement::titleBarAllowance;
    struct Case {
        const char *name;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"tall screen: designed size, centred", QRect(0, 0, 1920, 1080), QRect(710, (1080 - 800 - bar) / 2, 500, 800)},
        {"short screen: shorter, title bar at the top", QRect(0, 0, 1024, 768), QRect(262, 0, 500, 768 - bar)},
        {"a panel above: below it", QRect(0, 40, 1024, 728), QRect(262, 40, 500, 728 - bar)},
        {"second screen on the right", QRect(1920, 0, 1280, 1024), QRect(1920 + 390, (1024 - 800 - bar) / 2, 500, 800)},
        {"narrow screen: as wide as the area", QRect(0, 0, 400, 1000), QRect(0, (1000 - 800 - bar) / 2, 400, 800)},
        {"tiny screen: never of no size", QRect(0, 0, 150, 150), QRect(0, 0, 200, 200)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QRect placed = SettingsWindowPlacement::place(designed, test.available);
        EXPECT_EQ(placed, test.expected);
    }
}

} // namespace
} // namespace velquin
