/*
 * Reports button presses to one callback, with the pointer's position. start() first tries to
 * select raw presses from the X server and installs an event filter for them; if that fails, it
 * listens for focus changes instead. m_inputOpcode records which way is in use: it is non-zero
 * only for raw events, and stop() and the filter go by it. Both ways end in report(), which does
 * nothing once stop() has cleared the callback.
 */
#include "Platform/X11/X11OutsideClickMonitor.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace velquin {
namespace {

xcb_connection_t *qtConnection()
{
    // Only Qt's xcb platform talks to an X server of its own; offscreen may still answer the query.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen != nullptr ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

X11OutsideClickMonitor::X11OutsideClickMonitor(QWindow *watchedWindow, QObject *parent)
    : QObject(parent), m_watchedWindow(watchedWindow)
{
}

X11OutsideClickMonitor::~X11OutsideClickMonitor() { stop(); }

void X11OutsideClickMonitor::setWatchedWindow(QWindow *window) { m_watchedWindow = window; }

// Returns true in either mode. A call while already running keeps the first callback and ignores
// the new one.
bool X11OutsideClickMonitor::start(std::function<void(QPoint)> pressed)
{
    if (m_running)
        return true;
    m_pressed = std::move(pressed);
    m_running = true;
    if (selectRawPresses(true)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        return true;
    }
    // The watched window is read at each focus change, so one set after start() counts. Focus
    // moving to another application arrives as null, which also differs from it.
    m_focusConnection = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (m_watchedWindow && focused != m_watchedWindow)
            report();
    });
    return true;
}

void X11OutsideClickMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_inputOpcode != 0) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        selectRawPresses(false);
    }
    // In raw mode this connection was not made, and disconnecting it does nothing.
    disconnect(m_focusConnection);
    m_pressed = nullptr;
}

bool X11OutsideClickMonitor::selectRawPresses(bool on)
{
    xcb_connection_t *c = qtConnection();
    if (c == nullptr)
        return false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_input_id);
    if (extension == nullptr || !extension->present)
        return false;
    // A client has to announce its XInput version before it selects version 2 events. 2.2 is asked
    // for, and any answer from 2.0 up is accepted.
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &std::free);
    if (!version || version->major_version < 2)
        return false;

    // The request expects the mask words directly after the header; the 1 in the header is their
    // count. An empty mask ends the selection.
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    xcb_generic_error_t *error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, rootWindow(c), 1, &selection.header));
    const bool selected = error == nullptr;
    std::free(error);
    // The opcode is kept because it identifies this extension's events in the filter. It becomes 0
    // when switching off or when the selection failed.
    m_inputOpcode = selected && on ? extension->major_opcode : 0;
    return selected;
}

bool X11OutsideClickMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_inputOpcode == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    // Event type numbers are reused by different extensions, so the type means something only
    // together with the opcode.
    if (generic->extension != m_inputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    // Buttons 4 to 7 are the wheel's steps, not presses.
    const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    // Button 1 is reported and button 5 is not; side buttons from 8 up count as presses.
    if (press->detail < 4 || press->detail > 7) {
        // Raw events carry no position. Read the pointer after this event, outside Qt's dispatch.
        QTimer::singleShot(0, this, &X11OutsideClickMonitor::report);
    }
    return false; // never swallow: Qt handles its own XInput events as usual
}

// A call queued by the filter may run after stop(), when the callback is already empty.
void X11OutsideClickMonitor::report()
{
    if (m_pressed)
        m_pressed(QCursor::pos());
}

} // namespace velquin
