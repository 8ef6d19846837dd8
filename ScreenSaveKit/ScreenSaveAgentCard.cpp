/*
 * Measures and draws one agent's card from a single layout calculation. CardLayout turns a width
 * and two line limits into text blocks and a natural height; naturalHeight asks it for the most
 * generous limits, while paint lets fittedLayout search for the largest limits that fit the cell
 * it was given. The header is then placed from the top of the content and the two rows from its
 * bottom, so spare height collects between them. Only the shadow image is kept between frames, in
 * the image cache; the rest is computed anew for each paint.
 */
#include "ScreenSaveKit/ScreenSaveAgentCard.h"

#include "ScreenSaveKit/ScreenSaveAgentCardText.h"
#include "ScreenSaveKit/ScreenSaveImageCache.h"
#include "ScreenSaveKit/ScreenSavePainting.h"
#include "ScreenSaveKit/ScreenSaveStatusOrb.h"
#include "ScreenSaveKit/ScreenSaveSymbol.h"
#include "ScreenSaveKit/ScreenSaveTextBlock.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velquin {

namespace {

using ScreenSavePainting::Design;

constexpr double columnSpacing = 18;
constexpr double headerSpacing = 15;
constexpr double cornerRadius = 22;
constexpr double labelIconGap = 4;

QFont titleFont() { return ScreenSavePainting::font(20, QFont::DemiBold, 0, Design::rounded); }
QFont locationFont() { return ScreenSavePainting::font(11, QFont::Medium, 0, Design::rounded); }
QFont smallFont() { return ScreenSavePainting::font(9, QFont::Bold, 1.1, Design::rounded); }
QFont rowFont() { return ScreenSavePainting::font(9, QFont::Bold, 0, Design::rounded); }

// Rounded up, so rows stacked by this height never get less than the font asks for.
double lineHeight(const QFont &font) { return std::ceil(QFontMetricsF(font).height()); }

// Where everything of one card goes, for a width and line limits of the title and location.
struct CardLayout {
    ScreenSaveTextBlock title;
    ScreenSaveTextBlock location;
    QString pillText;
    QSizeF pill;
    double titleWidth = 0;
    double headerHeight = 0;
    double rowHeight = 0;
    double height = 0; // natural, without the minimum

