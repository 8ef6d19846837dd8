/*
 * Builds the fonts, labels, buttons and rules that the settings sections share, so their sizes and
 * colours are decided in one place. Each factory makes a new widget for the given parent, styles
 * it and hands it back, and no state is kept here. A SectionTone becomes a colour in toneColour
 * and reaches a label through setTone, which can also recolour that label later.
 */
#include "VelquinApp/SettingsWindow/SettingsSectionStyle.h"

#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace velquin::SettingsSectionStyle {

QFont font(int pixels, QFont::Weight weight)
{
    QFont result;
    result.setPixelSize(pixels);
    result.setWeight(weight);
    return result;
}

QFont bodyFont() { return font(13); }
QFont captionFont() { return font(11); }
QFont smallCaptionFont() { return font(10); }

QColor toneColour(SectionTone tone)
{
    switch (tone) {
    case SectionTone::orange: return QColor(255, 159, 10);
    case SectionTone::green: return VadozPalette::done();
    // Leaves the switch for the dimmed colour below, where a tone without a case of its own ends
    // up as well.
    case SectionTone::secondary: break;
    }
    return VadozPalette::secondaryText();
}

QColor tertiaryColour() { return VadozPalette::tertiaryText(); }

QLabel *header(const QString &text, QWidget *parent)
{
    // The same heading as the window's own sections above their grouped rows.
    QLabel *label = PlainTextLabel::make(text, parent);
    label->setFont(font(13, QFont::DemiBold));
    setForegroundColour(label, VadozPalette::secondaryText());
    return label;
}

QLabel *subheadline(const QString &text, QWidget *parent)
{
    QLabel *label = PlainTextLabel::make(text, parent);
    label->setFont(font(12, QFont::Medium));
    setForegroundColour(label, VadozPalette::primaryText());
    return label;
}

QLabel *caption(const QString &text, SectionTone tone, QWidget *parent)
{
    QLabel *label = PlainTextLabel::make(text, parent);
    label->setFont(captionFont());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTone(label, tone);
    return label;
}

void setTone(QLabel *label, SectionTone tone) { setForegroundColour(label, toneColour(tone)); }

QLabel *literalCaption(const QString &text, SectionTone tone, QWidget *parent)
{
    // Splitting at back-quotes puts quoted words at odd indexes: "Run `ls` now" gives "Run ",
    // "ls", " now", and only index 1 becomes code. Empty pieces are kept, so a text that starts
    // with a back-quote still counts correctly. After an unpaired back-quote the rest shows as
    // code.
    const QStringList pieces = text.split(QLatin1Char('`'));
    QString html;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        // Each piece is escaped before the tags go round it, so < and & in the text show as
        // themselves.
        const QString escaped = pieces[index].toHtmlEscaped();
        html += index % 2 == 1 ? QStringLiteral("<code>") + escaped + QStringLiteral("</code>") : escaped;
    }
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setFont(captionFont());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTone(label, tone);
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setFont(font(12));
    result->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return result;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // With no frame shape, the filled background is all that shows of the line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VadozPalette::hairline());
    line->setPalette(palette);
    return line;
}

} // namespace velquin::SettingsSectionStyle
