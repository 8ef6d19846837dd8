#include "Platform/X11/X11PanelHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velquin::X11PanelHints {
namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void keepOnAllDesktopsUnlisted(QWindow *window)
{
    // Only Qt's xcb platform talks to an X server of its own; offscreen may still answer the query.
    if (qGuiApp == nullptr || window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::vector<xcb_atom_t> states{intern(c, "_NET_WM_STATE_STICKY"), intern(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         intern(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Qt keeps the states it does not manage itself when it adds its own at mapping time.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, intern(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, intern(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

} // namespace velquin::X11PanelHints
