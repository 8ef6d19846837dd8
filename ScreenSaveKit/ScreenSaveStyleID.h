#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// The looks of the screen-save dashboard.
enum class ScreenSaveStyleID { classic, aurora, currentWallpaper };

template <>
inline constexpr std::array<ScreenSaveStyleID, 3> allCases<ScreenSaveStyleID>{
    ScreenSaveStyleID::classic,
    ScreenSaveStyleID::aurora,
    ScreenSaveStyleID::currentWallpaper,
};

// The stored text, which is also the identifier.
std::string_view rawValue(ScreenSaveStyleID value);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<ScreenSaveStyleID> screenSaveStyleIDFromRawValue(std::string_view text);
// The name shown to the user: "Classic", "Aurora Observatory", "Current Wallpaper".
std::string_view displayName(ScreenSaveStyleID value);

} // namespace velquin
