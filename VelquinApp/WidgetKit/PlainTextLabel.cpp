#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QLabel>
#include <QTextDocument>

namespace velquin::PlainTextLabel {

QLabel *make(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setText(label, text);
    return label;
}

void setText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace velquin::PlainTextLabel
