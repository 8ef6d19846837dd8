#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace velquin {

// The three type designs of the expanded vadoz. There is no rounded system face here, so the
// rounded design is the same family as the default one.
enum class FontDesign { standard, rounded, monospaced };

QFont expandedFont(int pixelSize, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard,
                   double letterSpacing = 0);

QString qs(const std::string &text);

// A plain-text label (outside text shows verbatim) in that font and colour, on one line or wrapped.
QLabel *styledLabel(const QString &text, const QFont &font, const QColor &colour, bool wraps = false,
                    QWidget *parent = nullptr);
void setLabelColour(QLabel *label, const QColor &colour);

// The height a layout needs at `width`, whether or not its items wrap.
int layoutHeight(const QLayout *layout, int width);

// A vertical scroll area of the vadoz around `content`: thin dark indicators, content sized by its
// height for the width (never by its labels' narrow minimum sizes).
QScrollArea *makeVadozScrollArea(QWidget *content, QWidget *parent);

// The small bordered button of the vadoz; `disabledText` is the title colour while disabled.
void styleBorderedButton(QPushButton *button, const QColor &text, const QColor &disabledText);
// A borderless button drawn as its text (and symbol) alone.
void stylePlainButton(QPushButton *button, const QColor &text, const QFont &font);
// The rounded-border field of the vadoz.
void styleField(QLineEdit *field, const QFont &font);

} // namespace velquin
