/*
 * Lists the windows the window manager knows, finds the active one and activates one by its id,
 * over an X connection opened on demand. The public calls start with connection(), which reuses
 * m_connection or replaces it once it has failed. Listing sends its property requests as a batch
 * before it reads their replies. Activation first reads the window's desktop, the current desktop
 * and the active window, because they decide what it sends.
 */
#include "Platform/X11/X11TerminalWindows.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Properties.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace velquin {
namespace {

using namespace X11Properties;

// EWMH source indication: the request comes from a pager, i.e. a direct user action, so window
// managers honour it without focus-stealing checks.
constexpr std::uint32_t sourcePager = 2;
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

} // namespace

X11TerminalWindows::X11TerminalWindows(std::string displayName) : m_displayName(std::move(displayName)) {}

// Defined here because the header only forward-declares X11Connection, and unique_ptr needs the
// whole type to delete it.
X11TerminalWindows::~X11TerminalWindows() = default;

X11Connection *X11TerminalWindows::connection()
{
    // An xcb connection in error stays unusable, so it is dropped and a new one is tried in the
    // same call. m_connection owns what is returned.
    if (m_connection && xcb_connection_has_error(m_connection->connection()) != 0)
        m_connection.reset();
    if (!m_connection)
        m_connection = X11Connection::open(m_displayName);
    return m_connection.get();
}

std::vector<RunningTerminalWindow> X11TerminalWindows::runningWindows()
{
    X11Connection *x11 = connection();
    if (x11 == nullptr)
        return {};
    xcb_connection_t *c = x11->connection();
    const xcb_atom_t clientList = x11->atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmPID = x11->atom("_NET_WM_PID");
    const xcb_atom_t wmName = x11->atom("_NET_WM_NAME");
    const xcb_atom_t utf8String = x11->atom("UTF8_STRING");
    if (clientList == XCB_ATOM_NONE)
        return {};

    const std::vector<std::uint32_t> ids = rootWindowList(*x11, clientList);

    // All requests first, then the replies: one round trip for the whole list.
    struct Pending {
        IdentityRequests identity;
        xcb_get_property_cookie_t name, legacyName;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        pending.push_back({requestIdentity(c, id, wmPID), request(c, id, wmName, utf8String, maxTextUnits),
                           request(c, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, maxTextUnits)});
    }

    std::vector<RunningTerminalWindow> windows;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // The four replies are collected even for a window that is then skipped, so none is left
        // waiting in the connection.
        const std::optional<WindowIdentity> identity = identityReply(c, pending[index].identity);
        const PropertyReply name = reply(c, pending[index].name);
        const PropertyReply legacyName = reply(c, pending[index].legacyName);
        if (!identity)
            continue;
        RunningTerminalWindow window;
        window.windowID = ids[index];
        window.instanceName = identity->instanceName;
        window.className = identity->className;
        if (identity->pid)
            window.processID = *identity->pid;
        // The name was requested as UTF8_STRING, so a property of another type comes back without
        // a value and the older WM_NAME is used instead.
        window.title = text(name);
        if (window.title.empty())
            window.title = text(legacyName);
        windows.push_back(std::move(window));
    }
    return windows;
}

std::optional<std::uint32_t> X11TerminalWindows::activeWindow()
{
    X11Connection *x11 = connection();
    if (x11 == nullptr)
        return std::nullopt;
    xcb_connection_t *c = x11->connection();
    const xcb_atom_t active = x11->atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return std::nullopt;
    const std::vector<std::uint32_t> values = cardinals(reply(c, request(c, x11->root(), active, XCB_ATOM_WINDOW, 1)));
    if (values.empty() || values.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return values.front();
}

// A window on another desktop is not shown by activation alone (openbox only marks it as wanting
// attention), so its desktop is brought up first; the window manager reads both requests in order.
bool X11TerminalWindows::activate(std::uint32_t windowID)
{
    X11Connection *x11 = connection();
    if (x11 == nullptr || windowID == XCB_WINDOW_NONE)
        return false;
    xcb_connection_t *c = x11->connection();
    const xcb_atom_t activeAtom = x11->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t currentDesktopAtom = x11->atom("_NET_CURRENT_DESKTOP");
    const xcb_atom_t windowDesktopAtom = x11->atom("_NET_WM_DESKTOP");
    if (activeAtom == XCB_ATOM_NONE)
        return false;

    // When either desktop number cannot be read its list is empty, and the desktop switch below is
    // left out.
    const std::vector<std::uint32_t> windowDesktop =
        cardinals(reply(c, request(c, windowID, windowDesktopAtom, XCB_ATOM_CARDINAL, 1)));
    const std::vector<std::uint32_t> currentDesktop =
        cardinals(reply(c, request(c, x11->root(), currentDesktopAtom, XCB_ATOM_CARDINAL, 1)));
    const std::uint32_t previous = activeWindow().value_or(XCB_WINDOW_NONE);
    std::vector<xcb_void_cookie_t> requests;
    // With the window on desktop 3 and desktop 0 current, a switch to 3 is sent. A window on every
    // desktop has no single number to switch to.
    if (!windowDesktop.empty() && !currentDesktop.empty() && windowDesktop.front() != allDesktops &&
        windowDesktop.front() != currentDesktop.front())
        requests.push_back(
            sendToRoot(*x11, x11->root(), currentDesktopAtom, {windowDesktop.front(), XCB_CURRENT_TIME}));

    // The data words are the source, the time and the window active until now, 0 when there was
    // none.
    requests.push_back(sendToRoot(*x11, windowID, activeAtom, {sourcePager, XCB_CURRENT_TIME, previous}));
    // The server does not check the ids inside an event it forwards, so it is this request on the
    // window itself that fails for a window that is gone.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    requests.push_back(xcb_configure_window_checked(c, windowID, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    xcb_flush(c);

    // The checks wait for the server, so the window manager has the requests when we return.
    bool delivered = true;
    // Goes on to the last cookie after a failure too, so that later errors are also taken and
    // freed.
    for (const xcb_void_cookie_t request : requests) {
        xcb_generic_error_t *error = xcb_request_check(c, request);
        delivered = delivered && error == nullptr;
        std::free(error);
    }
    // A broken connection can leave a check without an error, hence the second test. True means
    // the server accepted the requests, not that the window manager acted on them.
    return delivered && xcb_connection_has_error(c) == 0;
}

} // namespace velquin
