/*
 * Filters the session list down to this machine's sessions and picks one of them, working on
 * copies so the result does not depend on the caller's list.
 */
#include "VelquinApp/Onboarding/OnboardingSessions.h"

#include <algorithm>

namespace velquin {

std::vector<OnboardingSessionFacts> localSessions(const std::vector<OnboardingSessionFacts> &sessions)
{
    std::vector<OnboardingSessionFacts> local;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(local),
                 [](const OnboardingSessionFacts &session) { return !session.descriptor.isRemote(); });
    return local;
}

std::optional<OnboardingSessionFacts> chosenLocalSession(const std::vector<OnboardingSessionFacts> &sessions)
{
    const std::vector<OnboardingSessionFacts> local = localSessions(sessions);
    const auto preferred = std::find_if(
        local.begin(), local.end(), [](const OnboardingSessionFacts &session) { return session.descriptor.isDefault; });
    if (preferred != local.end())
        return *preferred;
    // An empty list must leave here, since front() needs an element. With locals A and B, neither
    // default, A is chosen.
    if (local.empty())
        return std::nullopt;
    return local.front();
}

} // namespace velquin
