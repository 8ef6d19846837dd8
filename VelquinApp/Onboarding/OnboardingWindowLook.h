#pragma once

#include <QPalette>
#include <QString>

class QScrollArea;
class QWidget;

namespace velquin {

// The onboarding windows are dark whatever the desktop's theme: the page surface behind, the kit's
// text colour in front, and controls that fit them.
QPalette onboardingDarkPalette(QPalette palette);

// Names, titles and sizes one onboarding window's root view and makes it dark.
void setUpOnboardingWindow(QWidget &view, const QString &objectName, const QString &title, int width, int height);

// A frameless vertical scroll area over the window's own background, with a thin quiet bar.
QScrollArea *makeOnboardingScrollArea(const QString &objectName, QWidget *parent);

} // namespace velquin
