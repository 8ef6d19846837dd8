#pragma once

#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

namespace velquin {

// What the notifications step reads of the onboarding model.
struct NotificationsStepInput {
    bool asking = false;
    // No notification service answered on the session bus.
    bool serviceMissing = false;
    AgentNotificationAuthorization authorization = AgentNotificationAuthorization::unknown;
    // The desktop has a notification settings program to open.
    bool canOpenSettings = true;
};

struct NotificationsStepState {
    enum class Form { undecided, asking, allowed, denied, noService };
    Form form = Form::undecided;
    StepHeaderContent header;
    PermissionContent permission;
    friend bool operator==(const NotificationsStepState &, const NotificationsStepState &) = default;
};

NotificationsStepState notificationsStepState(const NotificationsStepInput &input);

// The fixed sample of a banner under the block: never a real agent or question.
namespace NotificationBannerSample {
inline constexpr std::string_view cardTitle = "What a banner shows";
inline constexpr std::string_view title = "claru needs you";
inline constexpr std::string_view body =
    "Back up the table, then match GitHub? \u00b7 RECOMMENDED: Back up, then match";
} // namespace NotificationBannerSample

} // namespace velquin
