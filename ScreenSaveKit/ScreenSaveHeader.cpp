/*
 * Paints the top row in two halves that share its width. The clock, page indicator and two metrics
 * are placed from the right edge inwards, each moving a running edge to the left; the brand then
 * gets the room that remains. Everything is centred on the row's middle, so blocks of different
 * heights line up. The caller asks for the height first and passes a row back to paint.
 */
#include "ScreenSaveKit/ScreenSaveHeader.h"

#include "ScreenSaveKit/ScreenSaveDashboardText.h"
#include "ScreenSaveKit/ScreenSaveMetric.h"
#include "ScreenSaveKit/ScreenSavePainting.h"
#include "ScreenSaveKit/ScreenSaveSymbol.h"
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace velquin {

namespace {

using ScreenSavePainting::Design;

constexpr double brandIcon = 34;

// These fonts are shared by measuring and painting; a size set anywhere else would let the row
// height and the drawn text drift apart.
QFont brandFont() { return ScreenSavePainting::font(20, QFont::Bold, 2.4, Design::rounded); }
QFont subtitleFont() { return ScreenSavePainting::font(9, QFont::DemiBold, 2, Design::rounded); }
QFont pageFont() { return ScreenSavePainting::font(11, QFont::DemiBold, 0, Design::monospaced); }
QFont clockFont() { return ScreenSavePainting::font(18, QFont::Medium, 0, Design::rounded); }

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

ScreenSaveMetric agentsMetric(const ScreenSaveSnapshot &snapshot, const ScreenSaveTheme &theme)
{
    return {std::int64_t(snapshot.agents.size()),
            text(ScreenSaveDashboardText::agentsMetricLabel(snapshot.agents.size())), theme.primaryText, theme};
}

ScreenSaveMetric needInputMetric(const ScreenSaveSnapshot &snapshot, const ScreenSaveTheme &theme)
{
    // Counted once, so the number shown and the colour chosen from it agree.
    const std::size_t waiting = ScreenSaveDashboardText::needInputCount(snapshot);
    return {std::int64_t(waiting), text(ScreenSaveDashboardText::needInputLabel),
            ScreenSaveDashboardText::needInputMetricColor(theme, waiting), theme};
}

double brandColumnHeight()
{
    // The 3 is the gap between title and subtitle, and paint repeats it; the two must change
    // together.
    return ScreenSaveTextBlock::line(QStringLiteral("V"), brandFont(), 1e6).size().height() + 3 +
           ScreenSaveTextBlock::line(QStringLiteral("V"), subtitleFont(), 1e6).size().height();
}

} // namespace

double ScreenSaveHeader::height() const
{
    // The tallest of icon, brand column and metric decides. The clock and page indicator are
    // centred in the row but not measured here.
    return std::max({brandIcon, brandColumnHeight(), agentsMetric(snapshot, theme).size().height()});
}

void ScreenSaveHeader::paint(QPainter &painter, const QRectF &row) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double middle = row.center().y();
    const QColor primary = ScreenSavePainting::qColor(theme.primaryText);

    // Trailing block first, right to left, so the brand knows how much room is left.
    double right = row.right();
    // A default QLocale follows the application's default locale, so the clock takes its format
    // from there.
    const QString clock = QString::fromStdString(ScreenSaveDashboardText::clockText(now, QLocale()));
    const ScreenSaveTextBlock clockBlock = ScreenSaveTextBlock::line(clock, clockFont(), 1e6);
    right -= clockBlock.size().width();
    clockBlock.draw(painter, QPointF(right, middle - clockBlock.size().height() / 2),
                    ScreenSavePainting::qColor(theme.primaryText, 0.86));
    // The gap after the clock. Without a page indicator the metrics start 18 to its left.
    right -= 8 + 10;
    if (const std::optional<std::string> page = ScreenSaveDashboardText::pageIndicatorText(pageNumber, pageCount)) {
        const ScreenSaveTextBlock pageBlock = ScreenSaveTextBlock::line(QString::fromStdString(*page), pageFont(), 1e6);
        // Another 14 comes off only when there is a page text, which puts it 32 from the clock;
        // the metrics then follow 24 further left.
        right -= 14 + pageBlock.size().width();
        pageBlock.draw(painter, QPointF(right, middle - pageBlock.size().height() / 2),
                       ScreenSavePainting::qColor(theme.secondaryText));
        right -= 14 + 10;
    }
    // Placement runs right to left, so the metric listed first ends up on the right and the agent
    // count reads before the need-input count.
    for (const ScreenSaveMetric &metric : {needInputMetric(snapshot, theme), agentsMetric(snapshot, theme)}) {
        const QSizeF size = metric.size();
        right -= size.width();
        metric.paint(painter, QPointF(right, middle - size.height() / 2));
        right -= 10;
    }

    // Brand block: the terminal symbol, then the title over the subtitle.
    ScreenSaveSymbol::paint(painter, "terminal.fill",
                            QRectF(row.left() + 4, middle - brandIcon / 2 + 4, brandIcon - 8, brandIcon - 8), primary);
    // The text starts after the full icon square plus 14, although the symbol itself is inset by 4
    // on each side.
    const double columnLeft = row.left() + brandIcon + 14;
    // The loop has already taken 10 after the last metric, so the brand stays at least 30 away
    // from it. With the row starting at 0 and right at 600, the column begins at 48 and room is
    // 532. When the trailing blocks use up the row, room is 0 rather than negative.
    const double room = std::max(right - 20 - columnLeft, 0.0);
    const ScreenSaveTextBlock title =
        ScreenSaveTextBlock::line(text(ScreenSaveDashboardText::brandTitle), brandFont(), room);
    const ScreenSaveTextBlock subtitle =
        ScreenSaveTextBlock::line(text(ScreenSaveDashboardText::brandSubtitle), subtitleFont(), room);
    // Centres the title and subtitle as one block, using the heights of the blocks actually drawn.
    const double top = middle - (title.size().height() + 3 + subtitle.size().height()) / 2;
    title.draw(painter, QPointF(columnLeft, top), primary);
    subtitle.draw(painter, QPointF(columnLeft, top + title.size().height() + 3),
                  ScreenSavePainting::qColor(theme.secondaryText));
    // Gives the caller back its painter state, including the render hints set above.
    painter.restore();
}

} // namespace velquin
