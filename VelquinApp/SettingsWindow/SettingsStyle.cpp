/*
 * Supplies the fonts, text colours and captions of the settings form, and paints the rounded panel
 * behind each group of rows. Sizes are in pixels, so they do not follow the screen's font
 * resolution.
 */
#include "VelquinApp/SettingsWindow/SettingsStyle.h"

#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace velquin {

namespace {

QFont pixels(int size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont SettingsStyle::bodyFont() { return pixels(13); }
QFont SettingsStyle::headingFont() { return pixels(13, QFont::DemiBold); }
QFont SettingsStyle::buttonFont() { return pixels(12); }
QFont SettingsStyle::captionFont() { return pixels(11); }

const QColor &SettingsStyle::secondaryText() { return VadozPalette::secondaryText(); }

const QColor &SettingsStyle::problemText()
{
    // Static because the function returns a reference, which has to outlive the call.
    static const QColor orange(255, 159, 10);
    return orange;
}

void SettingsStyle::setTextColour(QWidget *widget, const QColor &colour) { setForegroundColour(widget, colour); }

QLabel *SettingsStyle::caption(const QString &text, const char *name, QWidget *parent)
{
    QLabel *label = PlainTextLabel::make(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(captionFont());
    label->setWordWrap(true);
    setTextColour(label, secondaryText());
    return label;
}

SettingsGroupFrame::SettingsGroupFrame(QWidget *parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

void SettingsGroupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline inside the widget. At a width of 100 the
    // path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100; without the inset,
    // half of it would be clipped. The outline is drawn after the fill, which would otherwise
    // cover its inner half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, VadozPalette::elevated());
    painter.setPen(QPen(VadozPalette::hairline(), 1));
    painter.drawPath(shape);
}

} // namespace velquin
