#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velquin {

// The agents whose permission mode is read from the screen and cycled with back-tab.
namespace AgentModeCycling {

inline const std::set<std::string, std::less<>> supportedAgentIDs{"claude", "codex"};

// True when the id, trimmed of white space and line breaks and lowercased, is a supported agent.
bool isSupported(std::optional<std::string_view> agentID);

} // namespace AgentModeCycling

} // namespace velquin
