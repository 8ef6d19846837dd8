/*
 * Checks the arithmetic that places agent cards on a screen and picks the page to show. Each
 * layout is built from a width, a height and a number of items, then asked for its margins, rows
 * and columns, its columns for a given card count, or its page at a time. No drawing is involved,
 * so every expected value can be worked out by hand.
 */
#include "ScreenSaveKit/ScreenSaveGridLayout.h"
#include "ScreenSaveKit/ScreenSaveDate.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin {
namespace {

TEST(ScreenSaveGridLayout, FitsCardsToTheScreen)
{
    // At 1920 wide, the margins leave 1920 - 2 x 88 = 1744. Four columns of 420 with three gaps of
    // 18 need 1734 and fit; a fifth would not. At 400 wide, 400 - 2 x 36 = 328 remains, which
    // becomes the column width.
    const struct {
        double width, height;
        double edgePadding;
        std::int64_t columns, rows;
        double minimumColumnWidth;
    } cases[] = {
        {1920, 1080, 88, 4, 4, 420},
        {1512, 982, 83.16, 3, 3, 420},
        {800, 600, 44, 1, 1, 420},
        {2560, 1440, 88, 5, 6, 420},
        // Narrower than two margins and one card: one column, as wide as there is room.
        {400, 600, 36, 1, 1, 328},
        {10, 100, 36, 1, 1, 1},
        // No room for a row under the header and the footer still gives one.
        {1920, 210, 88, 4, 1, 420},
    };
    for (const auto &test : cases) {
        const ScreenSaveGridLayout layout(test.width, test.height, 0);
        const std::string name = std::to_string(test.width) + " x " + std::to_string(test.height);
        EXPECT_DOUBLE_EQ(layout.edgePadding, test.edgePadding) << name;
        EXPECT_EQ(layout.columnCount, test.columns) << name;
        EXPECT_EQ(layout.rowCount, test.rows) << name;
        EXPECT_EQ(layout.capacity(), test.columns * test.rows) << name;
        EXPECT_DOUBLE_EQ(layout.minimumColumnWidth, test.minimumColumnWidth) << name;
        EXPECT_EQ(layout.spacing, 18) << name;
    }
}

TEST(ScreenSaveGridLayout, FewCardsGetFewerWiderColumns)
{
    const ScreenSaveGridLayout layout(1920, 1080, 2); // room for four columns
    const ScreenSaveGridLayout::Column column{420, 620, 18};
    // The column count follows the cards up to the four that fit: 2 and 3 are taken as they are, 9
    // is cut to 4, and 0 is raised to 1 so the grid never lacks a column.
    EXPECT_EQ(layout.columns(2), std::vector<ScreenSaveGridLayout::Column>(2, column));
    EXPECT_EQ(layout.columns(3), std::vector<ScreenSaveGridLayout::Column>(3, column));
    EXPECT_EQ(layout.columns(9), std::vector<ScreenSaveGridLayout::Column>(4, column));
    EXPECT_EQ(layout.columns(0), std::vector<ScreenSaveGridLayout::Column>(1, column));
}

TEST(ScreenSaveGridLayout, PagesTurnEveryTwelveSecondsOfTheClock)
{
    const double capacity = 16; // 1920 x 1080
    // The page is the 12-second slot modulo the page count, and its range excludes the end. For 40
    // items there are 3 pages; at 24 s slot 2 shows 32 to 40. At -24 s the slot is -2, which must
    // wrap to page 1, where a plain C++ remainder would stay negative.
    const struct {
        std::string name;
        std::int64_t items;
        double seconds; // since 2001-01-01
        ScreenSaveGridLayout::Page page;
    } cases[] = {
        {"no agents", 0, 12, {0, 1, 0, 0}},
        {"exactly one page", 16, 12, {0, 1, 0, 16}},
        {"one more: its second page holds one", 17, 12, {1, 2, 16, 17}},
        {"first slot", 40, 0, {0, 3, 0, 16}},
        {"still the first slot", 40, 11.9, {0, 3, 0, 16}},
        {"second slot", 40, 12, {1, 3, 16, 32}},
        {"third slot, a short page", 40, 24, {2, 3, 32, 40}},
        {"round again", 40, 36, {0, 3, 0, 16}},
        {"a clock before 2001 still lands on a page", 40, -24, {1, 3, 16, 32}},
        {"centuries before 2001", 40, -9e9, {0, 3, 0, 16}},
    };
    for (const auto &test : cases) {
        const ScreenSaveGridLayout layout(1920, 1080, test.items);
        ASSERT_EQ(layout.capacity(), capacity);
        const std::optional<TimePoint> date = timePointFromReferenceSeconds(test.seconds);
        ASSERT_TRUE(date) << test.name; // a time the clock cannot hold is no case for the layout
        const ScreenSaveGridLayout::Page page = layout.page(*date);
        EXPECT_EQ(page, test.page) << test.name << ": " << page.index << "/" << page.count << " [" << page.rangeStart
                                   << ", " << page.rangeEnd << ")";
    }
}

} // namespace
} // namespace velquin
