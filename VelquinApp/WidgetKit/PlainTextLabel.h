#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace velquin {

// The one way a view shows text that may come from agents, herdr, files or the network: always as
// plain text, never interpreted as rich text, in labels and tooltips alike.
namespace PlainTextLabel {

// The most characters a wrapping label keeps on one line without a place to break it. Qt wraps only
// where the text allows a break, so a longer run (a token of a command, a path, a hash) would make
// the label as wide as the run; it is given a break opportunity between each of its characters.
inline constexpr int longestUnbrokenRun = 20;

QLabel *make(const QString &text, QWidget *parent = nullptr);
// Sets the text; a label that wraps (word wrap set before this call) shows it with runs longer than
// longestUnbrokenRun made breakable, so it wraps within any width the panel gives it.
void setText(QLabel *label, const QString &text);
// The text as it was set, without the breaks added for wrapping.
QString text(const QLabel *label);
// `text` with a zero-width break opportunity between the characters of every run that Qt's line
// breaking cannot break and that is longer than longestUnbrokenRun.
QString withBreakOpportunities(const QString &text);
// Lets the pointer and the keyboard select the text; a copy of the selection (keys, menu or the
// X11 selection) holds the text as it was set, without the breaks added for wrapping.
void setSelectable(QLabel *label);
// Qt guesses rich text in tooltips; this wraps the text so every character shows as written.
QString toolTip(const QString &text);

} // namespace PlainTextLabel
} // namespace velquin
