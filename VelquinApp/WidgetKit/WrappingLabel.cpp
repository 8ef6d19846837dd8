#include "VelquinApp/WidgetKit/WrappingLabel.h"

#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <algorithm>

namespace velquin {

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
    PlainTextLabel::setText(this, text);
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
    const int textWidth =
        fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextExpandTabs, text()).width();
    const int width = textWidth + extra;
    return {width, heightForWidth(width)};
}

} // namespace velquin
