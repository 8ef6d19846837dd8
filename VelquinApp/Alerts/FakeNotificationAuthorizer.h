#pragma once

#include "VelquinApp/Alerts/NotificationAuthorizing.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string_view>

namespace velquin {

class Sleeper;

// Stands in for the notification service during UI automation, so the setup wizard's notification
// step can be driven without a real service. Main thread only.
class FakeNotificationAuthorizer final : public NotificationAuthorizing {
public:
    // How long a request takes, like a person answering a prompt.
    static constexpr std::chrono::seconds requestDelay{4};

    // What a request grants for the value of the fake-notifications switch: denied for exactly
    // "deny", authorized for anything else.
    static AgentNotificationAuthorization answerFor(std::string_view switchValue);

    // `sleeper` paces the request; `answer` is what every request grants (denied or authorized).
    FakeNotificationAuthorizer(AgentNotificationAuthorization answer, std::shared_ptr<Sleeper> sleeper);

    // A request still waiting ends early, then finishes as usual.
    ~FakeNotificationAuthorizer() override;

    AgentNotificationAuthorization authorization() const override;
    AgentNotificationAuthorization answer() const;
    // "notif-revoke": the permission taken back; a later request grants `answer` again.
    void setAuthorization(AgentNotificationAuthorization authorization);

    // Waits `requestDelay` (a stop ends the wait early and carries on the same way), then grants `answer`.
    [[nodiscard]] Task<AgentNotificationAuthorization> requestFromSetup() override;
    [[nodiscard]] Task<AgentNotificationAuthorization> refreshStoredAuthorization() override;

private:
    // Shared with a request in flight, so that it may outlive the authorizer.
    struct State {
        AgentNotificationAuthorization authorization = AgentNotificationAuthorization::notDetermined;
        AgentNotificationAuthorization answer = AgentNotificationAuthorization::authorized;
        std::shared_ptr<Sleeper> sleeper;
    };

    [[nodiscard]] static Task<AgentNotificationAuthorization> request(std::shared_ptr<State> state,
                                                                      std::stop_token stop);

    std::shared_ptr<State> m_state;
    std::stop_source m_stop;
};

} // namespace velquin
