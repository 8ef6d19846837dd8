#pragma once

#include "Platform/Desktop/AgentNotificationRequest.h"

#include <optional>
#include <string>

namespace velquin {

// A notification already shown or on its way, as the notification service's wrapper knows it.
struct ScheduledAgentNotification {
    std::string identifier;
    std::string title;
    std::string subtitle;
    std::string body;
    // None when its user info does not read back as ours.
    std::optional<AgentNotificationMetadata> metadata;

    friend bool operator==(const ScheduledAgentNotification &, const ScheduledAgentNotification &) = default;
};

} // namespace velquin
