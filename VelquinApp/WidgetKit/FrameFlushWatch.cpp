#include "VelquinApp/WidgetKit/FrameFlushWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace velquin {

FrameFlushWatch::FrameFlushWatch(QWidget *widget, std::function<void()> flushed)
    : QObject(widget), m_widget(widget), m_flushed(std::move(flushed))
{
    follow();
}

void FrameFlushWatch::follow()
{
    QWidget *window = m_widget->window();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        m_window->installEventFilter(this);
    }
    QWindow *handle = window->windowHandle();
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
}

bool FrameFlushWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest || m_delivering || (watched != m_window && watched != m_handle))
        return QObject::eventFilter(watched, event);
    // The request is delivered here, to its receiver and the filters behind this one, so that the
    // frame it paints and flushes is known to be on the screen when it returns.
    m_delivering = true;
    QCoreApplication::sendEvent(watched, event);
    m_delivering = false;
    m_flushed();
    return true;
}

} // namespace velquin
