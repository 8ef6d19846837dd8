#pragma once

#include "HerdrClient/Protocol/AgentRef.h"
#include "Platform/Desktop/AgentNotificationKind.h"

#include <string>
#include <string_view>

namespace velquin {

// The names of our notification format, shared by the controller and the notification service's
// wrapper.
struct AgentNotificationFormat {
    static constexpr std::string_view categoryIdentifier = "velquin.agent-event";
    static constexpr std::string_view jumpActionIdentifier = "velquin.jump";
    static constexpr std::string_view jumpActionTitle = "Jump";
    static constexpr std::string_view identifierPrefix = "velquin.agent.";
    static constexpr std::string_view sessionIDKey = "velquin.session-id";
    static constexpr std::string_view paneIDKey = "velquin.pane-id";
    static constexpr std::string_view eventKindKey = "velquin.event-kind";
};

// How strongly a notification may interrupt the user.
enum class AgentNotificationInterruption { active, timeSensitive };

// Which agent a notification speaks for, and why.
struct AgentNotificationMetadata {
    AgentRef ref;
    AgentNotificationKind kind = AgentNotificationKind::blocked;

    friend bool operator==(const AgentNotificationMetadata &, const AgentNotificationMetadata &) = default;
};

// One notification the controller asks to show.
struct AgentNotificationRequest {
    std::string identifier;
    std::string threadIdentifier;
    std::string title;
    std::string subtitle;
    std::string body;
    AgentNotificationInterruption interruption = AgentNotificationInterruption::active;
    AgentNotificationMetadata metadata;

    friend bool operator==(const AgentNotificationRequest &, const AgentNotificationRequest &) = default;
};

} // namespace velquin
