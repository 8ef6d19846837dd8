#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// A top-level application window as the window system lists it.
struct RunningTerminalWindow {
    std::uint32_t windowID = 0;
    // The two WM_CLASS strings; empty when the window has none.
    std::string instanceName;
    std::string className;
    std::optional<std::int64_t> processID;
    std::string title;

    friend bool operator==(const RunningTerminalWindow &, const RunningTerminalWindow &) = default;
};

} // namespace velquin
