#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velquin {

// A pane's scroll position.
struct PaneScrollInfo {
    std::int64_t offsetFromBottom = 0;
    std::int64_t maxOffsetFromBottom = 0;
    std::int64_t viewportRows = 0;

    friend bool operator==(const PaneScrollInfo &, const PaneScrollInfo &) = default;

    // All three members required.
    static PaneScrollInfo decode(const JSONValue &value);
    JSONValue encode() const;
};

// One herdr pane. Build it with designated initializers in declaration order.
struct PaneInfo {
    std::string paneID;
    std::string terminalID;
    std::string workspaceID;
    std::string tabID;
    bool focused = false;
    AgentStatus agentStatus = AgentStatus::unknown;
    std::uint64_t revision = 0;
    std::optional<std::string> agent;
    std::optional<std::string> displayAgent;
    std::optional<std::string> customStatus;
    std::optional<std::string> label;
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::optional<std::string> foregroundCwd;
    std::optional<PaneScrollInfo> scroll;
    // Carried whole; readers look up "nh", "nh_parent", "opencode_url", "opencode_session",
    // "opencode_model".
    std::optional<std::map<std::string, std::string>> tokens;

    const std::string &id() const { return paneID; }

    friend bool operator==(const PaneInfo &, const PaneInfo &) = default;

    // Throws JSONError: a required member missing or null, any member of the wrong type, a
    // revision that is not a whole number in [0, 2^64), a token value that is not a string.
    // "agent_status" is required but read leniently.
    static PaneInfo decode(const JSONValue &value);
    // Absent optionals are left out.
    JSONValue encode() const;
};

} // namespace velquin
