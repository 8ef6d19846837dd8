#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

class QPainter;

namespace velquin {

// One agent as a cell of the dashboard grid: task, where it runs, which agent and model, its state
// and time in it, a breathing orb and a status pill. Statuses only, never prompt content.
struct ScreenSaveAgentCard {
    static constexpr double minimumHeight = 190;
    static constexpr double padding = 24;

    ScreenSaveAgentSnapshot agent;
    TimePoint now;
    ScreenSaveTheme theme;
    bool reduceMotion = false;

    // The height the card needs at `width` with its full title and location lines, at least the
    // minimum.
    double naturalHeight(double width) const;
    // Fills `cell`. When the cell is shorter than the card's natural height the title and the
    // location line give up lines, so rows at the bottom are never cut off.
    void paint(QPainter &painter, const QRectF &cell) const;
};

} // namespace velquin
