#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// The cases of an enumeration in declaration order, specialised per enumeration.
template <typename Enum>
inline constexpr std::array<Enum, 0> allCases{};

// herdr's status of an agent (panes, tabs, workspaces, agent records).
enum class AgentStatus { idle, working, blocked, done, unknown };

template <>
inline constexpr std::array<AgentStatus, 5> allCases<AgentStatus>{
    AgentStatus::idle, AgentStatus::working, AgentStatus::blocked, AgentStatus::done, AgentStatus::unknown};

// Strict: an exact, case-sensitive wire text gives its case, anything else gives nothing.
std::optional<AgentStatus> agentStatusFromRawValue(std::string_view text);
std::string_view rawValue(AgentStatus status);
// Lenient, for statuses that come from herdr: any string outside the five texts reads as
// `unknown` (herdr may add statuses), while a value that is not a string throws
// JSONError(typeMismatch).
AgentStatus decodeAgentStatusLeniently(const JSONValue &value);
JSONValue encode(AgentStatus status);

// herdr's four-valued agent state; same rules as AgentStatus.
enum class PaneAgentState { idle, working, blocked, unknown };

template <>
inline constexpr std::array<PaneAgentState, 4> allCases<PaneAgentState>{
    PaneAgentState::idle, PaneAgentState::working, PaneAgentState::blocked, PaneAgentState::unknown};

std::optional<PaneAgentState> paneAgentStateFromRawValue(std::string_view text);
std::string_view rawValue(PaneAgentState state);
PaneAgentState decodePaneAgentStateLeniently(const JSONValue &value);
JSONValue encode(PaneAgentState state);

} // namespace velquin
