/*
 * Three notices that are built once and refilled in place: the constructors lay out the child
 * widgets, and set replaces their content without rebuilding them. The two framed ones share one
 * box painter but differ in its colours: one tints them from the colour last set, the other takes
 * them from the palette. The third paints nothing itself and passes its card to a nested note.
 */
#include "VelquinApp/WidgetKit/StatusBanner.h"

#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Call it only from the widget's own paintEvent, since Qt allows painting on a widget only there.
// The half-pixel inset puts the one-pixel border on pixel centres: a widget 100 wide gets a box
// from 0.5 to 99.5, so no side of the border is cut off.
void paintBox(QWidget *widget, const QColor &fill, const QColor &border)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

} // namespace

StatusBanner::StatusBanner(const QString &text, VadozSymbol symbol, const QColor &colour, QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // Made without text; the constructor's closing call to set fills it, so first content and
    // later changes take the same path. Both labels must exist before that call.
    m_text = styledLabel({}, expandedFont(11, QFont::DemiBold), colour, true);
    m_text->setObjectName(QStringLiteral("status-banner-text"));
    row->addWidget(m_text, 1);
    set(text, symbol, colour);
}

void StatusBanner::set(const QString &text, VadozSymbol symbol, const QColor &colour)
{
    // Kept because paintEvent derives both the fill and the border from it.
    m_colour = colour;
    m_icon->setPixmap(symbolIcon(symbol, colour, 13).pixmap(13, 13));
    PlainTextLabel::setText(m_text, text);
    setLabelColour(m_text, colour);
    // Repaints the whole box; changes to the labels cover only their own areas, not the tint
    // around them.
    update();
}

void StatusBanner::paintEvent(QPaintEvent *)
{
    paintBox(this, VadozPalette::withOpacity(m_colour, 0.12), VadozPalette::withOpacity(m_colour, 0.45));
}

// set decides whether the command and its button show, so call it before the banner is seen.
JumpNoticeBanner::JumpNoticeBanner(std::function<void()> copyAttachCommand, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("jump-notice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(5);
    m_text = styledLabel({}, expandedFont(10, QFont::Medium), VadozPalette::primaryText(), true);
    column->addWidget(m_text);
    auto *commandRow = new QHBoxLayout;
    commandRow->setSpacing(6);
    m_command =
        styledLabel({}, expandedFont(10, QFont::Normal, FontDesign::monospaced), VadozPalette::secondaryText(), true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandRow->addWidget(m_command, 1);
    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("jump-copy-attach"));
    m_copy->setFlat(true);
    m_copy->setIcon(symbolIcon(VadozSymbol::copy, VadozPalette::secondaryText()));
    m_copy->setToolTip(QStringLiteral("Copy attach command"));
    // The callback must hold a function, since calling an empty std::function throws.
    connect(m_copy, &QPushButton::clicked, this, std::move(copyAttachCommand));
    commandRow->addWidget(m_copy, 0, Qt::AlignTop);
    column->addLayout(commandRow);
}

void JumpNoticeBanner::set(const JumpNotice &notice)
{
    PlainTextLabel::setText(m_text, qs(notice.text));
    const bool hasCommand = notice.attachCommand.has_value();
    PlainTextLabel::setText(m_command, hasCommand ? qs(*notice.attachCommand) : QString());
    // A layout has no visibility of its own, so the row is hidden by hiding both its widgets; the
    // message then stands alone.
    m_command->setVisible(hasCommand);
    m_copy->setVisible(hasCommand);
}

void JumpNoticeBanner::paintEvent(QPaintEvent *) { paintBox(this, VadozPalette::elevated(), VadozPalette::hairline()); }

GoneCardView::GoneCardView(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_note = new AttentionNote(AttentionNote::Tone::neutral, {}, std::nullopt, std::nullopt, this);
    column->addWidget(m_note);
}

void GoneCardView::set(const GoneCard &card)
{
    // The tone stays neutral whatever the card holds; only its title and subtitle are used.
    m_note->set(AttentionNote::Tone::neutral, card.title, card.subtitle, std::nullopt);
}

} // namespace velquin
