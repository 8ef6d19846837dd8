/*
 * Lays out one line of small text from the trailing edge inwards: the exit hint, the display text
 * if there is one, then the privacy note in whatever is left. A running right edge carries the
 * space used from one block to the next. Measuring and painting share one font, so the height a
 * caller reserves matches what is drawn.
 */
#include "ScreenSaveKit/ScreenSaveFooter.h"

#include "ScreenSaveKit/ScreenSaveDashboardText.h"
#include "ScreenSaveKit/ScreenSavePainting.h"
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QPainter>

#include <algorithm>

namespace velquin {

namespace {

constexpr double spacing = 8;

QFont footerFont() { return ScreenSavePainting::font(8, QFont::Bold, 1.2, ScreenSavePainting::Design::rounded); }

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

} // namespace

double ScreenSaveFooter::height() const
{
    // One sample letter gives the line height; the huge width keeps the limit from mattering.
    return ScreenSaveTextBlock::line(QStringLiteral("S"), footerFont(), 1e6).size().height();
}

void ScreenSaveFooter::paint(QPainter &painter, const QRectF &row) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = footerFont();
    const QColor color = ScreenSavePainting::qColor(theme.secondaryText, 0.62);
    // One top for all the blocks keeps the texts on the same line.
    const double top = row.center().y() - height() / 2;

    // The trailing texts keep their natural widths; the privacy note gives way when space runs out.
    double right = row.right();
    const ScreenSaveTextBlock exit =
        ScreenSaveTextBlock::line(text(ScreenSaveDashboardText::exitHint), font, row.width());
    right -= exit.size().width();
    exit.draw(painter, QPointF(right, top), color);
    if (const std::optional<std::string> display =
            ScreenSaveDashboardText::footerDisplayText(screenIndex, screenCount)) {
        const ScreenSaveTextBlock block = ScreenSaveTextBlock::line(QString::fromStdString(*display), font, 1e6);
        right -= spacing + block.size().width();
        block.draw(painter, QPointF(right, top), color);
    }
    // In a row from 0 to 800 with a hint 200 wide and a display text 100 wide, right goes to 600,
    // then 492, and the note gets 484. The floor of 0 covers trailing texts that fill the row.
    ScreenSaveTextBlock::line(text(ScreenSaveDashboardText::privacyNote), font,
                              std::max(right - spacing - row.left(), 0.0))
        .draw(painter, QPointF(row.left(), top), color);
    painter.restore();
}

} // namespace velquin
