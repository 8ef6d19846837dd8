#pragma once

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One managed application window and where it is, in root-window coordinates.
struct DesktopWindow {
    std::uint32_t id = 0;
    std::string instanceName;
    std::string className;
    std::optional<std::uint32_t> pid;
    QRect frame;
    // An ordinary application window (not a dock, menu, panel or hidden window).
    bool isNormal = true;

    friend bool operator==(const DesktopWindow &, const DesktopWindow &) = default;
};

// What the window manager says about the windows on the desktop.
class DesktopWindowLocating {
public:
    virtual ~DesktopWindowLocating() = default;
    // The frame of the window with keyboard focus, when there is one.
    virtual std::optional<QRect> activeWindowFrame() = 0;
    // Managed windows, topmost first.
    virtual std::vector<DesktopWindow> windowsFrontToBack() = 0;
};

} // namespace velquin
