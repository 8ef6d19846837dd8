#include "VelquinApp/Onboarding/OnboardingFollowers.h"

namespace velquin {

OnboardingFollowers::OnboardingFollowers(QObject *context, std::function<void(bool)> changed)
    : m_context(context), m_changed(std::move(changed))
{
}

OnboardingFollowers::~OnboardingFollowers()
{
    for (const auto &[follower, gone] : m_followers)
        QObject::disconnect(gone);
}

void OnboardingFollowers::follow(const QObject *follower, bool on)
{
    const bool before = any();
    const auto known = m_followers.find(follower);
    if (on && known == m_followers.end()) {
        m_followers.emplace(follower, QObject::connect(follower, &QObject::destroyed, m_context,
                                                       [this, follower] { follow(follower, false); }));
    } else if (!on && known != m_followers.end()) {
        QObject::disconnect(known->second);
        m_followers.erase(known);
    }
    if (any() != before && m_changed)
        m_changed(any());
}

} // namespace velquin
