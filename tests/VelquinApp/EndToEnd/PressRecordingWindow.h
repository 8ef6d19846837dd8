#pragma once

#include <xcb/xcb.h>

#include <QRect>

#include <memory>
#include <string>

namespace velquin {
class X11Connection;
}

namespace velquin::test {

// An ordinary top-level X window, managed by the window manager like any other program's, that
// counts the mouse presses reaching it. It has a connection of its own, read only when asked.
class PressRecordingWindow {
public:
    // The WM_CLASS it carries, for window-manager rules that place it.
    static constexpr const char *windowClass = "VelquinPressTarget";

    // Creates and maps it at `area` (the window manager may still move it). Throws
    // std::runtime_error without a display.
    PressRecordingWindow(const std::string &display, QRect area);
    ~PressRecordingWindow();
    PressRecordingWindow(const PressRecordingWindow &) = delete;
    PressRecordingWindow &operator=(const PressRecordingWindow &) = delete;

    // Its area on the screen now, or an empty rectangle while it is not viewable.
    QRect screenArea();
    // Reads what the server has sent so far; the presses counted since creation.
    int presses();

private:
    std::unique_ptr<X11Connection> m_x11;
    xcb_window_t m_window = XCB_NONE;
    int m_presses = 0;
};

} // namespace velquin::test
