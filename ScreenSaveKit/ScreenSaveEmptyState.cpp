/*
 * Draws a symbol, a title and a message as one column centred in the given area. The wording and
 * symbol colour come from the dashboard texts, chosen by the connection. Both texts are laid out
 * before anything is painted, because the column's top depends on their heights.
 */
#include "ScreenSaveKit/ScreenSaveEmptyState.h"

#include "ScreenSaveKit/ScreenSaveDashboardText.h"
#include "ScreenSaveKit/ScreenSavePainting.h"
#include "ScreenSaveKit/ScreenSaveSymbol.h"
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QPainter>

namespace velquin {

namespace {

using ScreenSavePainting::Design;

constexpr double symbolSide = 42;
constexpr double spacing = 18;

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

} // namespace

void ScreenSaveEmptyState::paint(QPainter &painter, const QRectF &area) const
{
    const ScreenSaveDashboardText::EmptyState state = ScreenSaveDashboardText::emptyState(connection, theme);
    const double width = area.width();
    const ScreenSaveTextBlock title(text(state.title),
                                    ScreenSavePainting::font(24, QFont::DemiBold, 0, Design::rounded), width, 2);
    const ScreenSaveTextBlock message(text(state.message),
                                      ScreenSavePainting::font(12, QFont::Medium, 0, Design::rounded), width, 3);
    // With a title 30 high and a message 15 high this is 42 + 18 + 30 + 18 + 15 = 123, so the
    // column starts 61.5 above the centre.
    const double height = symbolSide + spacing + title.size().height() + spacing + message.size().height();
    double top = area.center().y() - height / 2;

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    ScreenSaveSymbol::paint(painter, state.symbol,
                            QRectF(area.center().x() - symbolSide / 2, top, symbolSide, symbolSide),
                            ScreenSavePainting::qColor(state.symbolColor), 0.6);
    // From here top moves down by the same amounts that were summed into height; a gap changed in
    // one place only would push the column off centre.
    top += symbolSide + spacing;
    title.drawCentred(painter, area.center().x(), top, ScreenSavePainting::qColor(theme.primaryText));
    top += title.size().height() + spacing;
    message.drawCentred(painter, area.center().x(), top, ScreenSavePainting::qColor(theme.secondaryText));
    painter.restore();
}

} // namespace velquin
