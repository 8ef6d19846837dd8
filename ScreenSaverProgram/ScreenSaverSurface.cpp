/*
 * Connects to the X server, picks or creates the window, and moves finished images into it. open()
 * checks the display, the window and its pixel depth before it hands out a surface, which from
 * then on owns the connection. processEvents() and size() both record a vanished window in m_gone,
 * and put() and size() do nothing more once it is set. Dismissal by input exists only for the
 * program's own window, where open() also collects the modifier keys that must not count as a
 * press.
 */
#include "ScreenSaverProgram/ScreenSaverSurface.h"

#include <QPointF>

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin {

namespace {

// Replies from xcb are allocated with malloc, so they have to be released with free and not
// delete. A null reply is fine, as unique_ptr skips the deleter.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 asks the server to create the atom if it doesn't exist yet. This waits for a round
    // trip, so it is kept to the setup in open().
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void setText(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string &text)
{
    // The length comes from size(), so embedded zero bytes are written too. The window class
    // depends on that: its 40 bytes are two names of 19 characters, each with a zero.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

// 24-bit and 32-bit windows whose pixels are 32 bits, least significant byte first: Qt's RGB32 as is.
bool drawableDepth(xcb_connection_t *connection, std::uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
        return false;
    // The depth alone doesn't tell how pixels are stored: a 24-bit depth may be packed into 24
    // bits each. The server's format list gives the real size, and a depth that isn't listed is
    // refused.
    for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == depth)
            return format.data->bits_per_pixel == 32;
    return false;
}

} // namespace

// Until the surface is built, each failing path has to disconnect by hand; after that its
// destructor does so. Requests are sent in order on one connection, so the geometry query already
// sees a window created just before it.
std::unique_ptr<ScreenSaverSurface> ScreenSaverSurface::open(const ScreenSaverArguments &arguments, TimePoint shownAt,
                                                             std::string &error)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // A failed xcb_connect() still returns a connection object, with its error set, and that
    // object must be released as well.
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr)
            xcb_disconnect(connection);
        error = "velquin-screensaver: cannot open the X display; it needs an X11 session (DISPLAY).";
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display string may name a screen other than the first; its root, depth and visual are
    // the ones to use.
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    xcb_window_t window = XCB_NONE;
    bool own = false;
    switch (arguments.target) {
    case ScreenSaverArguments::Target::root: window = screen->root; break;
    case ScreenSaverArguments::Target::window: window = arguments.window; break;
    case ScreenSaverArguments::Target::ownWindow: {
        own = true;
        window = xcb_generate_id(connection);
        // Half the screen, but at least 320 by 240: a 1920 by 1080 screen gives 960 by 540, and a
        // 600 by 400 one gives 320 by 240.
        const std::uint16_t width = std::max<std::uint16_t>(320, screen->width_in_pixels / 2);
        const std::uint16_t height = std::max<std::uint16_t>(240, screen->height_in_pixels / 2);
        // Its own window ends on input, as the in-app screen save does.
        const std::uint32_t values[] = {
            screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION};
        // The values have to stand in the order of their mask bits, so the background pixel comes
        // before the event mask.
        xcb_create_window(connection, screen->root_depth, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        setText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Velquin screen saver");
        // Instance and class, each ended by a zero byte.
        setText(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                std::string("velquin-screensaver\0Velquin-screensaver\0", 40));
        break;
    }
    }

    // This reply also tells whether the window exists, since an id given as an argument may name
    // nothing.
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        xcb_disconnect(connection);
        error = "velquin-screensaver: there is no window with the id " + std::to_string(window) + " on this display.";
        return nullptr;
    }
    if (!drawableDepth(connection, geometry->depth)) {
        xcb_disconnect(connection);
        error = "velquin-screensaver: the window's pixels have a depth of " + std::to_string(geometry->depth) +
                " bits, which it cannot draw; it draws 24-bit and 32-bit colour.";
        return nullptr;
    }
    std::unique_ptr<ScreenSaverSurface> surface(new ScreenSaverSurface(connection, window, own, geometry->depth));
    surface->m_root = arguments.target == ScreenSaverArguments::Target::root;
    if (own) {
        // The pointer where it was when the window came up: a clear move away from here ends it.
        QPointF pointer;
        // Without a reply the starting point stays at (0, 0).
        if (const auto where =
                owned(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr)))
            pointer = QPointF(where->root_x, where->root_y);
        surface->m_dismissal.emplace(shownAt, pointer);
        if (const auto mapping =
                owned(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr))) {
            const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(mapping.get());
            const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
            // The mapping has a fixed number of slots for each modifier, and unused slots hold 0,
            // which is no key.
            for (int index = 0; index < count; ++index)
                if (keys[index] != 0)
                    surface->m_modifierKeys.push_back(keys[index]);
        }
        surface->m_deleteWindow = atom(connection, "WM_DELETE_WINDOW");
        const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
        // Announcing WM_DELETE_WINDOW makes the window manager send a message when the person
        // closes the window, instead of cutting the connection. It is set before the window is
        // mapped, so the window manager finds it there.
        if (protocols != XCB_NONE && surface->m_deleteWindow != XCB_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                                &surface->m_deleteWindow);
        xcb_map_window(connection, window);
    } else if (arguments.target == ScreenSaverArguments::Target::window) {
        // Told when it is uncovered, resized or destroyed; never of input.
        const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Event masks are kept per client, so this leaves the selection of the window's owner as
        // it is. On the root window nothing is selected at all.
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    // Requests wait in xcb's buffer until flushed; without this the window might not appear before
    // the first frame.
    xcb_flush(connection);
    return surface;
}

