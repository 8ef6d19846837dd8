#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace velquin {

// The status shown to the user for a pane, a tab, a workspace or a whole session.
enum class RollupStatus { blocked, working, done, idle, unknown };

template <>
inline constexpr std::array<RollupStatus, 5> allCases<RollupStatus>{
    RollupStatus::blocked, RollupStatus::working, RollupStatus::done, RollupStatus::idle, RollupStatus::unknown};

std::string_view rawValue(RollupStatus status);
// Exact, case-sensitive; any other text gives nothing.
std::optional<RollupStatus> rollupStatusFromRawValue(std::string_view text);
// blocked 4, working 3, done 2, idle 1, unknown 0.
int precedence(RollupStatus status);

// The member of highest precedence; `unknown` for an empty list.
RollupStatus rollup(const std::vector<RollupStatus> &statuses);

} // namespace velquin
