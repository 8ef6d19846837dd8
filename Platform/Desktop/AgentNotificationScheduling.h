#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "Platform/Desktop/AgentNotificationRequest.h"
#include "Platform/Desktop/AgentNotificationResponse.h"
#include "Platform/Desktop/ScheduledAgentNotification.h"

#include <functional>
#include <string>
#include <vector>

namespace velquin {

// The desktop's notification service, as the notification controller needs it. Main thread only.
class AgentNotificationScheduling {
public:
    using ResponseHandler = std::function<void(const AgentNotificationResponse &)>;

    virtual ~AgentNotificationScheduling() = default;

    // Receives every click, action and dismissal of one of our notifications.
    virtual const ResponseHandler &responseHandler() const = 0;
    virtual void setResponseHandler(ResponseHandler handler) = 0;
    // Makes the "Jump" action and the responses available; calling it again changes nothing.
    virtual void registerCategories() = 0;
    // Never throws.
    [[nodiscard]] virtual Task<AgentNotificationAuthorization> authorizationStatus() = 0;
    // Whether notifications may be shown after asking; throws when asking failed.
    [[nodiscard]] virtual Task<bool> requestAuthorization() = 0;
    // Shows the request at once; throws when the service refuses it.
    [[nodiscard]] virtual Task<> add(AgentNotificationRequest request) = 0;
    [[nodiscard]] virtual Task<std::vector<ScheduledAgentNotification>> deliveredNotifications() = 0;
    [[nodiscard]] virtual Task<std::vector<ScheduledAgentNotification>> pendingNotifications() = 0;
    virtual void removeDelivered(const std::vector<std::string> &identifiers) = 0;
    virtual void removePending(const std::vector<std::string> &identifiers) = 0;
    // Withdraws everything still shown, at shutdown: a service that cannot list our notifications
    // back would leave them behind with nobody to withdraw or route them.
    virtual void removeAll() = 0;
};

} // namespace velquin
