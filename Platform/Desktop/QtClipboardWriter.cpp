/*
 * Replaces the desktop clipboard's content with the given UTF-8 text; without a clipboard from Qt
 * it does nothing.
 */
#include "Platform/Desktop/QtClipboardWriter.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velquin {

void QtClipboardWriter::setText(const std::string &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

} // namespace velquin
