#pragma once

#include "HerdrClient/Protocol/AgentInfo.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/TabInfo.h"
#include "HerdrClient/Protocol/WorkspaceInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One decoded session.snapshot reply. Lists keep herdr's order; `panes` may repeat a pane id.
// No equality on purpose: callers compare panes, not snapshots.
struct Snapshot {
    std::optional<std::string> version;
    std::optional<std::int64_t> protocol;
    std::optional<std::string> focusedWorkspaceID;
    std::optional<std::string> focusedTabID;
    std::optional<std::string> focusedPaneID;
    std::vector<WorkspaceInfo> workspaces;
    std::vector<TabInfo> tabs;
    std::vector<PaneInfo> panes;
    std::vector<AgentInfo> agents;

    // `panes` with later repeats of a pane id dropped; the first occurrence wins.
    std::vector<PaneInfo> uniquePanes() const;

    // A missing or null list reads as empty. One bad element fails the whole snapshot.
    static Snapshot decode(const JSONValue &value); // throws JSONError
    // Absent scalars left out; the four lists always written.
    JSONValue encode() const;
};

} // namespace velquin
