#include "VelquinApp/Vadoz/VadozPanel.h"

#include "Platform/X11/X11PanelHints.h"
#include "VelquinApp/Vadoz/VadozRootView.h"

#include <QWindow>

namespace velquin {

VadozPanel::VadozPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("VadozPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAutoFillBackground(false);
}

void VadozPanel::setRootView(VadozRootView *view)
{
    m_rootView = view;
    view->setParent(this);
    view->setGeometry(rect());
    connect(view, &VadozRootView::shellChanged, this, &VadozPanel::updateInputMask);
    updateInputMask();
}

void VadozPanel::setInteractive(bool interactive)
{
    if (m_isInteractive == interactive)
        return;
    m_isInteractive = interactive;
    // The closed pill keeps no text focus. Hiding a focused field makes Qt move the focus to the next
    // widget, and while a menu's focus has not come back to the panel, that asks to activate a window
    // that no longer takes focus.
    if (!interactive) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    }
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !interactive);
    // Changed on the live window: setWindowFlags would hide and re-create it.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !interactive);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !interactive);
}

void VadozPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_rootView != nullptr)
        m_rootView->setGeometry(rect());
    updateInputMask();
}

void VadozPanel::showEvent(QShowEvent *event)
{
    // The show event comes before the window is mapped, and the window manager reads these hints
    // when it maps the window.
    if (!m_hintsApplied) {
        X11PanelHints::keepOnAllDesktopsUnlisted(windowHandle());
        m_hintsApplied = true;
    }
    QWidget::showEvent(event);
    updateInputMask();
}

void VadozPanel::updateInputMask()
{
    if (m_rootView == nullptr)
        return;
    const QRegion mask(m_rootView->shellPath().toFillPolygon().toPolygon());
    const QRegion region = mask.isEmpty() ? QRegion(0, 0, 1, 1) : mask;
    if (region == m_inputMask && windowHandle() != nullptr && windowHandle()->mask() == region)
        return;
    m_inputMask = region;
    if (QWindow *window = windowHandle())
        window->setMask(region);
}

} // namespace velquin
