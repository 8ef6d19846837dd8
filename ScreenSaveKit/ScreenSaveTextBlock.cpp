/*
 * Breaks text into finished strings once, when a block is built, so drawing only has to place
 * them. The wrapping constructor lets QTextLayout find the breaks, while the single-line factory
 * needs only font metrics. Both keep the line height, ascent and total size that the two drawing
 * methods and callers rely on.
 */
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velquin {

ScreenSaveTextBlock::ScreenSaveTextBlock(const QString &text, const QFont &font, double width, int maxLines)
    : m_font(font)
{
    const QFontMetricsF metrics(font);
    // Rounded up so baselines lie a whole number of units apart; the block's height is this step
    // times the line count.
    m_lineHeight = std::ceil(metrics.height());
    m_ascent = metrics.ascent();
    // Zero or negative limits are raised to 1, so the loop below always has room for a line.
    width = std::max(width, 1.0);
    maxLines = std::max(maxLines, 1);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double widest = 0;
    while (int(m_lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength());
        // True only on the last allowed line with text left over: with two lines allowed and 50
        // characters, a second line covering 20 to 35 is replaced by everything from 20 on, elided
        // to the width.
        if (int(m_lines.size()) == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // The last allowed line takes the rest of the text and ends in an ellipsis.
            QString rest = text.mid(line.textStart());
            // This line is not wrapped again, so a forced break inside the rest becomes a space
            // and keeps its words apart.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            m_lines.append(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
        } else {
            QString kept = piece;
            // The separator has already done its work as a break and must not be drawn or
            // measured.
            kept.remove(QChar::LineSeparator);
            m_lines.append(kept.trimmed());
        }
        widest = std::max(widest, std::min(width, metrics.horizontalAdvance(m_lines.back())));
    }
    layout.endLayout();
    // Even a block without text has one line, so it still takes up one line's height.
    if (m_lines.isEmpty())
        m_lines.append(QString());
    m_size = QSizeF(widest, m_lineHeight * double(m_lines.size()));
}

ScreenSaveTextBlock ScreenSaveTextBlock::line(const QString &text, const QFont &font, double width)
{
    ScreenSaveTextBlock block;
    block.m_font = font;
    const QFontMetricsF metrics(font);
    block.m_lineHeight = std::ceil(metrics.height());
    block.m_ascent = metrics.ascent();
    QString flat = text;
    flat.replace(QChar::LineSeparator, QLatin1Char(' '));
    block.m_lines.append(metrics.horizontalAdvance(flat) <= width ? flat
                                                                  : metrics.elidedText(flat, Qt::ElideRight, width));
    // A negative width counts as zero here, so the reported size never goes below it.
    block.m_size =
        QSizeF(std::min(std::max(width, 0.0), metrics.horizontalAdvance(block.m_lines.back())), block.m_lineHeight);
    return block;
}

double ScreenSaveTextBlock::naturalWidth(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

void ScreenSaveTextBlock::draw(QPainter &painter, QPointF topLeft, const QColor &color) const
{
    painter.setFont(m_font);
    painter.setPen(color);
    // Drawing text at a point places its baseline there, so the ascent is added to reach it from
    // the top edge.
    double baseline = topLeft.y() + m_ascent;
    for (const QString &text : m_lines) {
        painter.drawText(QPointF(topLeft.x(), baseline), text);
        baseline += m_lineHeight;
    }
}

void ScreenSaveTextBlock::drawCentred(QPainter &painter, double centreX, double top, const QColor &color) const
{
    painter.setFont(m_font);
    painter.setPen(color);
    const QFontMetricsF metrics(m_font);
    double baseline = top + m_ascent;
    for (const QString &text : m_lines) {
        // Each line is shifted by half of its own width, not the block's, so short lines are
        // centred too.
        painter.drawText(QPointF(centreX - metrics.horizontalAdvance(text) / 2, baseline), text);
        baseline += m_lineHeight;
    }
}

} // namespace velquin
