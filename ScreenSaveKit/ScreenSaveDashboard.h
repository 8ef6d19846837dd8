#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveGridLayout.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

#include <cstdint>
#include <vector>

class QPainter;

namespace velquin {

// What every style shows over its backdrop: header, the page of agent cards (or the empty state)
// and the footer. The page follows from `now` and the grid layout alone.
struct ScreenSaveDashboard {
    static constexpr double verticalPadding = 34;
    static constexpr double sectionSpacing = 24;
    // Page changes cross-fade for this long after the slot starts.
    static constexpr double pageTransitionSeconds = 0.8;

    const ScreenSaveSnapshot &snapshot;
    TimePoint now;
    std::int64_t screenIndex = 0;
    std::int64_t screenCount = 1;
    ScreenSaveTheme theme;
    bool reduceMotion = false; // reaches the orbs

    // One card of the page shown at `now`: the agent's position in the snapshot and its frame.
    struct Cell {
        std::size_t agent = 0;
        QRectF frame;
    };

    void paint(QPainter &painter, const QRectF &bounds) const;
    // Where `paint` puts the cards of the current page (after a page change's short cross-fade).
    std::vector<Cell> cells(const QRectF &bounds) const;

private:
    QRectF contentArea(const QRectF &bounds, const ScreenSaveGridLayout &layout,
                       const ScreenSaveGridLayout::Page &page) const;
};

} // namespace velquin
