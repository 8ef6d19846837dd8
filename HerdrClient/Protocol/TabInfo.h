/*
 * Holds one tab as plain values with its JSON conversions; only the two identifiers have no absent
 * state.
 */
#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// One herdr tab.
struct TabInfo {
    std::string tabID;
    std::string workspaceID;
    std::optional<std::int64_t> number;
    std::optional<std::string> label;
    std::optional<bool> focused;
    std::optional<std::int64_t> paneCount;
    std::optional<AgentStatus> agentStatus; // lenient when present

    const std::string &id() const { return tabID; }

    // Compares all fields, so a tab whose label changed is unequal to its earlier copy although
    // id() still matches.
    friend bool operator==(const TabInfo &, const TabInfo &) = default;

    static TabInfo decode(const JSONValue &value); // throws JSONError
    JSONValue encode() const;                      // absent optionals left out
};

} // namespace velquin
