/*
 * Lays several styled pieces out as one wrapped text and paints them. Measuring and painting go
 * through the same layOut call, without and with a painter, so the height reported for a width
 * matches what is drawn at it. No layout is cached: each height query and each paint starts again
 * from the stored runs and the line limit.
 */
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace velquin {

StyledRunsLabel::StyledRunsLabel(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StyledRunsLabel::setRuns(std::vector<Run> runs)
{
    m_runs = std::move(runs);
    // New runs can change the height, so the parent layout must ask again; the update below
    // repaints even when the size stays the same.
    updateGeometry();
    update();
}

QString StyledRunsLabel::text() const
{
    QString joined;
    for (const Run &run : m_runs)
        joined += run.text;
    return joined;
}

// Zero or a negative count means no limit.
void StyledRunsLabel::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    updateGeometry();
}

int StyledRunsLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return layOut(width - margins.left() - margins.right(), nullptr) + margins.top() + margins.bottom();
}

QSize StyledRunsLabel::sizeHint() const
{
    const int width = 360;
    return {width, heightForWidth(width)};
}

// Follows the current width, but measures at no less than 40, so a widget that is still very
// narrow does not ask for a huge height.
QSize StyledRunsLabel::minimumSizeHint() const { return {40, heightForWidth(std::max(width(), 40))}; }

void StyledRunsLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QMargins margins = contentsMargins();
    painter.translate(margins.left(), margins.top());
    layOut(width() - margins.left() - margins.right(), &painter);
}

int StyledRunsLabel::layOut(int width, QPainter *painter) const
{
    if (m_runs.empty() || width <= 0)
        return 0;
    const QString joined = text();
    QFont base = m_runs.front().font;
    QTextLayout layout(joined, base);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run &run : m_runs) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.colour);
        // Ranges are offsets into the joined text: runs of 5 and 3 characters give start 0, length
        // 5 and start 5, length 3.
        formats.append({start, static_cast<int>(run.text.size()), format});
        start += static_cast<int>(run.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int count = 0;
    bool truncated = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
        // Stops before another line is created. With a limit of 2 and 60 characters, a second line
        // ending at 40 leaves 20 over and counts as truncated.
        if (m_maximumLines > 0 && count == m_maximumLines) {
            truncated = line.textStart() + line.textLength() < joined.size();
            break;
        }
    }
    layout.endLayout();
    if (painter) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (truncated && i == layout.lineCount() - 1) {
                // The tail of the last allowed line, shortened with an ellipsis in the last run's look.
                const Run &tail = m_runs.back();
                QFontMetricsF metrics(tail.font);
                // Reaches to the end of the text, not of the line: elidedText adds its ellipsis
                // only when the string is wider than the width.
                const QString rest = joined.mid(line.textStart());
                const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
                painter->setFont(tail.font);
                painter->setPen(tail.colour);
                // drawText takes the baseline, hence the ascent on top of the line's upper edge.
                painter->drawText(QPointF(0, line.y() + line.ascent()), elided);
                continue;
            }
            line.draw(painter, QPointF(0, 0));
        }
    }
    // Rounded up so a fractional height does not clip the last line: 33.2 becomes 34.
    return static_cast<int>(std::ceil(y));
}

} // namespace velquin
