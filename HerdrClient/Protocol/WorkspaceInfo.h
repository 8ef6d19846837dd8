/*
 * Holds one workspace as plain values with its JSON conversions; everything but its identifier may
 * be absent.
 */
#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velquin {

// One herdr workspace.
struct WorkspaceInfo {
    std::string workspaceID;
    std::optional<std::int64_t> number;
    std::optional<std::string> label;
    std::optional<bool> focused;
    std::optional<std::int64_t> paneCount;
    std::optional<std::int64_t> tabCount;
    std::optional<std::string> activeTabID;
    std::optional<AgentStatus> agentStatus; // lenient when present
    // An absent map and an empty one are different states and compare unequal.
    std::optional<std::map<std::string, std::string>> tokens;

    const std::string &id() const { return workspaceID; }

    // Compares all fields, tokens included, so equality means the same content, not merely the
    // same workspace.
    friend bool operator==(const WorkspaceInfo &, const WorkspaceInfo &) = default;

    static WorkspaceInfo decode(const JSONValue &value); // throws JSONError
    JSONValue encode() const;                            // absent optionals left out
};

} // namespace velquin
