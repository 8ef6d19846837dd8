#pragma once

#include <optional>
#include <string>

namespace velquin {

// The one-line banner after a jump, with a command that attaches a terminal when one would help.
struct JumpNotice {
    std::string text;
    std::optional<std::string> attachCommand;

    friend bool operator==(const JumpNotice &, const JumpNotice &) = default;
};

} // namespace velquin
