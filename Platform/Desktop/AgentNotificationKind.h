#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"

#include <array>
#include <optional>
#include <string_view>

namespace velquin {

// Why an agent's notification was posted.
enum class AgentNotificationKind { blocked, done };

template <>
inline constexpr std::array<AgentNotificationKind, 2> allCases<AgentNotificationKind>{AgentNotificationKind::blocked,
                                                                                      AgentNotificationKind::done};

// The kind's text in a notification's identifier and user info.
constexpr std::string_view rawValue(AgentNotificationKind kind)
{
    return kind == AgentNotificationKind::blocked ? "blocked" : "done";
}

// Exact, case-sensitive match; anything else gives nothing.
constexpr std::optional<AgentNotificationKind> agentNotificationKindFromRawValue(std::string_view text)
{
    for (const AgentNotificationKind kind : allCases<AgentNotificationKind>) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace velquin
