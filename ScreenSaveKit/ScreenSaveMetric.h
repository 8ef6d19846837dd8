#pragma once

#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QPainter;

namespace velquin {

// A capsule chip in the header: a number in its colour and a small label.
struct ScreenSaveMetric {
    std::int64_t value = 0;
    QString label;
    ScreenSaveColor color;
    ScreenSaveTheme theme;

    QSizeF size() const;
    void paint(QPainter &painter, QPointF topLeft) const;
};

} // namespace velquin
