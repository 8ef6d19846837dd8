#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

#include <cstdint>

class QPainter;

namespace velquin {

// The dashboard's top row: the brand at the leading edge; agent and need-input counts, the page
// indicator and the clock at the trailing edge.
struct ScreenSaveHeader {
    const ScreenSaveSnapshot &snapshot;
    TimePoint now;
    std::int64_t pageNumber = 1; // from 1
    std::int64_t pageCount = 1;
    ScreenSaveTheme theme;

    double height() const;
    void paint(QPainter &painter, const QRectF &row) const;
};

} // namespace velquin
