#pragma once

#include <string>
#include <vector>

namespace velquin {

// The outcome of one reconcile pass.
struct InteractionReconcileResult {
    // Panes whose freshly read prompt was installed during the pass, in reading order.
    std::vector<std::string> refreshedPaneIDs;
    // Panes whose state the pass removed, ascending.
    std::vector<std::string> removedPaneIDs;

    friend bool operator==(const InteractionReconcileResult &, const InteractionReconcileResult &) = default;
};

} // namespace velquin
