#pragma once

#include "ScreenSaverProgram/ScreenSaverArguments.h"

#include <QImage>
#include <QSize>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

namespace velquin {

// The X window the program draws into: one a screen saver named, the root window, or a window of
// its own. Frames are painted into a QImage and put with plain image requests, cut into bands that
// stay under the server's request size; nothing is ever read from the window, and no input is
// selected on it, so no key or click can end the program.
class ScreenSaverSurface {
public:
    enum class State {
        open,
        exposed, // part of the window needs drawing again
        closed,  // the window is gone, or the person closed the program's own window
        broken,  // the connection to the X server failed
    };

    // Nothing, with a sentence in `error`, when the display cannot be opened, the window does not
    // exist or its pixels are of a kind this program cannot draw.
    static std::unique_ptr<ScreenSaverSurface> open(const ScreenSaverArguments &arguments, std::string &error);
    ~ScreenSaverSurface();
    ScreenSaverSurface(const ScreenSaverSurface &) = delete;
    ScreenSaverSurface &operator=(const ScreenSaverSurface &) = delete;

    int fileDescriptor() const;
    // Handles what the server sent; call when the descriptor is readable and before each frame.
    State processEvents();
    // The window's current size (it follows resizes), or nothing once it is gone.
    std::optional<QSize> size();
    // Puts `image` (Format_RGB32, the window's size) at the window's origin.
    void put(const QImage &image);
    xcb_window_t window() const { return m_window; }

private:
    ScreenSaverSurface(xcb_connection_t *connection, xcb_window_t window, bool own, std::uint8_t depth);

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    bool m_own;
    std::uint8_t m_depth;
    xcb_gcontext_t m_gc = 0;
    xcb_atom_t m_deleteWindow = XCB_NONE;
    bool m_gone = false;
};

} // namespace velquin
