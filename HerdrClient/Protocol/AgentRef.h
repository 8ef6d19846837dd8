#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstddef>
#include <functional>
#include <string>

namespace velquin {

// One agent pane across all watched herdr sessions: a pane id is unique only within its session.
struct AgentRef {
    std::string sessionID;
    std::string paneID;

    // "<sessionID>/<paneID>", nothing escaped: two references may share one id text, so code
    // that must tell agents apart compares references, not ids.
    std::string id() const;
    std::string description() const { return id(); }

    friend bool operator==(const AgentRef &, const AgentRef &) = default;

    // Our own JSON: {"paneID": ..., "sessionID": ...}, both members required.
    static AgentRef decode(const JSONValue &value);
    JSONValue encode() const;
};

} // namespace velquin

template <>
struct std::hash<velquin::AgentRef> {
    std::size_t operator()(const velquin::AgentRef &ref) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(ref.sessionID);
        seed ^= std::hash<std::string>{}(ref.paneID) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
