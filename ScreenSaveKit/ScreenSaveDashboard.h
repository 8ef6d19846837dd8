#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

#include <cstdint>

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

    void paint(QPainter &painter, const QRectF &bounds) const;
};

} // namespace velquin
