#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velquin {

// The assignable shortcuts; the raw value keys a user's override in the stored map. The screen-saver entry never goes
// into that map: its chord is stored on its own.
enum class AppShortcutID {
    sendRecommended,
    previousStep,
    nextStep,
    arrowDown,
    arrowUp,
    approve,
    deny,
    pick1,
    pick2,
    pick3,
    pick4,
    pick5,
    pick6,
    pick7,
    pick8,
    pick9,
    previousAgent,
    nextAgent,
    sendTask,
    screenSaver
};

template <>
inline constexpr std::array<AppShortcutID, 20> allCases<AppShortcutID>{
    AppShortcutID::sendRecommended, AppShortcutID::previousStep, AppShortcutID::nextStep, AppShortcutID::arrowDown,
    AppShortcutID::arrowUp,         AppShortcutID::approve,      AppShortcutID::deny,     AppShortcutID::pick1,
    AppShortcutID::pick2,           AppShortcutID::pick3,        AppShortcutID::pick4,    AppShortcutID::pick5,
    AppShortcutID::pick6,           AppShortcutID::pick7,        AppShortcutID::pick8,    AppShortcutID::pick9,
    AppShortcutID::previousAgent,   AppShortcutID::nextAgent,    AppShortcutID::sendTask, AppShortcutID::screenSaver,
};

// The stored text, which is also the identifier.
std::string_view rawValue(AppShortcutID value);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<AppShortcutID> appShortcutIDFromRawValue(std::string_view text);
// "Send recommended", "Pick answer 1"…: the row title in the settings window.
std::string_view title(AppShortcutID value);
// The rows of the settings window's keyboard section: every case but the screen saver, in order.
const std::vector<AppShortcutID> &appShortcutKeyboardSection();
// pick1…pick9 for the 0-based choice index 0…8; none for any other index.
std::optional<AppShortcutID> appShortcutForPick(std::int64_t index);

} // namespace velquin
