#pragma once

#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/State/AgentTree.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace velquin {

// One connected session as onboarding reads it: who it is, where it listens, its panes and the
// tree of its last attention round.
struct OnboardingSessionFacts {
    SessionDescriptor descriptor;
    HerdrEndpoint endpoint;
    std::map<std::string, PaneInfo> panes;
    AgentTree tree;
};

// What onboarding reads of the vadoz model and the little it changes there. Main thread only.
class OnboardingSessions {
public:
    virtual ~OnboardingSessions() = default;
    // The connected sessions in registry order (local before remote, the default one first).
    virtual std::vector<OnboardingSessionFacts> sessions() const = 0;
    // The agents that need the user now, oldest first.
    virtual std::vector<AgentRef> needsYouRefs() const = 0;
    // The agent whose card the vadoz shows.
    virtual std::optional<AgentRef> selected() const = 0;
    virtual void setHotkeyConflict(bool conflict) = 0;
    // Whether the desktop has a notification settings program that the next call opens.
    virtual bool canOpenNotificationSettings() const = 0;
    virtual void openNotificationSettings() = 0;
    // Calls `onChange` (in `context`'s thread, while it lives) after the sessions, their panes or
    // their trees changed, at most once per event-loop turn.
    virtual void observe(QObject *context, std::function<void()> onChange) = 0;
};

// The local sessions of `sessions`, in order.
std::vector<OnboardingSessionFacts> localSessions(const std::vector<OnboardingSessionFacts> &sessions);
// The local session a setup action uses: the first default one, else the first; none without any.
std::optional<OnboardingSessionFacts> chosenLocalSession(const std::vector<OnboardingSessionFacts> &sessions);

} // namespace velquin
