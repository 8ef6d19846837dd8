/*
 * Turns onboarding facts into short English phrases: the state of notifications, and a count of
 * agents and panes over the local sessions. Both functions work from their arguments alone and
 * keep nothing between calls.
 */
#include "VelquinApp/Onboarding/OnboardingTexts.h"

namespace velquin::OnboardingTexts {

namespace {

// Adds a plain "s", so the noun must form its plural that way: 0 gives "0 workers", 1 gives "1
// worker".
std::string counted(std::size_t count, const std::string &noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

std::string heldNotifications(bool asking, bool serviceMissing, AgentNotificationAuthorization authorization)
{
    if (asking)
        return "Asking\u2026";
    if (serviceMissing)
        return "Unavailable";
    switch (authorization) {
    case AgentNotificationAuthorization::unknown:
    case AgentNotificationAuthorization::notDetermined: return "Not asked";
    case AgentNotificationAuthorization::denied: return "Denied";
    // No permission is granted on this platform: a service answers and the preference is on.
    case AgentNotificationAuthorization::authorized: return "On";
    }
    return "Not asked";
}

std::optional<std::string> agentSummary(const std::vector<OnboardingSessionFacts> &sessions,
                                        const std::optional<std::string> &sessionName)
{
    std::size_t leads = 0;
    std::size_t workers = 0;
    std::size_t panes = 0;
    // Tells "no session matches" apart from a matching session without panes, which gives "0 lead
    // agents, 0 workers in 0 panes".
    bool matched = false;
    for (const OnboardingSessionFacts &session : localSessions(sessions)) {
        if (sessionName && session.descriptor.kind.name() != *sessionName)
            continue;
        matched = true;
        for (const auto &[paneID, pane] : session.panes) {
            // Counted before the agent test, so the total includes panes without an agent.
            ++panes;
            if (!pane.agent)
                continue;
            if (session.tree.root(paneID) == paneID)
                ++leads;
            else
                ++workers;
        }
    }
    if (!matched)
        return std::nullopt;
    return counted(leads, "lead agent") + ", " + counted(workers, "worker") + " in " + counted(panes, "pane");
}

} // namespace velquin::OnboardingTexts
