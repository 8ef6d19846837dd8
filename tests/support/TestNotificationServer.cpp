/*
 * Plays the desktop's notification service on the D-Bus connection a test hands in. Incoming calls
 * land in the exported slots, which record them for the test to read, keep the set of ids now
 * shown, and then report to the test's onCall hook. Signals go the other way through one private
 * sender, either because the test asks or because a close request hits an id that is shown.
 */
#include "support/TestNotificationServer.h"

#include <QDBusError>
#include <QDBusMessage>

#include <stdexcept>

namespace velquin::test {
namespace {

// Serves twice: as the bus name that is taken, and as the interface name of the signals.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

TestNotificationServer::TestNotificationServer(QDBusConnection connection, bool exposeInhibited)
    : m_connection(std::move(connection))
{
    QDBusConnection::RegisterOptions options = QDBusConnection::ExportAllSlots;
    if (exposeInhibited)
        options |= QDBusConnection::ExportAllProperties;
    // The object is registered before the name, so a client that sees the name appear already
    // finds the object.
    if (!m_connection.registerObject(objectPath, this, options))
        throw std::runtime_error("cannot register the notification object");
    if (!m_connection.registerService(serviceName))
        throw std::runtime_error("cannot take the notification service's name");
}

TestNotificationServer::~TestNotificationServer()
{
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(objectPath);
}

uint TestNotificationServer::Notify(const QString &appName, uint replacesID, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &hints,
                                    int expireTimeout)
{
    if (refuse) {
        // After an error reply Qt ignores the slot's return value, so the 0 never reaches the
        // caller. A refused call is neither recorded nor reported to onCall.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused by the test"));
        return 0;
    }
    // As the notification protocol has it: an unknown replaces_id gets a new notification.
    const uint id = replacesID != 0 && m_shown.contains(replacesID) ? replacesID : m_nextID++;
    // The first Notify gets 1. A second one replacing 1 answers 1 again, and one replacing an
    // unshown 9 gets 2.
    m_shown.insert(id);
    m_notifications.push_back({appName, replacesID, summary, body, actions, hints, expireTimeout, id});
    called(QStringLiteral("Notify"));
    return id;
}

void TestNotificationServer::CloseNotification(uint id)
{
    m_closed.push_back(id);
    // Unknown ids are recorded as closed but cause no signal. For a shown id the signal leaves
    // before onCall runs.
    if (m_shown.erase(id) > 0)
        emitNotificationClosed(id, 3);
    called(QStringLiteral("CloseNotification"));
}

QStringList TestNotificationServer::GetCapabilities()
{
    called(QStringLiteral("GetCapabilities"));
    return capabilities;
}

QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Velquin tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    called(QStringLiteral("GetServerInformation"));
    return QStringLiteral("test-notification-server");
}

void TestNotificationServer::emitActionInvoked(uint id, const QString &actionKey)
{
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), actionKey});
}

void TestNotificationServer::emitNotificationClosed(uint id, uint reason)
{
    // Changes nothing when CloseNotification comes here, but a test may also call this directly.
    m_shown.erase(id);
    emitSignal(QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

void TestNotificationServer::called(const QString &method)
{
    if (onCall)
        onCall(method);
}

void TestNotificationServer::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(objectPath, serviceName, name);
    message.setArguments(arguments);
    m_connection.send(message);
}

} // namespace velquin::test
