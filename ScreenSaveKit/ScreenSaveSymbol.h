#pragma once

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;

namespace velquin::ScreenSaveSymbol {

// Draws the named symbol ("terminal.fill", "terminal", "network", "clock", "bolt.horizontal.circle",
// "ellipsis.circle") as line art centred in `box`; `weight` scales its stroke (1 regular, under 1
// light, over 1 bold). An unknown name draws nothing.
void paint(QPainter &painter, std::string_view name, const QRectF &box, const QColor &color, double weight = 1);

} // namespace velquin::ScreenSaveSymbol
