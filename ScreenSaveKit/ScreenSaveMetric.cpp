/*
 * Measures and paints a capsule with a number and a label side by side. Both methods build the
 * same two text blocks from the same fonts and use the same paddings, so a change in one must be
 * repeated in the other. Painting calls the measuring method first and places the texts inside the
 * capsule it gives.
 */
#include "ScreenSaveKit/ScreenSaveMetric.h"

#include "ScreenSaveKit/ScreenSavePainting.h"
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QPainter>

#include <algorithm>

namespace velquin {

namespace {

using ScreenSavePainting::Design;

QFont valueFont() { return ScreenSavePainting::font(18, QFont::Bold, 0, Design::rounded); }
QFont labelFont() { return ScreenSavePainting::font(8, QFont::Bold, 1.1, Design::rounded); }

} // namespace

QSizeF ScreenSaveMetric::size() const
{
    const ScreenSaveTextBlock number = ScreenSaveTextBlock::line(QString::number(value), valueFont(), 1e6);
    const ScreenSaveTextBlock text = ScreenSaveTextBlock::line(label, labelFont(), 1e6);
    // A number 20 wide and a label 40 wide give 14 + 20 + 8 + 40 + 14 = 96. The height is the
    // taller text plus 20, which leaves 10 above and below it.
    return {14 + number.size().width() + 8 + text.size().width() + 14,
            std::max(number.size().height(), text.size().height()) + 20};
}

void ScreenSaveMetric::paint(QPainter &painter, QPointF topLeft) const
{
    const QSizeF chip = size();
    const QRectF capsule(topLeft, chip);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ScreenSavePainting::qColor(theme.elevated, 0.74));
    painter.setPen(QPen(ScreenSavePainting::qColor(theme.hairline, 0.7), 1));
    // A corner radius of half the height turns the ends into half circles.
    painter.drawRoundedRect(capsule, chip.height() / 2, chip.height() / 2);

    const ScreenSaveTextBlock number = ScreenSaveTextBlock::line(QString::number(value), valueFont(), 1e6);
    const ScreenSaveTextBlock text = ScreenSaveTextBlock::line(label, labelFont(), 1e6);
    // Both texts are centred on this line, so the smaller label sits level with the number.
    const double middle = capsule.center().y();
    number.draw(painter, QPointF(capsule.left() + 14, middle - number.size().height() / 2),
                ScreenSavePainting::qColor(color));
    text.draw(painter, QPointF(capsule.left() + 14 + number.size().width() + 8, middle - text.size().height() / 2),
              ScreenSavePainting::qColor(theme.secondaryText));
    painter.restore();
}

} // namespace velquin
