/*
 * Draws small symbols from vector strokes, so they stay sharp in a box of any size. The painting
 * function fits a centred square into the box, derives one stroke width from its side and then
 * picks the drawing by name. Offsets are fractions of that square, of shapes inside it or of the
 * stroke, so a symbol keeps its proportions. Both terminal symbols share one prompt path, stroked
 * in the outline form and cut out of the filled one.
 */
#include "ScreenSaveKit/ScreenSaveSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velquin::ScreenSaveSymbol {

namespace {

// The prompt chevron and cursor of a terminal window, inside `frame`.
QPainterPath promptPath(const QRectF &frame)
{
    QPainterPath path;
    // Both axes are measured in the window's height, since the window is wider than tall. With a
    // height of 100 the chevron runs from (28, 34) over its tip (48, 51) to (28, 68), and the
    // cursor from (62, 72) to (90, 72).
    const double unit = frame.height();
    const QPointF origin(frame.left() + unit * 0.28, frame.top() + unit * 0.34);
    path.moveTo(origin);
    path.lineTo(origin + QPointF(unit * 0.2, unit * 0.17));
    path.lineTo(origin + QPointF(0, unit * 0.34));
    path.moveTo(origin + QPointF(unit * 0.34, unit * 0.38));
    path.lineTo(origin + QPointF(unit * 0.62, unit * 0.38));
    return path;
}

} // namespace

void paint(QPainter &painter, std::string_view name, const QRectF &box, const QColor &color, double weight)
{
    const double side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Side 20 at weight 1 gives a stroke of 1.7; side 8 would give 0.68, so the floor of 0.8 takes
    // over.
    const double stroke = std::max(0.8, side * 0.085 * weight);
    // Pairs with the restore at the end, which gives the caller back its pen, brush and hints; the
    // return for an empty box comes before it, so the two stay balanced.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (name == "terminal.fill" || name == "terminal") {
        const QRectF window = square.adjusted(side * 0.04, side * 0.14, -side * 0.04, -side * 0.14);
        const double radius = side * 0.16;
        if (name == "terminal.fill") {
            // A filled window with the prompt cut out of it.
            QPainterPath body;
            body.addRoundedRect(window, radius, radius);
            QPainterPathStroker stroker;
            stroker.setWidth(stroke * 1.2);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            // The prompt's stroke is turned into an outline and subtracted, so whatever lies
            // behind the symbol shows through it. The cut is a fifth wider than a normal line.
            painter.fillPath(body.subtracted(stroker.createStroke(promptPath(window))), color);
        } else {
            // A pen is centred on its path, so moving in by half a stroke puts the line's outer
            // edge on the window's edge.
            painter.drawRoundedRect(window.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), radius, radius);
            painter.drawPath(promptPath(window));
        }
    } else if (name == "network") {
        const QRectF globe = square.adjusted(stroke, stroke, -stroke, -stroke);
        painter.drawEllipse(globe);
        // Taking 28 % off each side leaves an ellipse 44 % as wide as the globe and just as tall,
        // which reads as a meridian.
        painter.drawEllipse(globe.adjusted(globe.width() * 0.28, 0, -globe.width() * 0.28, 0));
        painter.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    } else if (name == "clock") {
        const QRectF face = square.adjusted(stroke, stroke, -stroke, -stroke);
        painter.drawEllipse(face);
        const QPointF centre = face.center();
        painter.drawLine(centre, centre - QPointF(0, face.height() * 0.3));
        painter.drawLine(centre, centre + QPointF(face.width() * 0.22, 0));
    } else if (name == "bolt.horizontal.circle" || name == "ellipsis.circle") {
        const QRectF ring = square.adjusted(stroke, stroke, -stroke, -stroke);
        painter.drawEllipse(ring);
        const QPointF centre = ring.center();
        const double r = ring.width() / 2;
        if (name == "ellipsis.circle") {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (int dot = -1; dot <= 1; ++dot)
                painter.drawEllipse(centre + QPointF(dot * r * 0.42, 0), stroke * 0.9, stroke * 0.9);
        } else {
            // A lightning bolt lying on its side.
            QPainterPath bolt;
            // The last three points mirror the first three through the centre, so a change to one
            // needs the same change, with opposite signs, to its partner.
            bolt.moveTo(centre + QPointF(-r * 0.55, r * 0.08));
            bolt.lineTo(centre + QPointF(-r * 0.05, -r * 0.22));
            bolt.lineTo(centre + QPointF(-r * 0.02, -r * 0.02));
            bolt.lineTo(centre + QPointF(r * 0.55, -r * 0.08));
            bolt.lineTo(centre + QPointF(r * 0.05, r * 0.22));
            bolt.lineTo(centre + QPointF(r * 0.02, r * 0.02));
            bolt.closeSubpath();
            painter.drawPath(bolt);
        }
    }
    painter.restore();
}

} // namespace velquin::ScreenSaveSymbol
