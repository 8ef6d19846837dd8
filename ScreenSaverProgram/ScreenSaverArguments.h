#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Where the screen-saver program draws, from its command line and environment, the way X11 screen
// savers start their display programs: "-window-id <id>" names a window, else the window in
// XSCREENSAVER_WINDOW, else "-root" draws on the root window, else the program opens a window of
// its own for a preview. Words it does not know (other screen savers' options) are ignored.
struct ScreenSaverArguments {
    enum class Target { ownWindow, root, window };

    Target target = Target::ownWindow;
    std::uint32_t window = 0; // for Target::window
    bool help = false;
    // A sentence for the person when the command line or the environment names no usable window.
    std::optional<std::string> error;

    // `arguments` without the program's own name; `environmentWindow` is XSCREENSAVER_WINDOW.
    static ScreenSaverArguments parse(const std::vector<std::string> &arguments,
                                      const std::optional<std::string> &environmentWindow);

    static constexpr const char *usage = "usage: velquin-screensaver [-root | -window-id <window id>]\n"
                                         "Draws the Velquin agent dashboard into the window an X11 screen saver "
                                         "names (XSCREENSAVER_WINDOW or -window-id), on the root window, or in a "
                                         "window of its own.\n";
};

// "0x1a00003" or "27262979"; nothing for any other text, zero or a number beyond 32 bits.
std::optional<std::uint32_t> parseWindowID(std::string_view text);

} // namespace velquin
