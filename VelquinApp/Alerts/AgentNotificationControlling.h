#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "Platform/Desktop/AgentNotificationKind.h"

#include <QObject>

#include <functional>
#include <string>
#include <unordered_set>

namespace velquin {

// Posts and withdraws the user notifications of agents. No operation reports a failure: delivery
// and withdrawal run after the call returns, and whether anything shows is the controller's call
// (the notifications preference, the notification service).
class AgentNotificationControlling : public QObject {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(const AgentRef &)>;

    explicit AgentNotificationControlling(QObject *parent = nullptr) : QObject(parent) {}
    ~AgentNotificationControlling() override = default;

    // Observable: authorizationChanged() follows a real change.
    virtual AgentNotificationAuthorization authorization() const = 0;

    virtual void post(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind) = 0;
    // Withdraws the blocked notifications of that session whose agent is not in `activeRefs`.
    virtual void reconcileBlocked(const std::string &sessionID, const std::unordered_set<AgentRef> &activeRefs) = 0;
    virtual void removeNotifications(const std::string &sessionID) = 0;
    virtual void removeNotifications(const AgentRef &agent) = 0;
    // Called with the agent of a notification the user clicked or whose jump action was chosen.
    virtual void setActionHandler(ActionHandler handler) = 0;

signals:
    void authorizationChanged();
};

} // namespace velquin
