#include "VelquinApp/WidgetKit/AttentionNote.h"

#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velquin {

AttentionNote::ToneStyle AttentionNote::style(Tone tone)
{
    switch (tone) {
    case Tone::ok:
        return {QStringLiteral("✓"), VadozPalette::done(), VadozPalette::withOpacity(VadozPalette::done(), 0.5)};
    case Tone::warn:
        return {QStringLiteral("!"), VadozPalette::blocked(), VadozPalette::withOpacity(VadozPalette::blocked(), 0.5)};
    case Tone::neutral: break;
    }
    return {QStringLiteral("–"), VadozPalette::secondaryText(), VadozPalette::hairline()};
}

AttentionNote::AttentionNote(Tone tone, const std::string &headline, const std::optional<std::string> &detail,
                             const std::optional<std::string> &footnote, QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(9);
    m_mark = styledLabel({}, expandedFont(12, QFont::Bold), VadozPalette::secondaryText());
    row->addWidget(m_mark, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    m_headline = styledLabel({}, expandedFont(11, QFont::DemiBold), VadozPalette::primaryText(), true);
    m_detail = styledLabel({}, expandedFont(10), VadozPalette::withOpacity(VadozPalette::primaryText(), 0.85), true);
    m_footnote = styledLabel({}, expandedFont(9), VadozPalette::secondaryText(), true);
    m_headline->setObjectName(QStringLiteral("note-headline"));
    column->addWidget(m_headline);
    column->addWidget(m_detail);
    column->addWidget(m_footnote);
    row->addLayout(column, 1);
    set(tone, headline, detail, footnote);
}

void AttentionNote::set(Tone tone, const std::string &headline, const std::optional<std::string> &detail,
                        const std::optional<std::string> &footnote)
{
    m_tone = tone;
    const ToneStyle look = style(tone);
    PlainTextLabel::setText(m_mark, look.mark);
    setLabelColour(m_mark, look.markColour);
    PlainTextLabel::setText(m_headline, qs(headline));
    // An empty detail still takes its place; only an absent one is left out.
    PlainTextLabel::setText(m_detail, detail ? qs(*detail) : QString());
    m_detail->setVisible(detail.has_value());
    PlainTextLabel::setText(m_footnote, footnote ? qs(*footnote) : QString());
    m_footnote->setVisible(footnote.has_value());
    update();
}

void AttentionNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(path, VadozPalette::elevated());
    painter.setPen(QPen(style(m_tone).border, 1));
    painter.drawPath(path);
}

} // namespace velquin
