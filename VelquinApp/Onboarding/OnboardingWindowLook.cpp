/*
 * Gives the onboarding windows their shared look: a dark palette, a fixed size and a scroll area
 * that lets the window's background show through.
 */
#include "VelquinApp/Onboarding/OnboardingWindowLook.h"

#include "VelquinApp/WidgetKit/DarkWindowPalette.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QScrollArea>
#include <QScrollBar>

namespace velquin {

QPalette onboardingDarkPalette(QPalette palette) { return darkWindowPalette(std::move(palette)); }

void setUpOnboardingWindow(QWidget &view, const QString &objectName, const QString &title, int width, int height)
{
    view.setObjectName(objectName);
    view.setWindowTitle(title);
    view.setFixedSize(width, height);
    // Starts from the view's current palette, so the name, title and size set before do not affect
    // it.
    view.setPalette(onboardingDarkPalette(view.palette()));
    view.setAutoFillBackground(true);
}

QScrollArea *makeOnboardingScrollArea(const QString &objectName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width; with the horizontal bar off, content that cannot
    // shrink that far is cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    // The groove stays transparent and the arrow buttons get no height, so only the handle is
    // drawn, in the hairline colour made 40% brighter.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(VadozPalette::hairline().lighter(140).name()));
    return scroll;
}

} // namespace velquin
