#pragma once

#include "Platform/Desktop/DesktopWindowLocating.h"

#include <memory>
#include <string>

namespace velquin {

class X11Connection;

// Managed windows and the focused one as an EWMH window manager publishes them
// (_NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW, WM_CLASS, _NET_WM_PID), with their frames in
// root coordinates. Without a display both answers are empty.
class X11DesktopWindows final : public DesktopWindowLocating {
public:
    explicit X11DesktopWindows(std::string displayName = {});
    ~X11DesktopWindows() override;
    X11DesktopWindows(const X11DesktopWindows &) = delete;
    X11DesktopWindows &operator=(const X11DesktopWindows &) = delete;

    std::optional<QRect> activeWindowFrame() override;
    std::vector<DesktopWindow> windowsFrontToBack() override;

private:
    X11Connection *connection();

    std::string m_displayName;
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace velquin
