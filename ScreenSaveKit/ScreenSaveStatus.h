#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// An agent's status on the screen saver; the declaration order is the order of urgency.
enum class ScreenSaveStatus { blocked, working, done, idle, unknown };

template <>
inline constexpr std::array<ScreenSaveStatus, 5> allCases<ScreenSaveStatus>{
    ScreenSaveStatus::blocked, ScreenSaveStatus::working, ScreenSaveStatus::done, ScreenSaveStatus::idle,
    ScreenSaveStatus::unknown};

// The application's connection to herdr, summed up over every session.
enum class ScreenSaveConnection { connecting, connected, unavailable };

template <>
inline constexpr std::array<ScreenSaveConnection, 3> allCases<ScreenSaveConnection>{
    ScreenSaveConnection::connecting, ScreenSaveConnection::connected, ScreenSaveConnection::unavailable};

std::string_view rawValue(ScreenSaveStatus status);
std::string_view rawValue(ScreenSaveConnection connection);
// Exact, case-sensitive; any other text gives nothing.
std::optional<ScreenSaveStatus> screenSaveStatusFromRawValue(std::string_view text);
std::optional<ScreenSaveConnection> screenSaveConnectionFromRawValue(std::string_view text);

} // namespace velquin
