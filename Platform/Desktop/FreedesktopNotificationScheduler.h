#pragma once

#include "HerdrClient/Support/VelquinError.h"
#include "Platform/Desktop/AgentNotificationScheduling.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The notification service refused or did not answer a call.
class NotificationServiceError : public VelquinError {
public:
    using VelquinError::VelquinError;
};

// Agent notifications as freedesktop notifications (org.freedesktop.Notifications) on a D-Bus
// connection. There is no permission to ask for: the service is "authorized" when it answers and
// "not determined" when nobody does. The service cannot list notifications back, so this object
// keeps a registry of what it showed: identifier, texts, user info and the service's id. Posting
// looks the identifier up and enters it in one synchronous step, and a post under an identifier
// already shown replaces that notification (replaces_id), so one identifier never shows twice.
// The service's ids are only good while the same peer owns the service's name: a restarted service
// numbers from 1 again, so when the owner changes every id held and the cached capabilities are
// forgotten, and signals are taken only from the current owner. Main thread only.
class FreedesktopNotificationScheduler final : public QObject, public AgentNotificationScheduling {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds callTimeLimit{std::chrono::seconds(10)};

    explicit FreedesktopNotificationScheduler(QDBusConnection connection = QDBusConnection::sessionBus(),
                                              QObject *parent = nullptr);
    ~FreedesktopNotificationScheduler() override;

    const ResponseHandler &responseHandler() const override { return m_responseHandler; }
    void setResponseHandler(ResponseHandler handler) override { m_responseHandler = std::move(handler); }
    // Subscribes to the service's ActionInvoked and NotificationClosed signals, once.
    void registerCategories() override;
    [[nodiscard]] Task<AgentNotificationAuthorization> authorizationStatus() override;
    [[nodiscard]] Task<bool> requestAuthorization() override;
    // Summary = title; body = subtitle, a line break, the body; both texts escaped when the service
    // reads markup in bodies. Actions "default" (a click) and "velquin.jump" ("Jump"); urgency
    // critical for a time-sensitive request, normal otherwise; the user info rides along as hints.
    // Throws NotificationServiceError when the service refuses or is missing.
    [[nodiscard]] Task<> add(AgentNotificationRequest request) override;
    // The registry, in identifier order.
    [[nodiscard]] Task<std::vector<ScheduledAgentNotification>> deliveredNotifications() override;
    // Always empty: the service shows a notification at once or not at all.
    [[nodiscard]] Task<std::vector<ScheduledAgentNotification>> pendingNotifications() override;
    // Both close the service's notification and forget the identifier; one still on its way is
    // closed as soon as the service names it.
    void removeDelivered(const std::vector<std::string> &identifiers) override;
    void removePending(const std::vector<std::string> &identifiers) override;
    void removeAll() override;

    // The three string values of our user info, the kind exactly "blocked" or "done"; anything
    // else, and any missing key, gives none. Other keys are ignored.
    static std::optional<AgentNotificationMetadata> metadata(const QVariantMap &userInfo);
    // "&", "<" and ">" as entities, for a service that reads markup.
    static QString escapeMarkup(const QString &text);

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Entry {
        AgentNotificationRequest request;
        // 0 until the service named the notification.
        uint serverID = 0;
        // A Notify call is on its way; a newer request, or a withdrawal, waits for its answer.
        bool sending = false;
        bool resend = false;
        bool withdrawn = false;
    };

    // A signal about an id no entry carries yet, kept while a Notify answer is still on its way:
    // the signal can be read before that answer's waiting code has run.
    struct EarlySignal {
        uint id = 0;
        std::optional<QString> actionKey; // ActionInvoked; otherwise NotificationClosed
        uint reason = 0;
        // The unique bus name that sent it.
        QString sender;
    };

    // A new peer owns the service's name, or none does: what the old one numbered means nothing now.
    void serviceOwnerChanged(const QString &owner);
    // Whether a reply comes from the service's current owner; the first reply names the owner.
    bool fromCurrentOwner(const QDBusMessage &reply);
    void actionInvoked(uint id, const QString &actionKey, const QString &sender);
    void notificationClosed(uint id, uint reason, const QString &sender);
    [[nodiscard]] Task<bool> readCapabilities();
    [[nodiscard]] Task<> send(std::string identifier);
    bool keepsEarly(EarlySignal signal);
    void replayEarlySignals(uint serverID);
    void withdraw(const std::string &identifier);
    void closeOnService(uint serverID);
    std::map<std::string, Entry>::iterator findByServerID(uint id);
    void respond(AgentNotificationResponseAction action, const Entry &entry);

    QDBusConnection m_connection;
    ResponseHandler m_responseHandler;
    std::map<std::string, Entry> m_registry;
    std::optional<QStringList> m_capabilities;
    std::vector<EarlySignal> m_earlySignals;
    // The unique name of the peer our ids and capabilities come from; empty until one answered.
    QString m_owner;
    bool m_subscribed = false;
};

} // namespace velquin
