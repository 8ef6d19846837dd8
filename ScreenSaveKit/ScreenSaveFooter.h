#pragma once

#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

#include <cstdint>

class QPainter;

namespace velquin {

// The dashboard's bottom line: the privacy note, which display this is (only with several), and how
// to leave.
struct ScreenSaveFooter {
    std::int64_t screenIndex = 0;
    std::int64_t screenCount = 1;
    ScreenSaveTheme theme;

    double height() const;
    void paint(QPainter &painter, const QRectF &row) const;
};

} // namespace velquin
