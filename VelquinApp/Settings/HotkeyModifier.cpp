/*
 * Turns hot-key modifier choices into stored text and key bit masks, and text back into a choice.
 * Parsing compares against rawValue for the members of allCases, so both directions share one
 * table of names, and a new enumerator must be added to allCases as well to be read back.
 */
#include "VelquinApp/Settings/HotkeyModifier.h"

namespace velquin {

std::string_view rawValue(HotkeyModifier modifier)
{
    switch (modifier) {
    case HotkeyModifier::controlOption: return "controlOption";
    case HotkeyModifier::control: return "control";
    case HotkeyModifier::option: return "option";
    case HotkeyModifier::commandOption: return "commandOption";
    case HotkeyModifier::commandControl: return "commandControl";
    case HotkeyModifier::command: return "command";
    case HotkeyModifier::controlOptionShift: return "controlOptionShift";
    }
    return "controlOption";
}

std::optional<HotkeyModifier> hotkeyModifierFromRawValue(std::string_view text)
{
    for (HotkeyModifier modifier : allCases<HotkeyModifier>)
        if (rawValue(modifier) == text)
            return modifier;
    return std::nullopt;
}

std::uint64_t modifierMask(HotkeyModifier modifier)
{
    constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
    switch (modifier) {
    case HotkeyModifier::controlOption: return control | option;
    case HotkeyModifier::control: return control;
    case HotkeyModifier::option: return option;
    case HotkeyModifier::commandOption: return command | option;
    case HotkeyModifier::commandControl: return command | control;
    case HotkeyModifier::command: return command;
    case HotkeyModifier::controlOptionShift: return control | option | shift;
    }
    // Reached for a value outside the enumerators; it gives the same pair as controlOption,
    // 0x40000 | 0x80000 = 0xC0000, matching the fallback name in rawValue.
    return control | option;
}

} // namespace velquin
