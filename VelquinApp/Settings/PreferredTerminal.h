#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// The terminal app that Jump brings forward.
enum class PreferredTerminal { automatic, ghostty, terminal, iTerm2, kitty, wezTerm, alacritty, warp, custom };

template <>
inline constexpr std::array<PreferredTerminal, 9> allCases<PreferredTerminal>{
    PreferredTerminal::automatic, PreferredTerminal::ghostty, PreferredTerminal::terminal,
    PreferredTerminal::iTerm2,    PreferredTerminal::kitty,   PreferredTerminal::wezTerm,
    PreferredTerminal::alacritty, PreferredTerminal::warp,    PreferredTerminal::custom,
};

// The stored text, which is also the identifier.
std::string_view rawValue(PreferredTerminal value);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<PreferredTerminal> preferredTerminalFromRawValue(std::string_view text);

} // namespace velquin
