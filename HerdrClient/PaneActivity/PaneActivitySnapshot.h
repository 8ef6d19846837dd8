#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <cstdint>
#include <string>

namespace velquin {

// What the pane activity coordinator needs to know of one pane.
struct PaneActivitySnapshot {
    std::string paneID;
    AgentStatus agentStatus = AgentStatus::unknown;
    std::uint64_t revision = 0; // herdr's revision of the pane

    friend bool operator==(const PaneActivitySnapshot &, const PaneActivitySnapshot &) = default;
};

} // namespace velquin
