#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// herdr's record of one detected agent; every field optional, no identity.
struct AgentInfo {
    std::optional<std::string> terminalID;
    std::optional<std::string> paneID;
    std::optional<std::string> tabID;
    std::optional<std::string> workspaceID;
    std::optional<std::string> agent;
    std::optional<std::string> displayAgent;
    std::optional<AgentStatus> agentStatus; // lenient when present
    std::optional<std::string> customStatus;
    std::optional<bool> focused;
    std::optional<std::string> cwd;
    std::optional<std::string> foregroundCwd;
    std::optional<std::uint64_t> revision;

    friend bool operator==(const AgentInfo &, const AgentInfo &) = default;

    static AgentInfo decode(const JSONValue &value); // throws JSONError
    JSONValue encode() const;                        // absent optionals left out
};

} // namespace velquin
