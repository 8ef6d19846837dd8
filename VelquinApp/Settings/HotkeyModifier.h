#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velquin {

// The modifier keys every default agent hot key shares.
enum class HotkeyModifier {
    controlOption,
    control,
    option,
    commandOption,
    commandControl,
    command,
    controlOptionShift
};

template <>
inline constexpr std::array<HotkeyModifier, 7> allCases<HotkeyModifier>{
    HotkeyModifier::controlOption,     HotkeyModifier::control,        HotkeyModifier::option,
    HotkeyModifier::commandOption,     HotkeyModifier::commandControl, HotkeyModifier::command,
    HotkeyModifier::controlOptionShift};

// The case name, which is also the stored text and the identifier.
std::string_view rawValue(HotkeyModifier modifier);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<HotkeyModifier> hotkeyModifierFromRawValue(std::string_view text);
// The modifier bits as a GlobalKeyboardShortcut stores them (Shift 0x20000, Control 0x40000,
// Option 0x80000, Command 0x100000).
std::uint64_t modifierMask(HotkeyModifier modifier);

} // namespace velquin
