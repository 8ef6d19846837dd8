/*
 * Lays out and paints one screen's dashboard: header, footer and between them a page of agent
 * cards or the empty state. ScreenSaveGridLayout chooses the page for the current time,
 * contentArea finds the space left for it, and gridCells turns that page into card frames. cells
 * and paint both take this path, so the reported frames are those of the page at rest. Nothing is
 * remembered between frames; even the outgoing page of a transition is found again by asking the
 * layout about an earlier time.
 */
#include "ScreenSaveKit/ScreenSaveDashboard.h"

#include "ScreenSaveKit/ScreenSaveAgentCard.h"
#include "ScreenSaveKit/ScreenSaveEmptyState.h"
#include "ScreenSaveKit/ScreenSaveFooter.h"
#include "ScreenSaveKit/ScreenSaveGridLayout.h"
#include "ScreenSaveKit/ScreenSaveHeader.h"
#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace velquin {

namespace {

// Cards of one page, laid out row by row in snapshot order, centred in `area`.
std::vector<ScreenSaveDashboard::Cell> gridCells(const QRectF &area, const ScreenSaveGridLayout &layout,
                                                 const ScreenSaveGridLayout::Page &page,
                                                 const ScreenSaveDashboard &dashboard)
{
    const std::int64_t visible = page.rangeEnd - page.rangeStart;
    if (visible <= 0)
        return {};
    const std::vector<ScreenSaveGridLayout::Column> columns = layout.columns(visible);
    const auto columnCount = std::int64_t(columns.size());
    const double spacing = layout.spacing;
    // Shares the width equally after the gaps: 1200 points with three columns and gaps of 20 give
    // (1200 - 40) / 3, about 386.7, before the limits apply. The lower limit is itself held to the
    // area's width, so a single column does not outgrow a narrow area.
    const double columnWidth =
        std::clamp((area.width() - spacing * double(columnCount - 1)) / double(columnCount),
                   std::min(columns.front().minimumWidth, area.width()), columns.front().maximumWidth);
    const double gridWidth = columnWidth * double(columnCount) + spacing * double(columnCount - 1);
    // Rounds up, so 7 cards in 3 columns make (7 + 2) / 3 = 3 rows, the last with one card.
    const std::int64_t rowCount = (visible + columnCount - 1) / columnCount;

    std::vector<ScreenSaveAgentCard> cards;
    cards.reserve(std::size_t(visible));
    for (std::int64_t position = page.rangeStart; position < page.rangeEnd; ++position)
        cards.push_back(
            {dashboard.snapshot.agents[std::size_t(position)], dashboard.now, dashboard.theme, dashboard.reduceMotion});

    // A row is as tall as its tallest card; rows that would overflow the area share it instead.
    std::vector<double> rowHeights(std::size_t(rowCount), ScreenSaveAgentCard::minimumHeight);
    // Needs the final column width, because a narrower card wraps its title onto more lines and
    // grows taller.
    for (std::size_t index = 0; index < cards.size(); ++index) {
        double &row = rowHeights[index / std::size_t(columnCount)];
        row = std::max(row, cards[index].naturalHeight(columnWidth));
    }
    double gridHeight = spacing * double(rowCount - 1);
    for (double row : rowHeights)
        gridHeight += row;
    if (gridHeight > area.height()) {
        // An area of 620 with three rows and gaps of 20 gives each row (620 - 40) / 3, about
        // 193.3. Taller rows are cut to that and shorter ones keep their height; no row is set
        // below the card's minimum. The cards then drop text lines to fit.
        const double share = std::max((area.height() - spacing * double(rowCount - 1)) / double(rowCount), 1.0);
        for (double &row : rowHeights)
            row = std::min(row, std::max(share, ScreenSaveAgentCard::minimumHeight));
        gridHeight = spacing * double(rowCount - 1);
        for (double row : rowHeights)
            gridHeight += row;
    }

    std::vector<ScreenSaveDashboard::Cell> cells;
    cells.reserve(std::size_t(visible));
    // The block is centred as a whole, using the full column count, so an incomplete last row
    // starts at the left edge like the others.
    const double left = area.center().x() - gridWidth / 2;
    double top = area.center().y() - gridHeight / 2;
    for (std::int64_t row = 0; row < rowCount; ++row) {
        for (std::int64_t column = 0; column < columnCount; ++column) {
            const std::int64_t index = row * columnCount + column;
            if (index >= visible)
                break;
            // Stores the index into the snapshot's agents, not the position on the page: on a page
            // starting at 6, the second card refers to agent 7.
            cells.push_back(
                {std::size_t(page.rangeStart + index), QRectF(left + double(column) * (columnWidth + spacing), top,
                                                              columnWidth, rowHeights[std::size_t(row)])});
        }
        top += rowHeights[std::size_t(row)] + spacing;
    }
    return cells;
}

void paintGrid(QPainter &painter, const QRectF &area, const ScreenSaveGridLayout &layout,
               const ScreenSaveGridLayout::Page &page, const ScreenSaveDashboard &dashboard)
{
    for (const ScreenSaveDashboard::Cell &cell : gridCells(area, layout, page, dashboard))
        ScreenSaveAgentCard{dashboard.snapshot.agents[cell.agent], dashboard.now, dashboard.theme,
                            dashboard.reduceMotion}
            .paint(painter, cell.frame);
}

} // namespace

