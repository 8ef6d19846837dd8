#pragma once

#include "VelquinApp/SettingsWindow/SessionsSectionState.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace velquin {

// Type and colours of the settings sections, over the window's dark palette: captions small and
// dimmed, problems orange, good news green. Every label here shows its text as plain text.
namespace SettingsSectionStyle {

QFont font(int pixels, QFont::Weight weight = QFont::Normal);
QFont bodyFont();
QFont captionFont();
QFont smallCaptionFont();
QColor toneColour(SectionTone tone);
QColor tertiaryColour();

// A section's title ("Sessions").
QLabel *header(const QString &text, QWidget *parent = nullptr);
// A heading inside a section ("Add remote host").
QLabel *subheadline(const QString &text, QWidget *parent = nullptr);
// A wrapping caption line in `tone`.
QLabel *caption(const QString &text, SectionTone tone, QWidget *parent = nullptr);
void setTone(QLabel *label, SectionTone tone);
// A caption of our own words in which a back-quoted word shows in the monospaced face; never for
// text that comes from outside.
QLabel *literalCaption(const QString &text, SectionTone tone, QWidget *parent = nullptr);
// A push button in the body font that never stretches past its text.
QPushButton *button(const QString &text, QWidget *parent = nullptr);
// A thin rule between groups of rows.
QWidget *divider(QWidget *parent = nullptr);

} // namespace SettingsSectionStyle

} // namespace velquin
