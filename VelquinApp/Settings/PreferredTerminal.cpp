/*
 * Maps terminal choices to their stored names and back. Parsing walks allCases and compares with
 * rawValue, so each name is written once and a new enumerator must also be added to allCases.
 */
#include "VelquinApp/Settings/PreferredTerminal.h"

namespace velquin {

std::string_view rawValue(PreferredTerminal value)
{
    switch (value) {
    case PreferredTerminal::automatic: return "automatic";
    case PreferredTerminal::ghostty: return "ghostty";
    case PreferredTerminal::terminal: return "terminal";
    case PreferredTerminal::iTerm2: return "iTerm2";
    case PreferredTerminal::kitty: return "kitty";
    case PreferredTerminal::wezTerm: return "wezTerm";
    case PreferredTerminal::alacritty: return "alacritty";
    case PreferredTerminal::warp: return "warp";
    case PreferredTerminal::custom: return "custom";
    }
    // A value outside the enumerators gets the name of automatic.
    return rawValue(PreferredTerminal::automatic);
}

std::optional<PreferredTerminal> preferredTerminalFromRawValue(std::string_view text)
{
    for (PreferredTerminal value : allCases<PreferredTerminal>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

} // namespace velquin
