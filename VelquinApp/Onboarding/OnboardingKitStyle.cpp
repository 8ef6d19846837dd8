/*
 * Supplies the colours, fonts and drawing helper that the onboarding widgets share, and turns
 * their kinds and tones into concrete looks. Widgets ask a look function for colours and then
 * usually pass the fill and outline to OB::paintRounded. A transparent colour in a look means that
 * part is not drawn. The look functions keep no state, so the same kind gives the same result as
 * long as the palette does.
 */
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velquin {

// Function-local statics: made once, on first use, safely from any thread.
const QColor &OB::rail()
{
    static const QColor colour(19, 17, 14);
    return colour;
}
const QColor &OB::footer()
{
    static const QColor colour(25, 22, 18);
    return colour;
}
const QColor &OB::rowRule()
{
    static const QColor colour(38, 35, 32);
    return colour;
}
const QColor &OB::mono()
{
    static const QColor colour(12, 11, 9);
    return colour;
}
const QColor &OB::text() { return VadozPalette::primaryText(); }
const QColor &OB::text2() { return VadozPalette::secondaryText(); }
const QColor &OB::text3() { return VadozPalette::tertiaryText(); }

QFont OB::font(qreal pixels, QFont::Weight weight, Design design, qreal letterSpacing)
{
    // Only the monospaced design picks another family; the other two start from the application's
    // default font.
    QFont result = design == Design::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Halves round up, so 11.5 becomes 12, while 11.4 becomes 11.
    result.setPixelSize(static_cast<int>(std::floor(pixels + 0.5)));
    result.setWeight(weight);
    // Zero leaves the font's own spacing setting untouched.
    if (letterSpacing != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return result;
}

void OB::setForeground(QWidget *widget, const QColor &colour) { setForegroundColour(widget, colour); }

QLabel *OB::label(const QString &text, const QFont &font, const QColor &colour, bool wraps, QWidget *parent)
{
    QLabel *result = PlainTextLabel::make(text, parent);
    result->setFont(font);
    setForeground(result, colour);
    // Word wrap also makes the label's height depend on its width, which layouts honour.
    result->setWordWrap(wraps);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return result;
}

void OB::paintRounded(QPainter &painter, const QRectF &frame, qreal radius, const QColor &fill, const QColor &outline)
{
    // The saved state is restored at the end, so the caller's pen, brush and render hints survive
    // the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, radius, radius);
    // A fully transparent outline is skipped, which is how callers ask for a fill alone.
    if (outline.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(outline, 1));
        // The pen reaches half a pixel to either side of its path. With a frame starting at 0 the
        // path runs at 0.5, so the line covers 0 to 1 and nothing falls outside the frame.
        const QRectF edge = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(edge, radius - 0.5, radius - 0.5);
    }
    painter.restore();
}

QColor mix(const QColor &self, const QColor &other, double amount)
{
    // Colours in another model, such as HSV, are converted to RGB first; an invalid colour is
    // replaced by black.
    const auto rgb = [](const QColor &colour) { return colour.isValid() ? colour.toRgb() : QColor(0, 0, 0); };
    const QColor a = rgb(self);
    const QColor b = rgb(other);
    // Linear blend: from 0.2 to 0.6 with amount 0.25 gives 0.75 * 0.2 + 0.25 * 0.6 = 0.3. The
    // amount is not clamped, so it should stay within 0 to 1.
    const auto channel = [amount](float from, float to) { return (1.0 - amount) * from + amount * to; };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())), 1.0f);
}

// The plain and ok tones share the untinted card fill and differ by outline; bad and amber also
// tint the fill by 5 percent. The return after the switch gives a value outside the enumeration
// the plain look.
OBToneLook toneLook(OBTone tone)
{
    const QColor &card = VadozPalette::elevated();
    switch (tone) {
    case OBTone::plain: return {card, VadozPalette::hairline()};
    case OBTone::ok: return {card, VadozPalette::withOpacity(VadozPalette::done(), 0.4)};
    case OBTone::bad:
        return {mix(card, VadozPalette::blocked(), 0.05), VadozPalette::withOpacity(VadozPalette::blocked(), 0.5)};
    case OBTone::amber:
        return {mix(card, VadozPalette::working(), 0.05), VadozPalette::withOpacity(VadozPalette::working(), 0.45)};
    }
    return {card, VadozPalette::hairline()};
}

// The icon's value is read for the number kind alone. Waiting and unchecked marks share the
// tertiary colour, so just the glyph tells them apart.
OBCheckMark checkMark(const OBCheckIcon &icon)
{
    switch (icon.kind) {
    case OBCheckIcon::Kind::number: return {QString::number(icon.value), OB::text3()};
    case OBCheckIcon::Kind::ok: return {QStringLiteral("\u2713"), VadozPalette::done()};
    case OBCheckIcon::Kind::bad: return {QStringLiteral("\u00D7"), VadozPalette::blocked()};
    case OBCheckIcon::Kind::wait: return {QStringLiteral("\u2026"), OB::text3()};
    case OBCheckIcon::Kind::notChecked: return {QStringLiteral("\u2013"), OB::text3()};
    }
    return {QStringLiteral("\u2013"), OB::text3()};
}

// The primary button inverts the page: its label takes the surface colour and its fill the primary
// text colour. A ghost button has neither fill nor outline, leaving only its label.
OBButtonLook buttonLook(OBButtonKind kind)
{
    switch (kind) {
    case OBButtonKind::primary: return {VadozPalette::surface(), VadozPalette::primaryText(), Qt::transparent};
    case OBButtonKind::normal:
        return {OB::text(), VadozPalette::selected(), VadozPalette::withOpacity(QColor(255, 255, 255), 0.08)};
    case OBButtonKind::ghost: return {OB::text2(), Qt::transparent, Qt::transparent};
    }
    return {OB::text2(), Qt::transparent, Qt::transparent};
}

// Coloured badges put the text on a faint wash of the same colour. The never kind is the one drawn
// as an outline without a fill.
OBBadgeLook badgeLook(OBBadgeKind kind)
{
    switch (kind) {
    case OBBadgeKind::optional: return {OB::text(), VadozPalette::selected(), Qt::transparent};
    case OBBadgeKind::on:
        return {VadozPalette::done(), VadozPalette::withOpacity(VadozPalette::done(), 0.16), Qt::transparent};
    case OBBadgeKind::off: return {OB::text2(), VadozPalette::hover(), Qt::transparent};
    case OBBadgeKind::never: return {OB::text3(), Qt::transparent, VadozPalette::hairline()};
    case OBBadgeKind::warn:
        return {VadozPalette::blocked(), VadozPalette::withOpacity(VadozPalette::blocked(), 0.14), Qt::transparent};
    case OBBadgeKind::amber:
        return {VadozPalette::working(), VadozPalette::withOpacity(VadozPalette::working(), 0.14), Qt::transparent};
    }
    return {OB::text(), VadozPalette::selected(), Qt::transparent};
}

} // namespace velquin
