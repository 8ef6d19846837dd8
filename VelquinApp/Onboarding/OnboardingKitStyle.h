#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace velquin {

// The onboarding screens' own colours and type, beside the vadoz palette they share. Every
// onboarding screen is dark whatever the desktop's theme.
struct OB {
    OB() = delete;

    static const QColor &rail();    // the setup window's step rail
    static const QColor &footer();  // the footer row of a permission card
    static const QColor &rowRule(); // rules between the rows of check and row lists
    static const QColor &mono();    // behind command boxes
    static const QColor &text();    // primary text
    static const QColor &text2();   // secondary text: labels, ghost buttons
    static const QColor &text3();   // tertiary text: eyebrows, hints, pending marks

    // There is no rounded face on the desktop: `rounded` draws in the standard face.
    enum class Design { standard, rounded, monospaced };

    // The kit's fonts are given in pixels; halves round up to whole pixels (fonts take whole pixel
    // sizes). `letterSpacing` is extra pixels after each character.
    static QFont font(qreal pixels, QFont::Weight weight = QFont::Normal, Design design = Design::standard,
                      qreal letterSpacing = 0);

    // The colour a widget's text takes (its own and that of children that set none).
    static void setForeground(QWidget *widget, const QColor &colour);
    // A plain-text label in that font and colour; `wraps` lets it take the height it needs.
    static QLabel *label(const QString &text, const QFont &font, const QColor &colour, bool wraps,
                         QWidget *parent = nullptr);

    // A rounded rectangle filled and then outlined with a 1-pixel line that stays inside `frame`.
    static void paintRounded(QPainter &painter, const QRectF &frame, qreal radius, const QColor &fill,
                             const QColor &outline);
};

// The tone of a card.
enum class OBTone { plain, ok, bad, amber };

// The leading mark of a check row: a step number, or the result of one check.
struct OBCheckIcon {
    enum class Kind { number, ok, bad, wait, notChecked };
    Kind kind = Kind::notChecked;
    int value = 0; // number only

    static OBCheckIcon number(int value) { return {Kind::number, value}; }
    static OBCheckIcon ok() { return {Kind::ok, 0}; }
    static OBCheckIcon bad() { return {Kind::bad, 0}; }
    static OBCheckIcon wait() { return {Kind::wait, 0}; }
    static OBCheckIcon notChecked() { return {Kind::notChecked, 0}; }
};

enum class OBButtonKind { primary, normal, ghost };

// A badge's kind chooses colours only; its words always come from the caller.
enum class OBBadgeKind { optional, on, off, never, warn, amber };

// `self` moved towards `other` by `amount` (0 keeps self, 1 gives other), channel by channel,
// always opaque; a colour that has no RGB value counts as black.
QColor mix(const QColor &self, const QColor &other, double amount);

struct OBToneLook {
    QColor fill;
    QColor outline;
};
OBToneLook toneLook(OBTone tone);

struct OBCheckMark {
    QString glyph;
    QColor colour;
};
OBCheckMark checkMark(const OBCheckIcon &icon);

struct OBButtonLook {
    QColor label;
    QColor fill;
    QColor outline;
};
OBButtonLook buttonLook(OBButtonKind kind);

struct OBBadgeLook {
    QColor text;
    QColor fill;
    QColor outline;
};
OBBadgeLook badgeLook(OBBadgeKind kind);

} // namespace velquin
