/*
 * Maps each dashboard style to its stored text and its shown name. The way back from text compares
 * it with what rawValue gives for each listed case, so the two directions cannot disagree.
 */
#include "ScreenSaveKit/ScreenSaveStyleID.h"

namespace velquin {

std::string_view rawValue(ScreenSaveStyleID value)
{
    switch (value) {
    case ScreenSaveStyleID::classic: return "classic";
    case ScreenSaveStyleID::aurora: return "aurora";
    case ScreenSaveStyleID::currentWallpaper: return "current-wallpaper";
    }
    // Reached only by a value outside the enum, which then reads as classic.
    return rawValue(ScreenSaveStyleID::classic);
}

std::optional<ScreenSaveStyleID> screenSaveStyleIDFromRawValue(std::string_view text)
{
    for (ScreenSaveStyleID value : allCases<ScreenSaveStyleID>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

std::string_view displayName(ScreenSaveStyleID value)
{
    switch (value) {
    case ScreenSaveStyleID::classic: return "Classic";
    case ScreenSaveStyleID::aurora: return "Aurora Observatory";
    case ScreenSaveStyleID::currentWallpaper: return "Current Wallpaper";
    }
    return displayName(ScreenSaveStyleID::classic);
}

} // namespace velquin
