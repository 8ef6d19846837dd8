#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What one round of a session runtime changed, handed to its host after every round.
struct SessionRuntimeTransitions {
    std::vector<std::string> newlyBlockedPaneIDs;
    std::vector<std::string> newlyFinishedPaneIDs;
    // The selected pane before the round touched the store.
    std::optional<std::string> selectedBefore;

    friend bool operator==(const SessionRuntimeTransitions &, const SessionRuntimeTransitions &) = default;
};

} // namespace velquin
