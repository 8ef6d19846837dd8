#pragma once

#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin::OnboardingTexts {

// The rail's note on notifications: "Asking…" while asking, "Unavailable" without a notification
// service, else "Not asked", "Denied" or "Allowed".
std::string heldNotifications(bool asking, bool serviceMissing, AgentNotificationAuthorization authorization);

// "2 lead agents, 1 worker in 4 panes" over the local sessions (only the one named `sessionName`
// when given): a pane with an agent is a lead when it is its own root in the session's tree, else
// a worker. None when no local session matches.
std::optional<std::string> agentSummary(const std::vector<OnboardingSessionFacts> &sessions,
                                        const std::optional<std::string> &sessionName);

} // namespace velquin::OnboardingTexts
