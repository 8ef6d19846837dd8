#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <set>
#include <vector>

namespace velquin::test {

// A freedesktop notification service that shows nothing: it records every Notify and
// CloseNotification, answers GetCapabilities with what the test sets, and sends ActionInvoked
// and NotificationClosed when the test asks. Optionally it has the "Inhibited" property.
class TestNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)

public:
    struct NotifyCall {
        QString appName;
        uint replacesID = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        // What the call answered.
        uint id = 0;
    };

    // Takes the service name on `connection`; with `exposeInhibited` the property is readable.
    explicit TestNotificationServer(QDBusConnection connection, bool exposeInhibited = false);
    ~TestNotificationServer() override;

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool inhibitedValue = false;
    // Answers Notify with an error.
    bool refuse = false;
    // Told the name of every method called, after the call is recorded.
    std::function<void(const QString &method)> onCall;

    const std::vector<NotifyCall> &notifications() const { return m_notifications; }
    const std::vector<uint> &closed() const { return m_closed; }
    // The ids shown now: answered by Notify and neither closed nor replaced away.
    const std::set<uint> &shown() const { return m_shown; }

    void emitActionInvoked(uint id, const QString &actionKey);
    void emitNotificationClosed(uint id, uint reason);

    bool inhibited() const { return inhibitedValue; }

public slots:
    uint Notify(const QString &appName, uint replacesID, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    void emitSignal(const QString &name, const QVariantList &arguments);
    void called(const QString &method);

    QDBusConnection m_connection;
    std::vector<NotifyCall> m_notifications;
    std::vector<uint> m_closed;
    std::set<uint> m_shown;
    uint m_nextID = 1;
};

} // namespace velquin::test
