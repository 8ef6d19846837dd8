#pragma once

#include <xcb/xcb.h>

#include <QRect>

#include <sys/types.h>

#include <vector>

namespace velquin {
class X11Connection;
}

namespace velquin::test {

// The windows a program has on the display, found by the process id it puts on them (_NET_WM_PID),
// wherever the window manager has put them in the window tree.
struct ProcessWindows {
    ProcessWindows() = delete;

    struct Window {
        xcb_window_t id = XCB_NONE;
        // On the screen, in root coordinates.
        QRect area;
        bool viewable = false;
    };

    static std::vector<Window> of(X11Connection &x11, pid_t pid);
};

} // namespace velquin::test
