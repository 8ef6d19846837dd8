#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <map>

namespace velquin {

// The views that follow one outside fact of the onboarding model while they are in sight: the
// model watches the fact only while one of them does. A view destroyed while following stops.
class OnboardingFollowers final {
public:
    // `changed` runs with true when the first view starts following and with false when the last
    // one stops. `context` owns this object and outlives every call.
    OnboardingFollowers(QObject *context, std::function<void(bool following)> changed);
    ~OnboardingFollowers();
    OnboardingFollowers(const OnboardingFollowers &) = delete;
    OnboardingFollowers &operator=(const OnboardingFollowers &) = delete;

    void follow(const QObject *follower, bool on);
    bool any() const { return !m_followers.empty(); }

private:
    QObject *m_context;
    std::function<void(bool)> m_changed;
    std::map<const QObject *, QMetaObject::Connection> m_followers;
};

} // namespace velquin