ScreenSaverSurface::ScreenSaverSurface(xcb_connection_t *connection, xcb_window_t window, bool own, std::uint8_t depth)
    : m_connection(connection), m_window(window), m_own(own), m_depth(depth)
{
    // The context is made for this window and so fits its depth; the put requests need both to
    // match.
    m_gc = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {0};
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, values);
}

ScreenSaverSurface::~ScreenSaverSurface()
{
    // On a broken connection no request can be sent, but the connection object still has to be
    // freed.
    if (xcb_connection_has_error(m_connection) == 0) {
        xcb_free_gc(m_connection, m_gc);
        // A window that belongs to someone else is never destroyed here. One of its own that was
        // closed through the window manager goes when the connection ends.
        if (m_own && !m_gone)
            xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    xcb_disconnect(m_connection);
}

int ScreenSaverSurface::fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

ScreenSaveDismissal::Input ScreenSaverSurface::input(std::uint8_t responseType, std::uint8_t detail,
                                                     const std::vector<std::uint8_t> &modifierKeys)
{
    using Input = ScreenSaveDismissal::Input;
    // The top bit marks events sent by another client and is masked off: 130 (0x82) becomes 2, a
    // key press.
    switch (responseType & 0x7f) {
    case XCB_KEY_PRESS:
        // Pressing Shift or Ctrl alone gives Input::other, so it is not reported as a press.
        return std::find(modifierKeys.begin(), modifierKeys.end(), detail) != modifierKeys.end() ? Input::other
                                                                                                 : Input::press;
    // Buttons 4 to 7 are the scroll wheel: a press too.
    case XCB_BUTTON_PRESS: return Input::press;
    case XCB_MOTION_NOTIFY: return Input::movement;
    default: return Input::other;
    }
}

ScreenSaverSurface::State ScreenSaverSurface::processEvents(TimePoint now)
{
    bool exposed = false;
    // A null event means either an empty queue or a failed connection, so the connection is
    // checked after the loop.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const auto owner = owned(event);
        const std::uint8_t type = event->response_type & 0x7f;
        if (m_dismissal && (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS || type == XCB_MOTION_NOTIFY)) {
            // Key, button and motion events share their layout up to the pointer's root position.
            const auto *device = reinterpret_cast<const xcb_motion_notify_event_t *>(event);
            const QPointF pointer(device->root_x, device->root_y);
            // The verdict is remembered in a member and the loop goes on, so the rest of the queue
            // is still emptied.
            if (m_dismissal->take(input(type, device->detail, m_modifierKeys), pointer, now) ==
                ScreenSaveDismissal::Verdict::dismiss)
                m_dismissed = true;
            continue;
        }
        switch (type) {
        case 0: {
            // An asynchronous error: only a vanished window matters here.
            const auto *failure = reinterpret_cast<const xcb_generic_error_t *>(event);
            // Requests sent without waiting for a reply, such as the image puts, report their
            // failures here as events of type 0. The window may vanish between two frames, so this
            // is an ordinary way to learn of it.
            if (failure->error_code == XCB_WINDOW || failure->error_code == XCB_DRAWABLE)
                m_gone = true;
            break;
        }
        case XCB_EXPOSE: exposed = true; break;
        case XCB_DESTROY_NOTIFY:
            // Structure events can concern other windows, so the id is compared.
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_window)
                m_gone = true;
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (m_own && message->format == 32 && message->data.data32[0] == m_deleteWindow)
                m_gone = true;
            break;
        }
        default: break;
        }
    }
    // A lost connection comes first because the caller ends with status 1 for it and 0 for the
    // others. A pending exposure matters only when the window stays.
    if (xcb_connection_has_error(m_connection) != 0)
        return State::broken;
    if (m_gone)
        return State::closed;
    if (m_dismissed)
        return State::dismissed;
    return exposed ? State::exposed : State::open;
}

