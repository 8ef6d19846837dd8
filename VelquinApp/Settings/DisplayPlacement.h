#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// The screen that shows the vadoz panel. The terminal case keeps its historical stored text.
enum class DisplayPlacement { vadozDisplay, activeDisplay, terminalDisplay };

template <>
inline constexpr std::array<DisplayPlacement, 3> allCases<DisplayPlacement>{
    DisplayPlacement::vadozDisplay,
    DisplayPlacement::activeDisplay,
    DisplayPlacement::terminalDisplay,
};

// The stored text, which is also the identifier.
std::string_view rawValue(DisplayPlacement value);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<DisplayPlacement> displayPlacementFromRawValue(std::string_view text);

} // namespace velquin
