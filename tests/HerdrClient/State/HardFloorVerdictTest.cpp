/*
 * Pins the hard-floor categories to their order and exact texts. A table holds the expected raw
 * value, title and approve title for each category, and one loop compares every row with the list
 * of all cases at the same position. The raw value is also read back, so both directions of the
 * mapping are covered.
 */
#include "HerdrClient/State/HardFloorVerdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using Category = HardFloorVerdict::Category;

TEST(HardFloorVerdictTest, CategoriesInOrderWithTheirTexts)
{
    struct Row {
        Category category;
        const char *raw;
        const char *title;
        const char *approveTitle;
    };
    const std::vector<Row> rows = {
        {Category::production, "production", "Production", "Approve production deploy"},
        {Category::money, "money", "Money", "Approve live charge"},
        {Category::destructive, "destructive", "Destructive", "Approve destructive change"},
        {Category::security, "security", "Security", "Approve security change"},
        {Category::unseen, "unseen", "Unseen", "Approve unseen prompt"},
    };
    // The loop indexes the case list by row number, so a length mismatch has to stop the test
    // here.
    ASSERT_EQ(allCases<Category>.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allCases<Category>[index], row.category);
        EXPECT_EQ(rawValue(row.category), row.raw);
        EXPECT_EQ(title(row.category), row.title);
        EXPECT_EQ(approveTitle(row.category), row.approveTitle);
        EXPECT_EQ(HardFloorVerdict::categoryFromRawValue(row.raw), row.category);
    }
    // Raw values match exactly: neither another capitalisation nor a shortened form is accepted.
    EXPECT_EQ(HardFloorVerdict::categoryFromRawValue("Production"), std::nullopt);
    EXPECT_EQ(HardFloorVerdict::categoryFromRawValue("prod"), std::nullopt);
}
