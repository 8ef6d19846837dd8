/*
 * Maps each indicator mode to its stored text and back; reading scans allCases, so a mode absent
 * there would not be recognised.
 */
#include "VelquinApp/Settings/CompactIndicatorMode.h"

namespace velquin {

std::string_view rawValue(CompactIndicatorMode value)
{
    switch (value) {
    case CompactIndicatorMode::revealOnHover: return "revealOnHover";
    case CompactIndicatorMode::alwaysShow: return "alwaysShow";
    }
    // Reached only by a value outside the enumeration.
    return rawValue(CompactIndicatorMode::revealOnHover);
}

std::optional<CompactIndicatorMode> compactIndicatorModeFromRawValue(std::string_view text)
{
    for (CompactIndicatorMode value : allCases<CompactIndicatorMode>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

} // namespace velquin