std::optional<QSize> ScreenSaverSurface::size()
{
    // Once gone, a window is not asked about again, as the server may give its id to a new one.
    if (m_gone)
        return std::nullopt;
    // Taking the error here lets it be freed at once; free() accepts null when there was none.
    xcb_generic_error_t *failure = nullptr;
    const auto geometry =
        owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), &failure));
    std::free(failure);
    if (!geometry) {
        // The window counts as gone only if the connection still works. Otherwise the flag stays
        // clear and processEvents() reports the broken connection.
        m_gone = xcb_connection_has_error(m_connection) == 0;
        return std::nullopt;
    }
    return QSize(geometry->width, geometry->height);
}

std::vector<ScreenSaverMonitor> ScreenSaverSurface::monitors(QSize size)
{
    std::vector<ScreenSaverMonitor> found;
    // For other windows nothing is looked up, and the empty list makes arrangeMonitors() return
    // the whole window.
    const xcb_query_extension_reply_t *randr = m_root ? xcb_get_extension_data(m_connection, &xcb_randr_id) : nullptr;
    if (randr != nullptr && randr->present) {
        // Monitors arrived with RandR 1.5.
        const auto version =
            owned(xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
        // Version 1.4 fails this test and gets a null reply, while 1.5 and 2.0 pass. The last
        // argument of the monitors request asks for active monitors only.
        const auto reply = version && (version->major_version > 1 || version->minor_version >= 5)
                               ? owned(xcb_randr_get_monitors_reply(
                                     m_connection, xcb_randr_get_monitors(m_connection, m_window, 1), nullptr))
                               : ReplyPointer<xcb_randr_get_monitors_reply_t>(nullptr, &std::free);
        if (reply) {
            for (xcb_randr_monitor_info_iterator_t monitor = xcb_randr_get_monitors_monitors_iterator(reply.get());
                 monitor.rem; xcb_randr_monitor_info_next(&monitor)) {
                const xcb_randr_monitor_info_t *info = monitor.data;
                std::string name;
                // Monitor names are atoms, and each lookup is a round trip of its own. If one
                // fails the name stays empty and the monitor is still kept. The name's bytes have
                // no ending zero, so the length is passed along.
                if (const auto atomName = owned(
                        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, info->name), nullptr)))
                    name.assign(xcb_get_atom_name_name(atomName.get()),
                                static_cast<std::size_t>(xcb_get_atom_name_name_length(atomName.get())));
                found.push_back({QRect(info->x, info->y, info->width, info->height), info->primary != 0, name});
            }
        }
    }
    return arrangeMonitors(std::move(found), size);
}

void ScreenSaverSurface::put(const QImage &image)
{
    if (m_gone || image.isNull())
        return;
    // An RGB32 row is four bytes for each pixel with no padding, which is the row layout the
    // server expects for 32-bit pixels.
    const std::size_t stride = static_cast<std::size_t>(image.bytesPerLine());
    // The request's own header is 24 bytes; keep well under the limit (in 4-byte units).
    const std::size_t limit =
        std::min<std::size_t>(static_cast<std::size_t>(xcb_get_maximum_request_length(m_connection)) * 4, std::size_t(4)
                                                                                                              << 20) -
        64;
    // With the 4 MiB cap in force, a 1920-pixel row takes 7680 bytes and 4194240 / 7680 gives 546
    // rows, so 1080 rows go as bands of 546 and 534. At least one row is needed, or the loop would
    // never advance.
    const int bandRows = std::max<int>(1, static_cast<int>(limit / stride));
    for (int top = 0; top < image.height(); top += bandRows) {
        const int rows = std::min(bandRows, image.height() - top);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows), 0,
                      static_cast<std::int16_t>(top), 0, m_depth,
                      static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)), image.constScanLine(top));
    }
    // The loop that calls this goes back to waiting, so the bands must be pushed out now.
    xcb_flush(m_connection);
}

} // namespace velquin
