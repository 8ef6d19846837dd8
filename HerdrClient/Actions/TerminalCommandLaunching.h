#pragma once

#include <string>
#include <vector>

namespace velquin {

// Starts a program on its own, not waiting for it.
class TerminalCommandLaunching {
public:
    virtual ~TerminalCommandLaunching() = default;
    // `command`: program (a path, or a name looked up in PATH) and its arguments; never run through
    // a shell. True when the program was started.
    virtual bool launch(const std::vector<std::string> &command) = 0;
};

} // namespace velquin
