/*
 * Sends xcb property requests and turns the replies into numbers, text and window identities. A
 * caller sends with request or requestIdentity and later hands the cookies to reply or
 * identityReply, which wait for the server; cardinals and text decode what came back. A failed
 * read comes out as a null reply, an empty value or nullopt. sendToRoot goes the other way and
 * passes a message to the window manager.
 */
#include "Platform/X11/X11Properties.h"

#include "Platform/X11/X11Connection.h"

#include <cstring>
#include <tuple>

namespace velquin::X11Properties {

xcb_get_property_cookie_t request(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type, std::uint32_t units)
{
    // Reads from the start, leaves the property in place and cuts off what exceeds `units` 32-bit
    // words: 1024 units bring back at most 4096 bytes.
    return xcb_get_property(connection, 0, window, property, type, 0, units);
}

PropertyReply reply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    // Taking the error here keeps xcb from putting it in the event queue; the null result already
    // tells the caller.
    xcb_generic_error_t *error = nullptr;
    PropertyReply result(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return result;
}

std::vector<std::uint32_t> cardinals(const PropertyReply &reply)
{
    // A property the window does not have gives a reply with format 0, so it ends here as well.
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are three values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return {values, values + count};
}

std::string text(const PropertyReply &reply)
{
    if (!reply || reply->format != 8)
        return {};
    const auto *bytes = static_cast<const unsigned char *>(xcb_get_property_value(reply.get()));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->type != XCB_ATOM_STRING)
        return {reinterpret_cast<const char *>(bytes), length};
    std::string converted;
    converted.reserve(length);
    for (std::size_t index = 0; index < length; ++index) {
        const unsigned char byte = bytes[index];
        // Latin-1 characters from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
        if (byte < 0x80) {
            converted.push_back(static_cast<char>(byte));
        } else {
            converted.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            converted.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return converted;
}

std::pair<std::string, std::string> classNames(const std::string &value)
{
    // "xterm", NUL, "XTerm", NUL splits into "xterm" and "XTerm"; without a NUL the whole value is
    // the instance name.
    const std::size_t firstEnd = value.find('\0');
    if (firstEnd == std::string::npos)
        return {value, {}};
    std::string instance = value.substr(0, firstEnd);
    std::string rest = value.substr(firstEnd + 1);
    if (const std::size_t secondEnd = rest.find('\0'); secondEnd != std::string::npos)
        rest.resize(secondEnd);
    return {std::move(instance), std::move(rest)};
}

std::vector<std::uint32_t> rootWindowList(X11Connection &x11, xcb_atom_t list)
{
    if (list == XCB_ATOM_NONE)
        return {};
    return cardinals(
        reply(x11.connection(), request(x11.connection(), x11.root(), list, XCB_ATOM_WINDOW, maxClientWindows)));
}

IdentityRequests requestIdentity(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmPID)
{
    return {request(connection, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, maxTextUnits),
            request(connection, window, wmPID, XCB_ATOM_CARDINAL, 1)};
}

std::optional<WindowIdentity> identityReply(xcb_connection_t *connection, IdentityRequests requests)
{
    // Both replies are taken before the early return, because xcb would keep an uncollected one in
    // memory. A window without WM_CLASS still answers and gets empty names.
    const PropertyReply wmClass = reply(connection, requests.wmClass);
    const PropertyReply pid = reply(connection, requests.pid);
    if (!wmClass)
        return std::nullopt;
    WindowIdentity identity;
    std::tie(identity.instanceName, identity.className) = classNames(text(wmClass));
    if (const std::vector<std::uint32_t> values = cardinals(pid); !values.empty())
        identity.pid = values.front();
    return identity;
}

xcb_void_cookie_t sendToRoot(X11Connection &x11, xcb_window_t window, xcb_atom_t type,
                             std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t message;
    // Zeroed so that data words the caller leaves out are sent as 0. `data` may hold at most five
    // values, the size of data32.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::size_t index = 0;
    for (const std::uint32_t value : data)
        message.data.data32[index++] = value;
    return xcb_send_event_checked(x11.connection(), 0, x11.root(),
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char *>(&message));
}

} // namespace velquin::X11Properties
