/*
 * Checks the colours of the classic theme and how agent statuses map to them. Colours are compared
 * as hex strings, which makes failures readable, while opacity is checked separately because the
 * hex form leaves it out. The last test covers how the statuses of several agents reduce to a
 * single one.
 */
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velquin {
namespace {

std::string hex(const ScreenSaveColor &color)
{
    // Room for the hash sign, six hex digits and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
    return text;
}

TEST(ScreenSaveTheme, TheClassicPaletteIsOpaqueSRGB)
{
    const ScreenSaveTheme &classic = ScreenSaveTheme::classic();
    const struct {
        const char *name;
        ScreenSaveColor color;
        const char *hex;
    } cases[] = {
        {"surface", classic.surface, "#110F0D"},
        {"elevated", classic.elevated, "#1D1A16"},
        {"hairline", classic.hairline, "#35322E"},
        {"primaryText", classic.primaryText, "#F0EEE9"},
        {"secondaryText", classic.secondaryText, "#95928D"},
        {"working", classic.working, "#D6A20A"},
        {"blocked", classic.blocked, "#FB8371"},
        {"done", classic.done, "#5AC576"},
        {"idle", classic.idle, "#74716C"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(hex(test.color), test.hex) << test.name;
        EXPECT_EQ(test.color.opacity, 1.0) << test.name;
    }
}

TEST(ScreenSaveTheme, EachStatusTakesItsColourAndUnknownAFadedIdle)
{
    const ScreenSaveTheme &theme = ScreenSaveTheme::classic();
    EXPECT_EQ(theme.statusColor(ScreenSaveStatus::blocked), theme.blocked);
    EXPECT_EQ(theme.statusColor(ScreenSaveStatus::working), theme.working);
    EXPECT_EQ(theme.statusColor(ScreenSaveStatus::done), theme.done);
    EXPECT_EQ(theme.statusColor(ScreenSaveStatus::idle), theme.idle);
    // Unknown has no colour of its own: it borrows the red, green and blue of idle and differs in
    // opacity alone.
    const ScreenSaveColor unknown = theme.statusColor(ScreenSaveStatus::unknown);
    EXPECT_EQ(hex(unknown), hex(theme.idle));
    EXPECT_DOUBLE_EQ(unknown.opacity, 0.62);
}

TEST(ScreenSaveTheme, TheOverallStatusIsTheMostUrgent)
{
    // Sets nothing but the status, the one field these cases vary.
    const auto agents = [](std::vector<ScreenSaveStatus> statuses) {
        std::vector<ScreenSaveAgentSnapshot> list;
        for (ScreenSaveStatus status : statuses) {
            ScreenSaveAgentSnapshot agent;
            agent.status = status;
            list.push_back(agent);
        }
        return list;
    };
    using S = ScreenSaveStatus;
    // An empty list gives unknown, the same answer as a list holding just unknown agents.
    EXPECT_EQ(overallStatus({}), S::unknown);
    // Urgency decides, not number or position: one blocked agent outranks the two working ones
    // around it. In the next rows done outranks idle, and idle outranks unknown.
    EXPECT_EQ(overallStatus(agents({S::working, S::blocked, S::working})), S::blocked);
    EXPECT_EQ(overallStatus(agents({S::idle, S::done, S::unknown})), S::done);
    EXPECT_EQ(overallStatus(agents({S::unknown, S::idle})), S::idle);
    EXPECT_EQ(overallStatus(agents({S::unknown})), S::unknown);
}

} // namespace
} // namespace velquin