    // Works from measurements alone and draws nothing, so naturalHeight can use it without a
    // painter. The order matters: the pill's width decides the title width, which decides how the
    // text wraps and so the header's height.
    CardLayout(const ScreenSaveAgentSnapshot &agent, double width, int titleLines, int locationLines)
    {
        // Kept at 1 or more, so a cell narrower than its own padding does not give a negative
        // width.
        const double content = std::max(width - 2 * ScreenSaveAgentCard::padding, 1.0);
        pillText = QString::fromStdString(ScreenSaveAgentCardText::statusPillText(agent.status));
        // The extra 20 and 12 are 10 points of padding on the left and right and 6 above and
        // below; paint draws the pill's text at that same (10, 6) offset, so change them together.
        pill = QSizeF(ScreenSaveTextBlock::naturalWidth(pillText, smallFont()) + 20, lineHeight(smallFont()) + 12);
        // Orb, title column, a flexible gap of at least 8 and the pill, 15 apart.
        titleWidth = std::max(content - ScreenSaveStatusOrb::size - 3 * headerSpacing - 8 - pill.width(), 40.0);
        title =
            ScreenSaveTextBlock(ScreenSavePainting::displayField(agent.taskTitle), titleFont(), titleWidth, titleLines);
        location = ScreenSaveTextBlock(ScreenSavePainting::displayField(ScreenSaveAgentCardText::locationLine(agent)),
                                       locationFont(), titleWidth, locationLines);
        // The tallest of the three header parts decides. With a row height of 11, the fixed parts
        // below add 48 + 54 + 2 + 22 = 126, so a header of up to 64 still fits the minimum height
        // of 190.
        headerHeight =
            std::max({ScreenSaveStatusOrb::size, title.size().height() + 5 + location.size().height(), pill.height()});
        rowHeight = lineHeight(rowFont());
        // Header, a gap of at least 2, the agent row and the state row, 18 apart, inside the padding.
        height = 2 * ScreenSaveAgentCard::padding + headerHeight + 3 * columnSpacing + 2 + 2 * rowHeight;
    }
};

CardLayout fittedLayout(const ScreenSaveAgentSnapshot &agent, double width, double height)
{
    // Tries title and location limits in the order 3/2, 3/1, 2/2, 2/1, 1/2, 1/1: the second
    // location line goes before each title line does.
    for (int titleLines = 3; titleLines >= 1; --titleLines) {
        for (int locationLines = 2; locationLines >= 1; --locationLines) {
            CardLayout layout(agent, width, titleLines, locationLines);
            // The half point of tolerance keeps rounding in the cell's height from costing a line
            // of text. The 1/1 layout is taken even when it is too tall, since there is nothing
            // left to give up.
            if (layout.height <= height + 0.5 || (titleLines == 1 && locationLines == 1))
                return layout;
        }
    }
    return CardLayout(agent, width, 1, 1);
}

// The soft shadow under the card, blurred on a quarter-size layer.
void paintShadow(QPainter &painter, const QRectF &card, const QColor &color)
{
    constexpr double scale = 0.25;
    constexpr double sigma = 12; // a 24-point shadow radius
    // Three sigmas on each side leave room for the blur to fade out before the layer's edge.
    const double margin = 3 * sigma;
    // A 400 by 200 card gives (400 + 72) / 4 = 118 by (200 + 72) / 4 = 68 pixels. Rounding up lets
    // cards that differ by less than a layer pixel share one image.
    const QSize layerSize(int(std::ceil((card.width() + 2 * margin) * scale)),
                          int(std::ceil((card.height() + 2 * margin) * scale)));
    if (layerSize.isEmpty())
        return;
    // Cards of one size and status share their shadow, from frame to frame.
    const QString key =
        QStringLiteral("card-shadow/%1x%2/%3").arg(layerSize.width()).arg(layerSize.height()).arg(color.rgba());
    // The drawing must depend on nothing outside the key, or a cached image would be wrong for the
    // next card that finds it. That is why the rectangle below is derived from the layer's size
    // and not from the card's: 118 / 0.25 - 72 = 400.
    const QImage layer = ScreenSaveImageCache::image(key, [&] {
        QImage image(layerSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter layerPainter(&image);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.scale(scale, scale);
        layerPainter.setPen(Qt::NoPen);
        layerPainter.setBrush(color);
        layerPainter.drawRoundedRect(QRectF(margin, margin, double(layerSize.width()) / scale - 2 * margin,
                                            double(layerSize.height()) / scale - 2 * margin),
                                     cornerRadius, cornerRadius);
        // The painter has to let go of the image before the blur works on its pixels.
        layerPainter.end();
        // Sigma is given in layer pixels, so 12 points become 3.
        ScreenSavePainting::boxBlur(image, sigma * scale);
        return image;
    });
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the small layer back to full size, margin included, and moves it 8 points down so
    // the shadow shows mostly below the card.
    painter.drawImage(
        QRectF(card.left() - margin, card.top() - margin + 8, card.width() + 2 * margin, card.height() + 2 * margin),
        layer);
    painter.restore();
}

// An icon and a text, as one label; returns the width it took.
double paintLabel(QPainter &painter, std::string_view symbol, const QString &text, QPointF topLeft, double width,
                  double height, const QColor &color, const QFont &font)
{
    // The icon is a square of at most 11 points, centred in the row. labelWidth repeats this sum,
    // so a change here must be made there too or the reserved widths no longer match what is
    // drawn.
    const double iconSide = std::min(height, 11.0);
    ScreenSaveSymbol::paint(painter, symbol,
                            QRectF(topLeft.x(), topLeft.y() + (height - iconSide) / 2, iconSide, iconSide), color, 1.3);
    const double textLeft = iconSide + labelIconGap;
    const ScreenSaveTextBlock block = ScreenSaveTextBlock::line(text, font, std::max(width - textLeft, 0.0));
    block.draw(painter, topLeft + QPointF(textLeft, 0), color);
    // Counts the text as laid out, not the width offered, so the next item follows a short label
    // closely.
    return textLeft + block.size().width();
}

double labelWidth(const QString &text, const QFont &font)
{
    return std::min(lineHeight(font), 11.0) + labelIconGap + ScreenSaveTextBlock::naturalWidth(text, font);
}

} // namespace

double ScreenSaveAgentCard::naturalHeight(double width) const
{
    // Uses the same limits that fittedLayout tries first, so a cell of this height gets the full
    // text.
    return std::max(minimumHeight, CardLayout(agent, width, 3, 2).height);
}

void ScreenSaveAgentCard::paint(QPainter &painter, const QRectF &cell) const
{
    const ScreenSaveColor status = theme.statusColor(agent.status);
    const bool blocked = agent.status == ScreenSaveStatus::blocked;
    // Fitted to the actual cell, which can be shorter than naturalHeight asked for.
    const CardLayout layout = fittedLayout(agent, cell.width(), cell.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Chrome: shadow, fill, and a border stroked inside the edge.
    paintShadow(painter, cell, ScreenSavePainting::qColor(status, blocked ? 0.18 : 0.06));
    const double borderWidth = blocked ? 1.5 : 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenSavePainting::qColor(theme.elevated, 0.8));
    painter.drawRoundedRect(cell, cornerRadius, cornerRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ScreenSavePainting::qColor(status, blocked ? 0.55 : 0.2), borderWidth));
    // A pen is centred on its path, so moving the path in by half the width keeps the whole stroke
    // inside the cell. For a blocked card that is 0.75, with the radius reduced to 21.25 to stay
    // concentric with the fill.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);

