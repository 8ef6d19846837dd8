#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Starts a program on its own, not waiting for it.
class TerminalCommandLaunching {
public:
    virtual ~TerminalCommandLaunching() = default;
    // `command`: program (a path, or a name looked up in PATH) and its arguments; never run through
    // a shell. The started program's process id, or nothing when it could not be started.
    virtual std::optional<std::int64_t> launch(const std::vector<std::string> &command) = 0;
};

} // namespace velquin
