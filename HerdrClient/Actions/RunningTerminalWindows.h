#pragma once

#include "HerdrClient/Actions/RunningTerminalWindow.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velquin {

// The window system's list of running application windows. Without a window system both answers
// are empty.
class RunningTerminalWindows {
public:
    virtual ~RunningTerminalWindows() = default;
    // In the order the window system gives them.
    virtual std::vector<RunningTerminalWindow> runningWindows() = 0;
    // The window in front, when the window system names one.
    virtual std::optional<std::uint32_t> activeWindow() = 0;
};

} // namespace velquin
