#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace velquin {

// The one way a view shows text that may come from agents, herdr, files or the network: always as
// plain text, never interpreted as rich text, in labels and tooltips alike.
namespace PlainTextLabel {

QLabel *make(const QString &text, QWidget *parent = nullptr);
void setText(QLabel *label, const QString &text);
// Qt guesses rich text in tooltips; this wraps the text so every character shows as written.
QString toolTip(const QString &text);

} // namespace PlainTextLabel
} // namespace velquin
