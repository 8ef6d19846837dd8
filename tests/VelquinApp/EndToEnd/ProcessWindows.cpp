/*
 * Walks the X window tree down from the root and gathers the windows whose process id property
 * matches the wanted pid. One recursive helper appends to a single shared vector, so a matching
 * parent comes before its children. Each request in the walk waits for its reply, so windows can
 * change or vanish between two of them.
 */
#include "VelquinApp/EndToEnd/ProcessWindows.h"

#include "Platform/X11/X11Connection.h"

#include <cstdlib>
#include <memory>

namespace velquin::test {

namespace {

// xcb replies are malloc'ed and belong to the caller, hence free as the deleter.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

void collect(X11Connection &x11, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid,
             std::vector<ProcessWindows::Window> &found, int depth)
{
    xcb_connection_t *c = x11.connection();
    const Owned<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    // A window without the property still gives a reply, with format 0 and no value, so both are
    // checked before the value is read.
    if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4 &&
        *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == static_cast<uint32_t>(pid)) {
        const Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
        const Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                       &std::free);
        // Geometry is relative to the parent: a client at 1,20 inside a frame at 100,50 has its
        // origin at 101,70 on the root.
        const Owned<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x11.root(), 0, 0), nullptr),
            &std::free);
        if (attributes && geometry && origin)
            found.push_back({window, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                             attributes->map_state == XCB_MAP_STATE_VIEWABLE});
    }
    // Clients sit at most a frame or two below the root.
    if (depth >= 3)
        return;
    // Reached at depths 0 to 2, so the deepest windows examined are at depth 3.
    const Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int index = 0; index < count; ++index)
        collect(x11, children[index], pidAtom, pid, found, depth + 1);
}

} // namespace

std::vector<ProcessWindows::Window> ProcessWindows::of(X11Connection &x11, pid_t pid)
{
    std::vector<Window> found;
    collect(x11, x11.root(), x11.atom("_NET_WM_PID"), pid, found, 0);
    return found;
}

} // namespace velquin::test
