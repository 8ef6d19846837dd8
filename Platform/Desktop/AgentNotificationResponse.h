#pragma once

#include "HerdrClient/Protocol/AgentRef.h"

#include <optional>

namespace velquin {

// What the user did with a notification: clicked it, chose "Jump", dismissed it, or something else.
enum class AgentNotificationResponseAction { open, jump, dismiss, other };

struct AgentNotificationResponse {
    AgentNotificationResponseAction action = AgentNotificationResponseAction::other;
    // None when the notification's user info does not read back as ours.
    std::optional<AgentRef> ref;

    friend bool operator==(const AgentNotificationResponse &, const AgentNotificationResponse &) = default;
};

} // namespace velquin
