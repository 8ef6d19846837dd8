#pragma once

#include <cstdint>
#include <string>

namespace velquin {

// What one finished child process left behind.
struct CommandOutput {
    // The exit status; a child ended by a signal reads as 128 + the signal number, the way shells
    // report it. Both forms are just "not 0" to callers.
    std::int32_t status = 0;
    std::string standardOutput; // bytes, in order
    std::string standardError;  // bytes, in order

    bool isSuccess() const { return status == 0; }

    // Standard error as UTF-8 (ill-formed bytes read as U+FFFD), trimmed of white space and line
    // breaks at both ends; empty when the child wrote nothing else.
    std::string errorMessage() const;

    friend bool operator==(const CommandOutput &, const CommandOutput &) = default;
};

} // namespace velquin
