#pragma once

#include "HerdrClient/State/RollupStatus.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// The words of the collapsed pill: its tooltip and what assistive technology reads.
namespace CompactVadozSummaryText {

std::string statusWord(RollupStatus status);
// `updateVersion`: the version on offer, when there is one; `problem`: why nothing is watched.
std::string helpText(const std::optional<std::string> &updateVersion,
                     const std::optional<std::string> &problem = std::nullopt);
std::string accessibilityText(std::int64_t agentCount, RollupStatus overallStatus, std::int64_t needsInput,
                              const std::optional<std::string> &updateVersion);

} // namespace CompactVadozSummaryText
} // namespace velquin
