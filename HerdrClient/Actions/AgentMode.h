#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// A permission mode that Claude and Codex show in their status line; Shift+Tab cycles it.
enum class AgentMode { manual, acceptEdits, plan, autoMode, dontAsk, bypassPermissions, defaultMode };

template <>
inline constexpr std::array<AgentMode, 7> allCases<AgentMode>{
    AgentMode::manual,  AgentMode::acceptEdits,       AgentMode::plan,       AgentMode::autoMode,
    AgentMode::dontAsk, AgentMode::bypassPermissions, AgentMode::defaultMode};

// The case name: "manual", "acceptEdits", "plan", "auto", "dontAsk", "bypassPermissions", "default".
std::string_view rawValue(AgentMode mode);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<AgentMode> agentModeFromRawValue(std::string_view text);
// What the vadoz shows.
std::string_view displayName(AgentMode mode);

} // namespace velquin
