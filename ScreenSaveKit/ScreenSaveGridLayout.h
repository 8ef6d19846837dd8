#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <vector>

namespace velquin {

// How many agent cards fit on the dashboard and which page of them shows when. Pure: built from the
// dashboard's size (points) and the number of cards; the page follows from the wall clock alone, so
// screens with the same page count turn their pages together.
struct ScreenSaveGridLayout {
    static constexpr double minimumCardWidth = 420;
    static constexpr double maximumCardWidth = 620;
    static constexpr double minimumCardHeight = 190;
    // Pages turn on every multiple of this many seconds since 2001-01-01 00:00:00 UTC.
    static constexpr std::int64_t pageSeconds = 12;

    struct Page {
        std::int64_t index = 0; // from 0
        std::int64_t count = 1; // at least 1
        // Half-open range of card positions on this page.
        std::int64_t rangeStart = 0;
        std::int64_t rangeEnd = 0;
        friend bool operator==(const Page &, const Page &) = default;
    };

    // One column of the card grid: flexible between its bounds, `spacing` to the next.
    struct Column {
        double minimumWidth = 0;
        double maximumWidth = maximumCardWidth;
        double spacing = 18;
        friend bool operator==(const Column &, const Column &) = default;
    };

    ScreenSaveGridLayout(double width, double height, std::int64_t itemCount);

    std::int64_t columnCount = 1;
    std::int64_t rowCount = 1;
    std::int64_t itemCount = 0;
    double spacing = 18;
    double edgePadding = 36;
    double minimumColumnWidth = 1;

    // Cards on one page, at least 1.
    std::int64_t capacity() const;
    // As many columns as cards on the page, between 1 and columnCount.
    std::vector<Column> columns(std::int64_t displayedItemCount) const;
    // The page to show at `date`. A clock before 2001 still gives a page in range.
    Page page(TimePoint date) const;

    friend bool operator==(const ScreenSaveGridLayout &, const ScreenSaveGridLayout &) = default;
};

} // namespace velquin
