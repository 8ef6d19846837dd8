#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// A screen's identifier in the screen-saver files: a 32-bit number made from the output's name
// ("DP-1") and, where the screen reports one, its serial number, written in decimal without leading
// zeros. The application and the screen-saver program compute the same one for the same screen, so
// it ties a screen to its cached wallpaper across the two. No name, no identifier.
std::optional<std::string> screenSaveDisplayID(std::string_view outputName, std::string_view serialNumber = {});

} // namespace velquin
