#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// What the interaction coordinator is told about one pane on each pass.
struct InteractionPaneSnapshot {
    std::string paneID;
    std::optional<std::string> agentID;
    // herdr's revision of the pane; none when unknown.
    std::optional<std::uint64_t> revision;
    // The agent waits for the user.
    bool isBlocked = false;
    // The agent is working.
    bool isWorking = false;

    friend bool operator==(const InteractionPaneSnapshot &, const InteractionPaneSnapshot &) = default;
};

} // namespace velquin
