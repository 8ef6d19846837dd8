#pragma once

#include "Platform/Desktop/AgentNotificationRequest.h"
#include "Platform/Desktop/AgentNotificationResponse.h"
#include "Platform/Desktop/AgentNotificationScheduling.h"
#include "Platform/Desktop/ScheduledAgentNotification.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Alerts/NotificationAuthorizing.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace velquin {

class Settings;

// Decides when an agent's notification is posted, held back until the notification service
// answers, dropped, skipped as a duplicate or withdrawn, and routes a click to its agent. Every
// posting and withdrawing operation returns at once; the work runs in main-thread tasks that start
// in call order and interleave at their awaits. Main thread only.
class AgentNotificationController final : public AgentNotificationControlling, public NotificationAuthorizing {
    Q_OBJECT
public:
    // `settings` outlives the controller.
    AgentNotificationController(Settings *settings, std::shared_ptr<AgentNotificationScheduling> scheduler,
                                bool supportsTimeSensitive = false, QObject *parent = nullptr);

    AgentNotificationAuthorization authorization() const override { return m_authorization; }

    // Registers the "Jump" action, takes the service's responses, reads the state without asking.
    void start();
    // Detaches from the service, forgets queued clicks and held-back requests, and withdraws every
    // notification still shown. Tasks already started run to their end.
    void stop();
    // The notifications switch changed: off drops what is held back; on asks when nobody was asked.
    void settingsDidChange();

    void post(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind) override;
    void reconcileBlocked(const std::string &sessionID, const std::unordered_set<AgentRef> &activeRefs) override;
    void removeNotifications(const std::string &sessionID) override;
    // Withdraws both kinds at once, without reading the service.
    void removeNotifications(const AgentRef &agent) override;
    // Hands over the clicks that came while no handler was set, oldest first.
    void setActionHandler(ActionHandler handler) override;

    [[nodiscard]] Task<AgentNotificationAuthorization> requestFromSetup() override;
    [[nodiscard]] Task<AgentNotificationAuthorization> refreshStoredAuthorization() override;

    bool supportsTimeSensitive() const { return m_supportsTimeSensitive; }
    // Clicks waiting for a handler, each agent once.
    const std::vector<AgentRef> &queuedActions() const { return m_queuedActions; }
    // Requests waiting for the service's answer, the latest per identifier.
    const std::map<std::string, AgentNotificationRequest> &deferredRequests() const { return m_deferredRequests; }
    bool authorizationRequestInFlight() const { return m_authorizationRequestInFlight; }

private:
    void setAuthorization(AgentNotificationAuthorization authorization);
    void handleResponse(const AgentNotificationResponse &response);
    void refreshAuthorization(bool requestIfNeeded);
    // Withdraws pending then delivered notifications with these identifiers, when there are any.
    void withdraw(const std::vector<std::string> &identifiers);

    [[nodiscard]] Task<> refreshAuthorizationNow(bool requestIfNeeded);
    [[nodiscard]] Task<> deliver(AgentNotificationRequest request);
    [[nodiscard]] Task<> schedule(AgentNotificationRequest request);
    [[nodiscard]] Task<> reconcileBlockedNow(std::string sessionID, std::unordered_set<AgentRef> activeRefs);
    [[nodiscard]] Task<> removeSessionNow(std::string sessionID);

    Settings *m_settings;
    std::shared_ptr<AgentNotificationScheduling> m_scheduler;
    ActionHandler m_actionHandler;
    std::vector<AgentRef> m_queuedActions;
    std::map<std::string, AgentNotificationRequest> m_deferredRequests;
    bool m_authorizationRequestInFlight = false;
    bool m_supportsTimeSensitive;
    AgentNotificationAuthorization m_authorization = AgentNotificationAuthorization::unknown;
};

} // namespace velquin
