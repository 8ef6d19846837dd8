#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace velquin {

// The herdr mark, drawn as a single-colour vector so it takes any tint and size.
struct HerdrBrandMark {
    // Fitted into `rect` keeping its square aspect.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &colour);
};

} // namespace velquin
