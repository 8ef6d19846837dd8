#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveDismissal.h"
#include "ScreenSaverProgram/ScreenSaverArguments.h"
#include "ScreenSaverProgram/ScreenSaverMonitors.h"

#include <QImage>
#include <QSize>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The X window the program draws into: one a screen saver named, the root window, or a window of
// its own. Frames are painted into a QImage and put with plain image requests, cut into bands that
// stay under the server's request size; nothing is ever read from the window. In a window a screen
// saver named, or on the root window, no input is selected: the screen saver ends the program. Its
// own preview window ends on a key, a click or a clear pointer movement, as the in-app screen save
// does.
class ScreenSaverSurface {
public:
    enum class State {
        open,
        exposed,   // part of the window needs drawing again
        closed,    // the window is gone, or the person closed the program's own window
        dismissed, // the person pressed a key, clicked or moved the pointer in the program's own window
        broken,    // the connection to the X server failed
    };

    // Nothing, with a sentence in `error`, when the display cannot be opened, the window does not
    // exist or its pixels are of a kind this program cannot draw. `shownAt` starts the pointer's
    // grace in the program's own window.
    static std::unique_ptr<ScreenSaverSurface> open(const ScreenSaverArguments &arguments, TimePoint shownAt,
                                                    std::string &error);
    ~ScreenSaverSurface();
    ScreenSaverSurface(const ScreenSaverSurface &) = delete;
    ScreenSaverSurface &operator=(const ScreenSaverSurface &) = delete;

    int fileDescriptor() const;
    // Handles what the server sent; call when the descriptor is readable and before each frame.
    State processEvents(TimePoint now);
    // What one X input event (its response type and detail) is to the dismissal rule: a key that
    // is one of `modifierKeys` alone is no press.
    static ScreenSaveDismissal::Input input(std::uint8_t responseType, std::uint8_t detail,
                                            const std::vector<std::uint8_t> &modifierKeys);
    // The window's current size (it follows resizes), or nothing once it is gone.
    std::optional<QSize> size();
    // The monitors to draw one dashboard each into, for a window of `size`: on the root window the
    // server's RandR monitors; in any other window (or without RandR) the whole window.
    std::vector<ScreenSaverMonitor> monitors(QSize size);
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
    bool m_root = false;
    bool m_gone = false;
    // Only in the program's own window.
    std::optional<ScreenSaveDismissal> m_dismissal;
    std::vector<std::uint8_t> m_modifierKeys;
    bool m_dismissed = false;
};

} // namespace velquin
