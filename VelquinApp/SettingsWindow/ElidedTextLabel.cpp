/*
 * Draws one line of text, cut to the width at hand. The full text is kept and shownText() cuts it
 * anew from the current font and width at each call, so a resize leaves no stale string behind.
 */
#include "VelquinApp/SettingsWindow/ElidedTextLabel.h"

#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace velquin {

ElidedTextLabel::ElidedTextLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_text(text), m_colour(colour)
{
    setFont(font);
    setToolTip(PlainTextLabel::toolTip(text));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedTextLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The extra pixel is slack, so that text given its hinted width is not cut.
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for one wide letter on each side of the ellipsis, however long the text is.
    return {metrics.horizontalAdvance(QStringLiteral("M…M")), metrics.height()};
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace velquin
