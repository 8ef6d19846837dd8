/*
 * Maps each display choice to its stored text and back, by comparing rawValue() over allCases.
 */
#include "VelquinApp/Settings/DisplayPlacement.h"

namespace velquin {

std::string_view rawValue(DisplayPlacement value)
{
    switch (value) {
    case DisplayPlacement::vadozDisplay: return "vadozDisplay";
    case DisplayPlacement::activeDisplay: return "activeDisplay";
    // Differs from the enumerator's name; displayPlacementFromRawValue() accepts this text and not
    // "terminalDisplay".
    case DisplayPlacement::terminalDisplay: return "ghosttyDisplay";
    }
    return rawValue(DisplayPlacement::vadozDisplay);
}

std::optional<DisplayPlacement> displayPlacementFromRawValue(std::string_view text)
{
    for (DisplayPlacement value : allCases<DisplayPlacement>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

} // namespace velquin
