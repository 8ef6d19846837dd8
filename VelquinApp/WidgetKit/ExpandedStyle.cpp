#include "VelquinApp/WidgetKit/ExpandedStyle.h"

#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "VelquinApp/WidgetKit/VadozPalette.h"

namespace velquin {

QFont expandedFont(int pixelSize, QFont::Weight weight, FontDesign design, double letterSpacing)
{
    QFont font(design == FontDesign::monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    if (design == FontDesign::monospaced)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QString qs(const std::string &text) { return QString::fromStdString(text); }

QLabel *styledLabel(const QString &text, const QFont &font, const QColor &colour, bool wraps, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    // Before the text, so a long token of it wraps too.
    label->setWordWrap(wraps);
    PlainTextLabel::setText(label, text);
    setLabelColour(label, colour);
    return label;
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    label->setPalette(palette);
    // Inside a button a label would otherwise draw in the button's text role.
    label->setForegroundRole(QPalette::WindowText);
}

int layoutHeight(const QLayout *layout, int width)
{
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QScrollArea *makeVadozScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 1px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(VadozPalette::hairline().name()));
    QSizePolicy policy = content->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    content->setSizePolicy(policy);
    scroll->setWidget(content);
    return scroll;
}

void styleBorderedButton(QPushButton *button, const QColor &text, const QColor &disabledText)
{
    button->setFont(expandedFont(11, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 3px 10px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:disabled { color: %5; }")
            .arg(text.name(QColor::HexArgb), VadozPalette::elevated().name(), VadozPalette::hairline().name(),
                 VadozPalette::hover().name(), disabledText.name(QColor::HexArgb)));
}

void stylePlainButton(QPushButton *button, const QColor &text, const QFont &font)
{
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0 "
                                         "4px; } QPushButton:disabled { color: %2; }")
                              .arg(text.name(QColor::HexArgb), VadozPalette::disabledText().name(QColor::HexArgb)));
}

void styleField(QLineEdit *field, const QFont &font)
{
    field->setFont(font);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: "
                                        "6px; padding: 3px 6px; }")
                             .arg(VadozPalette::primaryText().name(), VadozPalette::vadozVoid().name(),
                                  VadozPalette::hairline().name()));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, VadozPalette::tertiaryText());
    field->setPalette(palette);
}

} // namespace velquin
