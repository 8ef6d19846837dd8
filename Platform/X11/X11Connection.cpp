/*
 * Opens a connection to an X server, finds the root of its default screen and looks up atoms by
 * name. An object exists only once both the connection and the screen were found, and its
 * destructor closes the connection.
 */
#include "Platform/X11/X11Connection.h"

#include <cstdlib>

namespace velquin {

std::unique_ptr<X11Connection> X11Connection::open(const std::string &displayName)
{
    const char *name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (name == nullptr || *name == '\0')
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error state has to be asked for,
    // and that object still needs its disconnect.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For display :0.1 the screen number is 1, so one step reaches the second screen. rem is 0 if
    // the server has fewer screens.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, screens.data->root));
}

X11Connection::X11Connection(xcb_connection_t *connection, xcb_window_t root) : m_connection(connection), m_root(root)
{
}

X11Connection::~X11Connection() { xcb_disconnect(m_connection); }

xcb_atom_t X11Connection::atom(const std::string &name)
{
    if (auto known = m_atoms.find(name); known != m_atoms.end())
        return known->second;
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    // A failure is not cached, so the next call asks the server again.
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    m_atoms.emplace(name, atom);
    return atom;
}

} // namespace velquin
