/*
 * Turns agent events into desktop notifications and withdraws them when they no longer apply.
 * post() builds a request and deliver() reads the permission; the request is then scheduled, held
 * in m_deferredRequests or dropped, and refreshAuthorizationNow() schedules the held ones once
 * permission is granted. Withdrawals by session read what the service holds, pick identifiers by
 * metadata and end in withdraw(). The tasks share the members across awaits, so a task checks its
 * QPointer before it touches a member again. Clicks arrive once start() has run and wait in
 * m_queuedActions until there is a handler.
 */
#include "VelquinApp/Alerts/AgentNotificationController.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/Alerts/AgentNotificationPayloadBuilder.h"
#include "VelquinApp/Settings/Settings.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace velquin {
namespace {

using Notifications = std::vector<ScheduledAgentNotification>;

// The service's answer to the question plays no part: the state is read again afterwards.
Task<> askQuietly(std::shared_ptr<AgentNotificationScheduling> scheduler)
{
    // A failure must end here: refreshAuthorizationNow() clears m_authorizationRequestInFlight
    // after awaiting this, and an escaping exception would leave the flag set, so no later call
    // would ask.
    try {
        Task<bool> asking = scheduler->requestAuthorization();
        co_await asking;
    } catch (...) {
    }
}

// Delivered first, then pending.
Task<Notifications> existingNotifications(std::shared_ptr<AgentNotificationScheduling> scheduler)
{
    Task<Notifications> readingDelivered = scheduler->deliveredNotifications();
    Notifications existing = co_await readingDelivered;
    Task<Notifications> readingPending = scheduler->pendingNotifications();
    Notifications pending = co_await readingPending;
    // An identifier present in both lists stays in twice, so callers that collect identifiers go
    // through appendOnce().
    existing.insert(existing.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    co_return existing;
}

void appendOnce(std::vector<std::string> &identifiers, const std::string &identifier)
{
    if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
        identifiers.push_back(identifier);
}

} // namespace

AgentNotificationController::AgentNotificationController(Settings *settings,
                                                         std::shared_ptr<AgentNotificationScheduling> scheduler,
                                                         bool supportsTimeSensitive, QObject *parent)
    : AgentNotificationControlling(parent), m_settings(settings), m_scheduler(std::move(scheduler)),
      m_supportsTimeSensitive(supportsTimeSensitive)
{
}

void AgentNotificationController::setAuthorization(AgentNotificationAuthorization authorization)
{
    // Refreshes and posts both report what they read here, so an unchanged answer has to stop
    // before the signal.
    if (m_authorization == authorization)
        return;
    m_authorization = authorization;
    emit authorizationChanged();
}

void AgentNotificationController::start()
{
    m_scheduler->registerCategories();
    // The scheduler is shared and can outlive the controller; the weak pointer turns a late
    // response into a no-op.
    const QPointer<AgentNotificationController> weak(this);
    m_scheduler->setResponseHandler([weak](const AgentNotificationResponse &response) {
        if (weak)
            weak->handleResponse(response);
    });
    refreshAuthorization(false);
}

void AgentNotificationController::stop()
{
    // Taken away first, since a response handled with no m_actionHandler would go back into the
    // queue cleared below.
    m_scheduler->setResponseHandler({});
    m_actionHandler = {};
    m_queuedActions.clear();
    m_deferredRequests.clear();
    m_scheduler->removeAll();
}

void AgentNotificationController::handleResponse(const AgentNotificationResponse &response)
{
    const bool opens = response.action == AgentNotificationResponseAction::open ||
                       response.action == AgentNotificationResponseAction::jump;
    if (!opens || !response.ref)
        return;
    if (m_actionHandler) {
        m_actionHandler(*response.ref);
        return;
    }
    // Clicks on A, B and A again queue as A, B. With a handler set, repeated clicks all go
    // through.
    if (std::find(m_queuedActions.begin(), m_queuedActions.end(), *response.ref) == m_queuedActions.end())
        m_queuedActions.push_back(*response.ref);
}

void AgentNotificationController::setActionHandler(ActionHandler handler)
{
    m_actionHandler = std::move(handler);
    if (!m_actionHandler)
        return;
    // The handler may set another handler or post: hand over a list nobody else touches.
    const std::vector<AgentRef> queued = std::exchange(m_queuedActions, {});
    // The calls run on a copy: a handler that sets another one replaces m_actionHandler, which
    // would destroy the function while it runs.
    const ActionHandler current = m_actionHandler;
    for (const AgentRef &agent : queued)
        current(agent);
}

void AgentNotificationController::settingsDidChange()
{
    const bool enabled = m_settings->notificationsEnabled();
    if (!enabled)
        m_deferredRequests.clear();
    // The switch doubles as the leave to ask: turning it on may prompt the user, turning it off
    // only reads the state again.
    refreshAuthorization(enabled);
}

void AgentNotificationController::refreshAuthorization(bool requestIfNeeded)
{
    detach(refreshAuthorizationNow(requestIfNeeded), "Reading the notification permission");
}

Task<> AgentNotificationController::refreshAuthorizationNow(bool requestIfNeeded)
{
    const QPointer<AgentNotificationController> self(this);
    // The task's own reference keeps the service alive if the controller is destroyed during an
    // await.
    const std::shared_ptr<AgentNotificationScheduling> scheduler = m_scheduler;
    Task<AgentNotificationAuthorization> reading = scheduler->authorizationStatus();
    AgentNotificationAuthorization status = co_await reading;
    if (!self)
        co_return;
    // One question at a time. If two posts arrive while the permission is undetermined, both are
    // held; the first asks, the second finds the flag set and ends, and the first schedules both
    // if the answer is yes.
    if (status == AgentNotificationAuthorization::notDetermined && requestIfNeeded && !m_authorizationRequestInFlight) {
        m_authorizationRequestInFlight = true;
        Task<> asking = askQuietly(scheduler);
        co_await asking;
        if (!self)
            co_return;
        m_authorizationRequestInFlight = false;
        Task<AgentNotificationAuthorization> readingAgain = scheduler->authorizationStatus();
        status = co_await readingAgain;
        if (!self)
            co_return;
    }
    setAuthorization(status);
    // A refusal drops the held requests; an unknown or undetermined state keeps them for a later
    // refresh.
    if (status == AgentNotificationAuthorization::denied) {
        m_deferredRequests.clear();
        co_return;
    }
    if (status != AgentNotificationAuthorization::authorized || !m_settings->notificationsEnabled())
        co_return;
    // Taken out whole, as schedule() suspends and a post in between may add to the member. They go
    // out in identifier order, not in order of arrival.
    const std::map<std::string, AgentNotificationRequest> deferred = std::exchange(m_deferredRequests, {});
    for (const auto &[identifier, request] : deferred) {
        Task<> scheduling = schedule(request);
        co_await scheduling;
        if (!self)
            co_return;
    }
}

Task<AgentNotificationAuthorization> AgentNotificationController::requestFromSetup()
{
    const QPointer<AgentNotificationController> self(this);
    // Switched on before the refresh, which schedules held requests only while notifications are
    // enabled.
    m_settings->setNotificationsEnabled(true);
    Task<> refreshing = refreshAuthorizationNow(true);
    co_await refreshing;
    co_return self ? self->m_authorization : AgentNotificationAuthorization::unknown;
}

Task<AgentNotificationAuthorization> AgentNotificationController::refreshStoredAuthorization()
{
    const QPointer<AgentNotificationController> self(this);
    // Does not prompt, but a granted permission still sends out what was held back.
    Task<> refreshing = refreshAuthorizationNow(false);
    co_await refreshing;
    co_return self ? self->m_authorization : AgentNotificationAuthorization::unknown;
}

void AgentNotificationController::post(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind)
{
    // Built before the task starts, so `item` need not outlive the call and respectDND() counts as
    // it stood at the post.
    AgentNotificationRequest request =
        AgentNotificationPayloadBuilder::request(item, kind, m_settings->respectDND(), m_supportsTimeSensitive);
    detach(deliver(std::move(request)), "Posting an agent notification");
}

Task<> AgentNotificationController::deliver(AgentNotificationRequest request)
{
    if (!m_settings->notificationsEnabled())
        co_return;
    const QPointer<AgentNotificationController> self(this);
    const std::shared_ptr<AgentNotificationScheduling> scheduler = m_scheduler;
    Task<AgentNotificationAuthorization> reading = scheduler->authorizationStatus();
    const AgentNotificationAuthorization status = co_await reading;
    if (!self)
        co_return;
    setAuthorization(status);
    switch (status) {
    case AgentNotificationAuthorization::notDetermined: {
        // Held before the refresh, because the refresh is what schedules it once permission is
        // given. A newer request for the same agent and kind replaces the held one.
        m_deferredRequests.insert_or_assign(request.identifier, std::move(request));
        Task<> refreshing = refreshAuthorizationNow(true);
        co_await refreshing;
        break;
    }
    case AgentNotificationAuthorization::authorized: {
        Task<> scheduling = schedule(std::move(request));
        co_await scheduling;
        break;
    }
    case AgentNotificationAuthorization::denied:
    case AgentNotificationAuthorization::unknown: break;
    }
}

Task<> AgentNotificationController::schedule(AgentNotificationRequest request)
{
    const QPointer<AgentNotificationController> self(this);
    const std::shared_ptr<AgentNotificationScheduling> scheduler = m_scheduler;
    // A finished agent no longer waits for the user, duplicate or not.
    if (request.metadata.kind == AgentNotificationKind::done)
        withdraw({AgentNotificationPayloadBuilder::identifier(request.metadata.ref, AgentNotificationKind::blocked)});
    Task<Notifications> reading = existingNotifications(scheduler);
    const Notifications existing = co_await reading;
    if (!self)
        co_return;
    // A duplicate matches in identifier, text and metadata: the same agent blocked with the same
    // text is skipped, while a changed body goes to add() under the same identifier. A different
    // interruption level alone does not count as a change.
    for (const ScheduledAgentNotification &shown : existing) {
        if (shown.identifier == request.identifier && shown.title == request.title &&
            shown.subtitle == request.subtitle && shown.body == request.body && shown.metadata &&
            *shown.metadata == request.metadata)
            co_return;
    }
    try {
        Task<> adding = scheduler->add(std::move(request));
        co_await adding;
    } catch (...) {
        // A refused notification stays missing until the agent's next post.
    }
}

void AgentNotificationController::reconcileBlocked(const std::string &sessionID,
                                                   const std::unordered_set<AgentRef> &activeRefs)
{
    detach(reconcileBlockedNow(sessionID, activeRefs), "Withdrawing notifications of agents no longer blocked");
}

// The parameters are copies because the task outlives the call, and references to the caller's
// objects could dangle after the first await.
Task<> AgentNotificationController::reconcileBlockedNow(std::string sessionID, std::unordered_set<AgentRef> activeRefs)
{
    const QPointer<AgentNotificationController> self(this);
    Task<Notifications> reading = existingNotifications(m_scheduler);
    const Notifications existing = co_await reading;
    if (!self)
        co_return;
    std::vector<std::string> stale;
    for (const ScheduledAgentNotification &shown : existing) {
        // Entries without metadata, finished ones and those of other sessions stay. An empty
        // `activeRefs` withdraws all blocked ones of the session.
        if (!shown.metadata || shown.metadata->kind != AgentNotificationKind::blocked ||
            shown.metadata->ref.sessionID != sessionID || activeRefs.contains(shown.metadata->ref))
            continue;
        appendOnce(stale, shown.identifier);
    }
    withdraw(stale);
}

void AgentNotificationController::removeNotifications(const std::string &sessionID)
{
    detach(removeSessionNow(sessionID), "Withdrawing a session's notifications");
}

Task<> AgentNotificationController::removeSessionNow(std::string sessionID)
{
    const QPointer<AgentNotificationController> self(this);
    Task<Notifications> reading = existingNotifications(m_scheduler);
    const Notifications existing = co_await reading;
    if (!self)
        co_return;
    std::vector<std::string> identifiers;
    for (const ScheduledAgentNotification &shown : existing) {
        if (shown.metadata && shown.metadata->ref.sessionID == sessionID)
            appendOnce(identifiers, shown.identifier);
    }
    withdraw(identifiers);
}

void AgentNotificationController::removeNotifications(const AgentRef &agent)
{
    std::vector<std::string> identifiers;
    // Identifiers follow from agent and kind alone, so they are rebuilt here instead of looked up.
    for (const AgentNotificationKind kind : allCases<AgentNotificationKind>)
        appendOnce(identifiers, AgentNotificationPayloadBuilder::identifier(agent, kind));
    withdraw(identifiers);
}

void AgentNotificationController::withdraw(const std::vector<std::string> &identifiers)
{
    if (identifiers.empty())
        return;
    // Pending first: in the other order, one delivered between the two calls would be left on
    // screen.
    m_scheduler->removePending(identifiers);
    m_scheduler->removeDelivered(identifiers);
}

} // namespace velquin
