#include "VelquinApp/Alerts/FakeNotificationAuthorizer.h"

#include "HerdrClient/Support/Async/Sleeper.h"

namespace velquin {

AgentNotificationAuthorization FakeNotificationAuthorizer::answerFor(std::string_view switchValue)
{
    return switchValue == "deny" ? AgentNotificationAuthorization::denied : AgentNotificationAuthorization::authorized;
}

FakeNotificationAuthorizer::FakeNotificationAuthorizer(AgentNotificationAuthorization answer,
                                                       std::shared_ptr<Sleeper> sleeper)
    : m_state(std::make_shared<State>())
{
    m_state->answer = answer;
    m_state->sleeper = std::move(sleeper);
}

FakeNotificationAuthorizer::~FakeNotificationAuthorizer() { m_stop.request_stop(); }

AgentNotificationAuthorization FakeNotificationAuthorizer::authorization() const { return m_state->authorization; }

AgentNotificationAuthorization FakeNotificationAuthorizer::answer() const { return m_state->answer; }

void FakeNotificationAuthorizer::setAuthorization(AgentNotificationAuthorization authorization)
{
    m_state->authorization = authorization;
}

Task<AgentNotificationAuthorization> FakeNotificationAuthorizer::requestFromSetup()
{
    return request(m_state, m_stop.get_token());
}

Task<AgentNotificationAuthorization> FakeNotificationAuthorizer::refreshStoredAuthorization()
{
    co_return m_state->authorization;
}

Task<AgentNotificationAuthorization> FakeNotificationAuthorizer::request(std::shared_ptr<State> state,
                                                                         std::stop_token stop)
{
    // A wait ended early by a stop carries on the same way.
    Task<bool> waiting = state->sleeper->sleep(requestDelay, stop);
    const bool waitedWhole = co_await waiting;
    static_cast<void>(waitedWhole);
    state->authorization = state->answer;
    co_return state->authorization;
}

} // namespace velquin
