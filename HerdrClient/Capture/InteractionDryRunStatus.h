#pragma once

#include "HerdrClient/Protocol/AgentStatus.h" // allCases

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// The outcome of a rehearsed answer: it would be sent, the prompt changed, or the planner refuses.
enum class InteractionDryRunStatus { planned, stale, refused };

template <>
inline constexpr std::array<InteractionDryRunStatus, 3> allCases<InteractionDryRunStatus>{
    InteractionDryRunStatus::planned, InteractionDryRunStatus::stale, InteractionDryRunStatus::refused};

// "planned", "stale", "refused"; reading back is exact and case-sensitive.
std::string_view rawValue(InteractionDryRunStatus status);
std::optional<InteractionDryRunStatus> interactionDryRunStatusFromRawValue(std::string_view text);

} // namespace velquin
