#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace velquin {

// Text wrapped into a width, at most `maxLines` lines, the last one cut with an ellipsis when the
// text goes on. Laid out once, measured, then drawn.
class ScreenSaveTextBlock {
public:
    ScreenSaveTextBlock() = default;
    ScreenSaveTextBlock(const QString &text, const QFont &font, double width, int maxLines);
    // One line, cut to `width` with an ellipsis when it is longer.
    static ScreenSaveTextBlock line(const QString &text, const QFont &font, double width);
    // The natural width of one unwrapped line.
    static double naturalWidth(const QString &text, const QFont &font);

    QSizeF size() const { return m_size; }
    int lineCount() const { return int(m_lines.size()); }
    const QStringList &lines() const { return m_lines; }
    // Draws with the block's top-left corner at `topLeft`.
    void draw(QPainter &painter, QPointF topLeft, const QColor &color) const;
    // Draws each line centred on `centreX`, the first one's top at `top`.
    void drawCentred(QPainter &painter, double centreX, double top, const QColor &color) const;

private:
    QFont m_font;
    QStringList m_lines;
    double m_lineHeight = 0;
    double m_ascent = 0;
    QSizeF m_size;
};

} // namespace velquin
