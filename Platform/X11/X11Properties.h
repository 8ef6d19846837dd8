#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

class X11Connection;

// Reading window properties: requests first, replies later, so a list of windows costs one round trip.
namespace X11Properties {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

xcb_get_property_cookie_t request(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type, std::uint32_t units);
// Null when the window is gone or the property could not be read.
PropertyReply reply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie);

// The values of a 32-bit property; empty for any other format.
std::vector<std::uint32_t> cardinals(const PropertyReply &reply);
// Text of an 8-bit property. STRING is Latin-1 by definition and becomes UTF-8; other text types
// (UTF8_STRING) are taken as they are.
std::string text(const PropertyReply &reply);
// WM_CLASS holds the instance and class names, each ended by a NUL.
std::pair<std::string, std::string> classNames(const std::string &value);

// Bounds on what a misbehaving window manager or client can make us read (in 32-bit units).
inline constexpr std::uint32_t maxClientWindows = 65536;
inline constexpr std::uint32_t maxTextUnits = 1024;

// The managed windows the window manager lists on the root under `list` (_NET_CLIENT_LIST, or
// _NET_CLIENT_LIST_STACKING from bottom to top); empty when it keeps no such list.
std::vector<std::uint32_t> rootWindowList(X11Connection &x11, xcb_atom_t list);

// What every walk over the listed windows reads of each: its class names and its process.
struct IdentityRequests {
    xcb_get_property_cookie_t wmClass, pid;
};
struct WindowIdentity {
    std::string instanceName;
    std::string className;
    std::optional<std::uint32_t> pid;
};
IdentityRequests requestIdentity(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmPID);
// None for a window that went away since the list was read (it answers with an error).
std::optional<WindowIdentity> identityReply(xcb_connection_t *connection, IdentityRequests requests);

// A client message to the root window, as EWMH asks of requests to the window manager.
xcb_void_cookie_t sendToRoot(X11Connection &x11, xcb_window_t window, xcb_atom_t type,
                             std::initializer_list<std::uint32_t> data);

} // namespace X11Properties
} // namespace velquin