std::vector<ScreenSaveDashboard::Cell> ScreenSaveDashboard::cells(const QRectF &bounds) const
{
    // The layout must be made from the same bounds and agent count as in paint, or these frames
    // would not match what is drawn.
    const ScreenSaveGridLayout layout(bounds.width(), bounds.height(), std::int64_t(snapshot.agents.size()));
    const ScreenSaveGridLayout::Page page = layout.page(now);
    return gridCells(contentArea(bounds, layout, page), layout, page, *this);
}

QRectF ScreenSaveDashboard::contentArea(const QRectF &bounds, const ScreenSaveGridLayout &layout,
                                        const ScreenSaveGridLayout::Page &page) const
{
    const QRectF inner = bounds.adjusted(layout.edgePadding, verticalPadding, -layout.edgePadding, -verticalPadding);
    // The header is built with the same values as in paint, because its height decides where the
    // cards begin. Page numbers count from 0 inside and from 1 on screen.
    const double headerHeight = ScreenSaveHeader{snapshot, now, page.index + 1, page.count, theme}.height();
    const double footerHeight = ScreenSaveFooter{screenIndex, screenCount, theme}.height();
    // At least 1 point high, so a very small screen does not produce an inverted rectangle.
    return QRectF(inner.left(), inner.top() + headerHeight + sectionSpacing, inner.width(),
                  std::max(inner.height() - headerHeight - footerHeight - 2 * sectionSpacing, 1.0));
}

void ScreenSaveDashboard::paint(QPainter &painter, const QRectF &bounds) const
{
    const ScreenSaveGridLayout layout(bounds.width(), bounds.height(), std::int64_t(snapshot.agents.size()));
    const ScreenSaveGridLayout::Page page = layout.page(now);
    const QRectF inner = bounds.adjusted(layout.edgePadding, verticalPadding, -layout.edgePadding, -verticalPadding);

    const ScreenSaveHeader header{snapshot, now, page.index + 1, page.count, theme};
    const double headerHeight = header.height();
    header.paint(painter, QRectF(inner.left(), inner.top(), inner.width(), headerHeight));

    const ScreenSaveFooter footer{screenIndex, screenCount, theme};
    const double footerHeight = footer.height();
    footer.paint(painter, QRectF(inner.left(), inner.bottom() - footerHeight, inner.width(), footerHeight));

    const QRectF content = contentArea(bounds, layout, page);
    // An empty page range means there are no cards to draw, so the connection's state is shown
    // instead and the transition below is skipped.
    if (page.rangeEnd <= page.rangeStart) {
        ScreenSaveEmptyState{snapshot.connection, theme}.paint(painter, content);
        return;
    }

    // Just after a slot starts, the last page fades and shrinks away while the new one comes in.
    const double intoSlot =
        std::fmod(ScreenSavePainting::animationTime(now), double(ScreenSaveGridLayout::pageSeconds));
    const ScreenSaveGridLayout::Page previous =
        layout.page(now - std::chrono::seconds(ScreenSaveGridLayout::pageSeconds));
    // With a single page the previous index equals the current one, so nothing fades.
    if (intoSlot >= 0 && intoSlot < pageTransitionSeconds && previous.index != page.index) {
        // Half a cosine wave runs from 0 to 1 with a soft start and end: a quarter of the way in,
        // progress is about 0.15, and at the middle it is 0.5.
        const double progress = (1 - std::cos(std::numbers::pi * intoSlot / pageTransitionSeconds)) / 2;
        auto paintScaled = [&](const ScreenSaveGridLayout::Page &shown, double scale, double opacity) {
            painter.save();
            painter.setOpacity(opacity);
            // Moving the centre to the origin and back makes the page scale about the middle of
            // the content instead of the painter's origin.
            painter.translate(content.center());
            painter.scale(scale, scale);
            painter.translate(-content.center());
            paintGrid(painter, content, layout, shown, *this);
            painter.restore();
        };
        // The old page goes first so the new one lies on top. At progress 0.5 both are at scale
        // 0.9925 and half opacity; at 1 the new page has reached full size, so the change to the
        // plain painting below shows no jump.
        paintScaled(previous, 1 - 0.015 * progress, 1 - progress);
        paintScaled(page, 0.985 + 0.015 * progress, progress);
        return;
    }
    paintGrid(painter, content, layout, page, *this);
}

} // namespace velquin
