#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/AgentNotificationAuthorization.h"

namespace velquin {

// The setup wizard's view of whether notifications reach the user.
class NotificationAuthorizing {
public:
    virtual ~NotificationAuthorizing() = default;

    virtual AgentNotificationAuthorization authorization() const = 0;
    // Switches notifications on and asks when nobody was asked yet; the state after asking.
    [[nodiscard]] virtual Task<AgentNotificationAuthorization> requestFromSetup() = 0;
    // Reads the state again without asking.
    [[nodiscard]] virtual Task<AgentNotificationAuthorization> refreshStoredAuthorization() = 0;
};

} // namespace velquin
