#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// When the collapsed vadoz shows its indicator: only under the pointer, or always.
enum class CompactIndicatorMode { revealOnHover, alwaysShow };

template <>
inline constexpr std::array<CompactIndicatorMode, 2> allCases<CompactIndicatorMode>{
    CompactIndicatorMode::revealOnHover,
    CompactIndicatorMode::alwaysShow,
};

// The stored text, which is also the identifier.
std::string_view rawValue(CompactIndicatorMode value);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<CompactIndicatorMode> compactIndicatorModeFromRawValue(std::string_view text);

} // namespace velquin
