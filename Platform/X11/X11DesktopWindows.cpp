/*
 * Answers two questions about the desktop, where the focused window is and which windows are
 * stacked in what order, by reading properties the window manager keeps on the root window. Both
 * answers start at connection(), which opens the display on first use and replaces a broken
 * connection. Requests are sent first and their replies collected later, so that many windows do
 * not cost one wait each. Windows can vanish between the two steps, which shows up as a missing
 * reply and not as a failure.
 */
#include "Platform/X11/X11DesktopWindows.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Properties.h"

#include <algorithm>

namespace velquin {
namespace {

using namespace X11Properties;

constexpr std::uint32_t maxAtoms = 64;

struct GeometryRequests {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

// Sends both requests without waiting. The position comes from translating the window's own point
// (0, 0) to the root, because the x and y in a geometry reply are relative to the parent, which is
// often a window manager's frame.
GeometryRequests requestFrame(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    return {xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, root, 0, 0)};
}

// The window's outer rectangle on the root; none once it is gone.
std::optional<QRect> frameReply(xcb_connection_t *c, GeometryRequests requests)
{
    xcb_generic_error_t *error = nullptr;
    std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(c, requests.geometry, &error));
    std::free(error);
    error = nullptr;
    // Read even if the geometry failed: a reply nobody collects stays stored in the connection.
    std::unique_ptr<xcb_translate_coordinates_reply_t, FreeDeleter> origin(
        xcb_translate_coordinates_reply(c, requests.origin, &error));
    std::free(error);
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

X11DesktopWindows::X11DesktopWindows(std::string displayName) : m_displayName(std::move(displayName)) {}

X11DesktopWindows::~X11DesktopWindows() = default;

// The pointer is good until the next call, which may drop the connection. Cached atoms go with it,
// as they belong to the server session that issued them.
X11Connection *X11DesktopWindows::connection()
{
    if (m_connection && xcb_connection_has_error(m_connection->connection()) != 0)
        m_connection.reset();
    if (!m_connection)
        m_connection = X11Connection::open(m_displayName);
    return m_connection.get();
}

std::optional<QRect> X11DesktopWindows::activeWindowFrame()
{
    X11Connection *x11 = connection();
    if (x11 == nullptr)
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    const xcb_atom_t active = x11->atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return std::nullopt;
    const std::vector<std::uint32_t> values = cardinals(reply(c, request(c, x11->root(), active, XCB_ATOM_WINDOW, 1)));
    // The window manager may publish window 0 when nothing has the focus.
    if (values.empty() || values.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return frameReply(c, requestFrame(c, x11->root(), values.front()));
}

std::vector<DesktopWindow> X11DesktopWindows::windowsFrontToBack()
{
    X11Connection *x11 = connection();
    if (x11 == nullptr)
        return {};
    xcb_connection_t *c = x11->connection();
    const xcb_atom_t stacking = x11->atom("_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t wmPID = x11->atom("_NET_WM_PID");
    const xcb_atom_t windowType = x11->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalType = x11->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialogType = x11->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t state = x11->atom("_NET_WM_STATE");
    const xcb_atom_t hidden = x11->atom("_NET_WM_STATE_HIDDEN");
    // Without this atom there is no list to walk, so the other atoms do not matter.
    if (stacking == XCB_ATOM_NONE)
        return {};

    // The stacking order runs bottom to top.
    std::vector<std::uint32_t> ids = rootWindowList(*x11, stacking);
    std::reverse(ids.begin(), ids.end());

    struct Pending {
        IdentityRequests identity;
        xcb_get_property_cookie_t type, state;
        GeometryRequests frame;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    // Every request for every window goes out before the first reply is read. Waiting inside this
    // loop would add several round trips per window.
    for (const std::uint32_t id : ids) {
        pending.push_back({requestIdentity(c, id, wmPID), request(c, id, windowType, XCB_ATOM_ATOM, maxAtoms),
                           request(c, id, state, XCB_ATOM_ATOM, maxAtoms), requestFrame(c, x11->root(), id)});
    }

    std::vector<DesktopWindow> windows;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // pending and ids share their index. All replies of a window are taken before the check
        // below can skip it, so none is left behind in the connection.
        const std::optional<WindowIdentity> identity = identityReply(c, pending[index].identity);
        const std::vector<std::uint32_t> types = cardinals(reply(c, pending[index].type));
        const std::vector<std::uint32_t> states = cardinals(reply(c, pending[index].state));
        const std::optional<QRect> frame = frameReply(c, pending[index].frame);
        // A window that went away since the list was read: leave it out.
        if (!identity || !frame)
            continue;
        DesktopWindow window;
        window.id = ids[index];
        window.instanceName = identity->instanceName;
        window.className = identity->className;
        // Without a published process id the field keeps its default.
        if (identity->pid)
            window.pid = *identity->pid;
        window.frame = *frame;
        // Without a type a managed window is a normal one; docks, menus, splash screens are not.
        const bool ordinaryType = types.empty() || types.front() == normalType || types.front() == dialogType;
        const bool isHidden = std::find(states.begin(), states.end(), hidden) != states.end();
        // A hidden window stays in the list with isNormal false, so the result still shows the
        // full stacking order.
        window.isNormal = ordinaryType && !isHidden;
        windows.push_back(std::move(window));
    }
    return windows;
}

} // namespace velquin
