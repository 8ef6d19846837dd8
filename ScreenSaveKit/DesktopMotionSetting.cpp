/*
 * Reduces a fixed environment value or the portal's animation switch to one reduce-motion flag.
 * The constructor settles the source: an answer from the environment ends the matter there with no
 * bus touched, otherwise it subscribes to changes and then asks for the current value. The
 * asynchronous answer and the later signals both go through unwrapped and meet in apply, which
 * inverts the value and calls the handler only on a real change.
 */
#include "ScreenSaveKit/DesktopMotionSetting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdlib>
#include <cstring>

namespace velquin {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Read answers a variant that older portals wrap once more.
QVariant unwrapped(QVariant value)
{
    // Loops until the value is no longer a QDBusVariant, so the type checks below see the plain
    // bool however often it was wrapped.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> DesktopMotionSetting::fromEnvironment(const char *value)
{
    // Only the exact text 1 counts; "0", "true" and an empty value leave the choice to the
    // desktop, just as unset does.
    if (value != nullptr && std::strcmp(value, "1") == 0)
        return true;
    return std::nullopt;
}

DesktopMotionSetting::DesktopMotionSetting(const char *environmentValue, QObject *parent) : QObject(parent)
{
    if (const auto fixed = fromEnvironment(environmentValue)) {
        m_reduceMotion = *fixed;
        return;
    }
    // Without an address libdbus would launch a bus of its own for the display: never for this.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0')
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the answer is on its way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceGroup << animationsKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> answer = *call;
        if (answer.isError())
            return;
        const QVariant value = unwrapped(answer.value());
        if (value.typeId() == QMetaType::Bool)
            apply(value.toBool());
    });
}

void DesktopMotionSetting::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != interfaceGroup || key != animationsKey)
        return;
    const QVariant setting = unwrapped(value.variant());
    if (setting.typeId() == QMetaType::Bool)
        apply(setting.toBool());
}

void DesktopMotionSetting::apply(bool animationsEnabled)
{
    // Animations enabled means motion not reduced, hence the inversion. A first answer of true
    // matches the initial false and stays silent.
    if (m_reduceMotion == !animationsEnabled)
        return;
    m_reduceMotion = !animationsEnabled;
    if (m_handler)
        m_handler();
}

} // namespace velquin
