/*
 * Strokes a letter-like mark from measures relative to the largest centred square that fits the
 * given rectangle, leaving the painter's state as it found it.
 */
#include "VelquinApp/Vadoz/HerdrBrandMark.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velquin {

void HerdrBrandMark::paint(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // A fifth of the side, so 1.8 at a side of 9; below a side of 5 the floor of one pixel keeps
    // the mark visible.
    const double stroke = std::max(1.0, side * 0.2);
    // A lower-case h: a full stem and a shoulder dropping into a short stem.
    QPainterPath mark;
    // A line is painted half to each side of its path, so both stems move in by half a stroke to
    // stay inside the box.
    const double left = box.left() + stroke / 2;
    const double right = box.right() - stroke / 2;
    const double shoulder = box.top() + side * 0.45;
    mark.moveTo(left, box.top());
    mark.lineTo(left, box.bottom());
    mark.moveTo(left, shoulder + side * 0.15);
    mark.cubicTo(left + side * 0.2, shoulder - side * 0.05, right, shoulder - side * 0.05, right,
                 shoulder + side * 0.2);
    mark.lineTo(right, box.bottom());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Flat caps end the stems exactly at the box's top and bottom; other caps would stick out.
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    painter.restore();
}

} // namespace velquin
