#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Picks an agent's last answer out of its recent screen text: cut at the input prompt, skip
// tool-activity bullets, flatten the answer block into one line and truncate it.
class CompletionSummaryExtractor {
public:
    CompletionSummaryExtractor() = delete;

    // The summary, at most `characterLimit` characters (a limit below 1 counts as 1), or nothing.
    static std::optional<std::string> extract(std::string_view text, int characterLimit);

    // Not blank, not hanging from a tree corner "└", not drawn only of rule characters.
    static bool isMeaningful(std::string_view line);
};

} // namespace velquin
