#pragma once

#include <string>
#include <vector>

namespace velquin {

// What one snapshot or event did to a session's panes. Both lists are kept sorted ascending
// (byte order, which is code point order for UTF-8) whatever order the builder used.
struct StateTransitionResult {
    std::vector<std::string> newlyBlockedPaneIDs;
    std::vector<std::string> newlyFinishedPaneIDs;

    StateTransitionResult() = default;
    StateTransitionResult(std::vector<std::string> newlyBlockedPaneIDs, std::vector<std::string> newlyFinishedPaneIDs);

    friend bool operator==(const StateTransitionResult &, const StateTransitionResult &) = default;
};

} // namespace velquin