    const QRectF content = cell.adjusted(padding, padding, -padding, -padding);
    painter.setClipRect(cell);

    // Header row, top-aligned: orb, title column, pill at the trailing edge.
    const ScreenSaveStatusOrb orb{agent.status, reduceMotion, theme};
    orb.paint(painter, content.topLeft() + QPointF(ScreenSaveStatusOrb::size / 2, ScreenSaveStatusOrb::size / 2), now);
    const double titleLeft = content.left() + ScreenSaveStatusOrb::size + headerSpacing;
    layout.title.draw(painter, QPointF(titleLeft, content.top()), ScreenSavePainting::qColor(theme.primaryText));
    layout.location.draw(painter, QPointF(titleLeft, content.top() + layout.title.size().height() + 5),
                         ScreenSavePainting::qColor(theme.secondaryText));
    const QRectF pill(content.right() - layout.pill.width(), content.top(), layout.pill.width(), layout.pill.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenSavePainting::qColor(status, 0.12));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    ScreenSaveTextBlock::line(layout.pillText, smallFont(), pill.width())
        .draw(painter, pill.topLeft() + QPointF(10, 6), ScreenSavePainting::qColor(status));

    // The two bottom rows sit on the bottom edge; the flexible gap above them takes the slack.
    const double stateTop = content.bottom() - layout.rowHeight;
    const double agentTop = stateTop - columnSpacing - layout.rowHeight;
    const QFont font = rowFont();

    // Agent row: name, model, remote marker, 8 apart; the names give way when the row is full.
    const QColor secondary = ScreenSavePainting::qColor(theme.secondaryText);
    const QString agentName = ScreenSavePainting::displayField(agent.agentName);
    const QString model = agent.modelName ? ScreenSavePainting::displayField(*agent.modelName) : QString();
    const QString remote = QStringLiteral("REMOTE");
    // Space is given out in order of priority: the remote marker in full, then the model, then the
    // name with what remains.
    double room = content.width();
    if (agent.isRemote)
        room -= labelWidth(remote, font) + 8;
    double modelRoom = 0;
    if (agent.modelName) {
        const double modelNatural = ScreenSaveTextBlock::naturalWidth(model, font);
        const double nameNatural = labelWidth(agentName, font);
        // The model keeps its full width if both fit, otherwise at most 40 percent of the room.
        // With 232 points, a name of 120 and a model of 150 need 278, so the model gets 92.8 and
        // the name 232 - 100.8 = 131.2.
        modelRoom = nameNatural + 8 + modelNatural <= room ? modelNatural : std::min(modelNatural, room * 0.4);
        room -= modelRoom + 8;
    }
    double x = content.left();
    x += paintLabel(painter, "terminal", agentName, QPointF(x, agentTop), std::max(room, 0.0), layout.rowHeight,
                    secondary, font) +
         8;
    if (agent.modelName) {
        const ScreenSaveTextBlock block = ScreenSaveTextBlock::line(model, font, modelRoom);
        block.draw(painter, QPointF(x, agentTop), secondary);
        x += block.size().width() + 8;
    }
    if (agent.isRemote)
        paintLabel(painter, "network", remote, QPointF(x, agentTop), labelWidth(remote, font), layout.rowHeight,
                   secondary, font);

    // State row: the state in the status colour, the elapsed time at the trailing edge.
    const std::optional<std::string> elapsed = ScreenSaveAgentCardText::elapsedText(agent, now);
    // The elapsed time is measured and placed first at its full width; the state text then gets
    // the rest less a gap of 8, so a long state is shortened and cannot run into the clock.
    double elapsedWidth = 0;
    if (elapsed) {
        const QString text = QString::fromStdString(*elapsed);
        elapsedWidth = labelWidth(text, font);
        paintLabel(painter, "clock", text, QPointF(content.right() - elapsedWidth, stateTop), elapsedWidth,
                   layout.rowHeight, ScreenSavePainting::qColor(theme.secondaryText, 0.62), font);
    }
    const double stateRoom = content.width() - (elapsed ? elapsedWidth + 8 : 0);
    ScreenSaveTextBlock::line(ScreenSavePainting::displayField(ScreenSaveAgentCardText::stateLine(agent)), font,
                              std::max(stateRoom, 0.0))
        .draw(painter, QPointF(content.left(), stateTop), ScreenSavePainting::qColor(status));

    painter.restore();
}

} // namespace velquin
