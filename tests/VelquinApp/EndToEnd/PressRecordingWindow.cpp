/*
 * Puts a plain grey window on an X display and counts the button presses the server delivers to
 * it. The constructor opens a private connection, creates and labels the window, and only then
 * maps it. After that nothing runs in the background: press events wait in the connection's queue
 * until presses() drains them, while screenArea() asks the server afresh on each call.
 */
#include "VelquinApp/EndToEnd/PressRecordingWindow.h"

#include "Platform/X11/X11Connection.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velquin::test {

PressRecordingWindow::PressRecordingWindow(const std::string &display, QRect area) : m_x11(X11Connection::open(display))
{
    if (!m_x11)
        throw std::runtime_error("cannot open the X display " + display);
    xcb_connection_t *c = m_x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    // A mid grey the pictures show plainly, distinct from the vadoz's black.
    const uint32_t values[] = {0x808080u, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // The values must follow the order of the mask bits, background pixel before event mask. The
    // structure events selected here are drained uncounted by presses().
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x11->root(), static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // WM_CLASS is instance and class, each ending in a NUL.
    const std::string wmClass = std::string("velquin-press-target") + '\0' + windowClass + '\0';
    // The length comes from size(), which includes both NULs; a C string length would stop after
    // the instance name.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    const std::string title = "press target";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // The size hints say the position is the program's own, which the window manager honours.
    uint32_t hints[18] = {};
    // The flags tell the window manager which of the following fields to read; fields left
    // unflagged stay zero.
    hints[0] = (1u << 0) | (1u << 2) | (1u << 3); // USPosition, PPosition, PSize
    hints[1] = static_cast<uint32_t>(area.x());
    hints[2] = static_cast<uint32_t>(area.y());
    hints[3] = static_cast<uint32_t>(area.width());
    hints[4] = static_cast<uint32_t>(area.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // Mapping comes after the properties, so the window manager finds the class and position hints
    // when it handles the new window.
    xcb_map_window(c, m_window);
    // Requests sit in a client-side buffer until flushed, so without this the window might not
    // appear.
    xcb_flush(c);
}

PressRecordingWindow::~PressRecordingWindow()
{
    if (m_window != XCB_NONE) {
        // The connection member is still alive here, since members are destroyed after the
        // destructor body.
        xcb_destroy_window(m_x11->connection(), m_window);
        xcb_flush(m_x11->connection());
    }
}

QRect PressRecordingWindow::screenArea()
{
    xcb_connection_t *c = m_x11->connection();
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr), &std::free);
    // Geometry gives a position relative to the parent, which may be a window manager's frame.
    // Translating the window's own (0, 0) to the root gives the true screen position.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_x11->root(), 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin)
        return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

int PressRecordingWindow::presses()
{
    xcb_connection_t *c = m_x11->connection();
    // Polling never blocks, so a press still on its way is picked up by a later call.
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        // The top bit marks events sent by another client; masking it off counts those too, as
        // 0x84 becomes 4, a button press.
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
            ++m_presses;
        // xcb hands over ownership of each event, counted or not.
        std::free(event);
    }
    return m_presses;
}

} // namespace velquin::test
