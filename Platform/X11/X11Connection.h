#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <string>

namespace velquin {

// One connection to an X server and its default screen. Interned atoms are cached per connection.
class X11Connection {
public:
    // Connects to `displayName`, or to $DISPLAY when it is empty. Without a reachable display the
    // result is null: callers report the feature unavailable instead of failing.
    static std::unique_ptr<X11Connection> open(const std::string &displayName = {});

    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // XCB_ATOM_NONE when the server cannot intern the name.
    xcb_atom_t atom(const std::string &name);

private:
    X11Connection(xcb_connection_t *connection, xcb_window_t root);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    std::map<std::string, xcb_atom_t> m_atoms;
};

} // namespace velquin
