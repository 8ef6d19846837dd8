#pragma once

#include <optional>
#include <string>

namespace velquin::test {

// The line framing of the UI-automation channel, shared by its drivers: one JSON command per line
// out, one reply per line back.

// The command {"action":...,"argument":...} as one line's text, without the newline.
std::string uiChannelCommand(const std::string &action, const std::string &argument = {});
// Takes the first whole line out of `buffer`, without its newline; none while no newline came.
std::optional<std::string> takeLine(std::string &buffer);

} // namespace velquin::test
