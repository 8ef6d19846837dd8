#pragma once

#include "HerdrClient/PaneActivity/PaneActivityState.h"

#include <optional>
#include <string>

namespace velquin {

// What the preview of a working agent's last output shows for its activity state.
struct RecentOutputPreviewState {
    enum class Body { output, reading, empty };

    // "Reading…", "Refreshing…" or "recent"; none leaves the header bare.
    std::optional<std::string> accessoryText;
    bool accessorySpinner = false;
    Body body = Body::empty;
    std::string output;
    std::optional<std::string> error;

    friend bool operator==(const RecentOutputPreviewState &, const RecentOutputPreviewState &) = default;
};

RecentOutputPreviewState recentOutputPreviewState(const std::optional<PaneActivityState> &state);

} // namespace velquin
