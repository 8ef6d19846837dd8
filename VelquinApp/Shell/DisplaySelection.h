#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <optional>
#include <string>

namespace velquin {

// Which Qt platform the application starts on. The vadoz needs X11 (EWMH hints, key grabs,
// XInput2, the input mask), so on a Wayland session it runs through XWayland.
struct DisplaySelection {
    enum class Outcome {
        // QT_QPA_PLATFORM was chosen by whoever started us (offscreen in tests, say): left alone.
        keepChosenPlatform,
        // DISPLAY is set: Qt's xcb platform.
        useXcb,
        // Nothing to draw on: say so and stop.
        noDisplay,
    };

    Outcome outcome = Outcome::noDisplay;
    // Said once on standard error before starting; empty when there is nothing to say.
    std::string notice;

    static DisplaySelection decide(const SocketPath::Environment &environment);

    static constexpr const char *noDisplaySentence =
        "velquin: no X display to show on (DISPLAY is not set); Velquin needs an X11 desktop session.";
    static constexpr const char *waylandNotice =
        "velquin: running through XWayland on a Wayland session: global hot keys and closing the vadoz "
        "on a click outside it work only over X11 windows.";
};

} // namespace velquin
