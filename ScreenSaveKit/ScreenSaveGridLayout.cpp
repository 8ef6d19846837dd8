/*
 * Fits a grid of cards into a given size, then picks the page of cards for a moment in time. The
 * constructor fixes columns and rows once; capacity is their product, and paging is built on it.
 * Nothing is remembered between calls, so the same size, item count and time give the same page.
 */
#include "ScreenSaveKit/ScreenSaveGridLayout.h"

#include "ScreenSaveKit/ScreenSaveDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquin {

namespace {

constexpr double gridSpacing = 18;
// Room the header, the footer and their gaps take from the height.
constexpr double chromeHeight = 210;

std::int64_t wholeAtLeastOne(double value)
{
    if (!(value >= 1)) // also NaN
        return 1;
    // Converting a double too large for the integer type is undefined, and with this cap columns
    // times rows still fits 64 bits.
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(value);
}

} // namespace

ScreenSaveGridLayout::ScreenSaveGridLayout(double width, double height, std::int64_t itemCount)
    : itemCount(std::max<std::int64_t>(itemCount, 0))
{
    // A width of 1000 gives 55; 1920 would give 105.6 and is held to 88.
    edgePadding = std::clamp(width * 0.055, 36.0, 88.0);
    const double usableWidth = std::max(width - 2 * edgePadding, 1.0);
    // n cards have only n - 1 gaps, so one gap is added to the width as well. At 1920 the usable
    // width is 1744, and 1762 / 438 gives 4 columns.
    columnCount = wholeAtLeastOne((usableWidth + gridSpacing) / (minimumCardWidth + gridSpacing));
    const double usableHeight = std::max(height - chromeHeight, 1.0);
    rowCount = wholeAtLeastOne((usableHeight + gridSpacing) / (minimumCardHeight + gridSpacing));
    spacing = gridSpacing;
    // In an area narrower than one card the column shrinks to what is there.
    minimumColumnWidth = std::min(usableWidth, minimumCardWidth);
}

std::int64_t ScreenSaveGridLayout::capacity() const { return std::max<std::int64_t>(columnCount * rowCount, 1); }

std::vector<ScreenSaveGridLayout::Column> ScreenSaveGridLayout::columns(std::int64_t displayedItemCount) const
{
    const std::int64_t count = std::clamp<std::int64_t>(displayedItemCount, 1, columnCount);
    return std::vector<Column>(static_cast<std::size_t>(count), Column{minimumColumnWidth, maximumCardWidth, spacing});
}

ScreenSaveGridLayout::Page ScreenSaveGridLayout::page(TimePoint date) const
{
    const std::int64_t perPage = capacity();
    Page result;
    // Rounds up: 17 items at 16 a page make 2 pages, and no items still make one.
    result.count = std::max<std::int64_t>((itemCount + perPage - 1) / perPage, 1);
    if (itemCount > 0) {
        const double slot = std::trunc(secondsSinceReferenceDate(date) / double(pageSeconds));
        // The slot's remainder, taken in floating point so a far-off clock cannot overflow, and
        // floored so a slot before 2001 still lands on a page.
        double remainder = std::fmod(slot, double(result.count));
        // With 3 pages, slot -1 leaves -1 here and becomes page 2.
        if (remainder < 0)
            remainder += double(result.count);
        result.index = std::clamp<std::int64_t>(static_cast<std::int64_t>(remainder), 0, result.count - 1);
    }
    // For those 17 items, page 1 covers 16 to 17; without items the range is empty.
    result.rangeStart = std::min(result.index * perPage, itemCount);
    result.rangeEnd = std::min(result.rangeStart + perPage, itemCount);
    return result;
}

} // namespace velquin
