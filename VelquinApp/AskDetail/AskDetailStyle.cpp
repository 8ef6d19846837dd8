#include "VelquinApp/AskDetail/AskDetailStyle.h"

#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace velquin {

namespace AskDetailStyle {

QColor colour(AskDetailTone tone)
{
    QColor base;
    switch (tone.colour) {
    case AskDetailColour::clear: return Qt::transparent;
    case AskDetailColour::vadozVoid: base = VadozPalette::vadozVoid(); break;
    case AskDetailColour::surface: base = VadozPalette::surface(); break;
    case AskDetailColour::elevated: base = VadozPalette::elevated(); break;
    case AskDetailColour::hover: base = VadozPalette::hover(); break;
    case AskDetailColour::selected: base = VadozPalette::selected(); break;
    case AskDetailColour::hairline: base = VadozPalette::hairline(); break;
    case AskDetailColour::primaryText: base = VadozPalette::primaryText(); break;
    case AskDetailColour::secondaryText: base = VadozPalette::secondaryText(); break;
    case AskDetailColour::tertiaryText: base = VadozPalette::tertiaryText(); break;
    case AskDetailColour::disabledText: base = VadozPalette::disabledText(); break;
    case AskDetailColour::done: base = VadozPalette::done(); break;
    case AskDetailColour::blocked: base = VadozPalette::blocked(); break;
    case AskDetailColour::action: base = VadozPalette::action(); break;
    }
    return VadozPalette::withOpacity(base, tone.opacity);
}

QString qt(const std::string &text) { return QString::fromStdString(text); }

QFont font(int pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

void setColour(QWidget *widget, const QColor &colour) { setForegroundColour(widget, colour); }

QLabel *label(const QString &text, const QFont &font, const QColor &colour, bool wraps, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setFont(font);
    setColour(result, colour);
    // Word wrap also marks the label's height as depending on its width, which the layouts honour.
    // Set before the text, so a long token of it wraps too.
    result->setWordWrap(wraps);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlainTextLabel::setText(result, text);
    return result;
}

void styleField(QWidget *field)
{
    field->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3;"
                                        " border-radius: 6px; padding: 3px 6px; selection-background-color: %4; }"
                                        "QLineEdit:focus, QPlainTextEdit:focus { border-color: %5; }"
                                        "QLineEdit:disabled, QPlainTextEdit:disabled { color: %6; }")
                             .arg(VadozPalette::primaryText().name(), VadozPalette::elevated().name(),
                                  VadozPalette::hairline().name(), VadozPalette::selected().name(),
                                  VadozPalette::secondaryText().name(),
                                  VadozPalette::disabledText().name(QColor::HexArgb)));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, VadozPalette::tertiaryText());
    field->setPalette(palette);
}

void styleProminentButton(QPushButton *button, const QColor &tint)
{
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                         " padding: 3px 10px; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(VadozPalette::surface().name(), tint.name(QColor::HexArgb),
                                   VadozPalette::disabledText().name(QColor::HexArgb), VadozPalette::hover().name()));
    button->setCursor(Qt::PointingHandCursor);
}

void setSelectable(QLabel *label) { PlainTextLabel::setSelectable(label); }

} // namespace AskDetailStyle

RoundedPanel::RoundedPanel(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void RoundedPanel::setFill(const QColor &fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void RoundedPanel::setOutline(const QColor &outline, qreal width)
{
    m_outline = outline;
    m_outlineWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_outlineWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(m_outline.alpha() > 0 && m_outlineWidth > 0 ? QPen(m_outline, m_outlineWidth) : QPen(Qt::NoPen));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(frame, m_radius, m_radius);
}

CapsuleLabel::CapsuleLabel(const QString &text, const QFont &font, const QColor &textColour, const QColor &fill,
                           int horizontal, int vertical, QWidget *parent)
    : QLabel(parent), m_fill(fill)
{
    PlainTextLabel::setText(this, text);
    setFont(font);
    AskDetailStyle::setColour(this, textColour);
    setContentsMargins(horizontal, vertical, horizontal, vertical);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAlignment(Qt::AlignCenter);
}

void CapsuleLabel::setWrapping()
{
    setWordWrap(true);
    // Set again, so that a long run of the text can break too.
    PlainTextLabel::setText(this, PlainTextLabel::text(this));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void CapsuleLabel::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        // A wrapped text keeps the ends of a one-line capsule.
        const qreal oneLine = fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom();
        const qreal radius = std::min(height(), static_cast<int>(oneLine)) / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(1.5, m_diameter / 7.0);
    painter.setPen(QPen(VadozPalette::secondaryText(), width, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace velquin
