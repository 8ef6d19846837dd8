/*
 * A black, frameless top-level window that holds the screen-save view and decides which input ends
 * it. event() sees each event before Qt's own handlers, input() sorts it into a press, a movement
 * or other, and the dismissal object answers with a verdict: pass on, swallow or dismiss. Only the
 * last calls the callback; the window does not close itself.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWindow.h"

#include "VelquinApp/ScreenSave/ScreenSaveView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <utility>

namespace velquin {

namespace {

// Lets a modifier pressed alone count as no press: for Shift and then A, only the A does.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

} // namespace

// The view and the clock must not be null. m_dismissal is built from m_clock, so m_clock has to be
// declared before it in the class. The window becomes the view's parent and so deletes it.
ScreenSaveWindow::ScreenSaveWindow(ScreenSaveView *view, std::shared_ptr<const Clock> clock, QPointF initialPointer,
                                   std::function<void()> onDismiss)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      m_view(view), m_clock(std::move(clock)), m_onDismiss(std::move(onDismiss)),
      m_dismissal(m_clock->now(), initialPointer)
{
    setObjectName(QStringLiteral("screenSaveWindow"));
    setWindowTitle(QStringLiteral("Velquin screen save"));
    // Closing leaves the object alive; whoever created the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // Without tracking, Qt sends move events only while a button is held, and plain pointer
    // movement would go unseen.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every pointer event reaches the window itself, whatever lies under the pointer.
    m_view->setParent(this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setGeometry(rect());
}

ScreenSaveDismissal::Input ScreenSaveWindow::input(const QEvent &event)
{
    using Input = ScreenSaveDismissal::Input;
    switch (event.type()) {
    case QEvent::KeyPress:
        return isModifierKey(static_cast<const QKeyEvent &>(event).key()) ? Input::other : Input::press;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
    // Only the beginning of a touch is a press; its later updates fall under other.
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return Input::press;
    case QEvent::MouseMove: return Input::movement;
    default: return Input::other;
    }
}

bool ScreenSaveWindow::event(QEvent *event)
{
    const ScreenSaveDismissal::Input kind = input(*event);
    if (kind == ScreenSaveDismissal::Input::other)
        return QWidget::event(event);
    QPointF pointer;
    // The cast relies on input() giving movement for MouseMove alone. A press leaves the pointer
    // at (0, 0), so its position carries no meaning.
    if (kind == ScreenSaveDismissal::Input::movement)
        pointer = static_cast<const QMouseEvent *>(event)->globalPosition();
    switch (m_dismissal.take(kind, pointer, m_clock->now())) {
    case ScreenSaveDismissal::Verdict::passOn: return QWidget::event(event);
    case ScreenSaveDismissal::Verdict::swallow: event->accept(); return true;
    case ScreenSaveDismissal::Verdict::dismiss:
        // Accepted before the callback runs, and no member is used after it.
        event->accept();
        if (m_onDismiss)
            m_onDismiss();
        return true;
    }
    return true;
}

void ScreenSaveWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view has no layout to size it, so it is made to fill the window here.
    m_view->setGeometry(rect());
}

} // namespace velquin
