#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// Cuts recent pane output to a short, clean tail for display.
class RecentOutputExtractor {
public:
    RecentOutputExtractor() = delete;

    // Escape sequences removed, line ends made LF, blank lines trimmed from both ends, the last
    // `lineLimit` lines kept and at most `characterLimit` characters (limits below 1 count as 1).
    // A cut tail starts with "…" and a line feed.
    static std::string extract(std::string_view text, std::int64_t lineLimit, std::int64_t characterLimit);
};

} // namespace velquin
