/*
 * Posts agent notifications to the desktop's notification service over D-Bus and turns its signals
 * into responses. add() enters a request in m_registry and send() delivers it, with one call at a
 * time per entry; posts and withdrawals made meanwhile only set flags that send() acts on after
 * the answer. Ids count only for the peer in m_owner. Clicks and dismissals arrive only after
 * registerCategories(), and signals that come before their id is known wait in m_earlySignals.
 */
#include "Platform/Desktop/FreedesktopNotificationScheduler.h"

#include "Platform/Desktop/DBusCall.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace velquin {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultActionKey = QStringLiteral("default");
constexpr uint dismissedByUser = 2;
constexpr uchar normalUrgency = 1;
constexpr uchar criticalUrgency = 2;
// Answers from a peer that no longer owns the service, in a row, before a post gives up.
constexpr int staleAnswerLimit = 3;

QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The same map serves two ways: it goes out among the notification's hints, and metadata() reads
// it back.
QVariantMap userInfo(const AgentNotificationMetadata &metadata)
{
    return {
        {qString(AgentNotificationFormat::sessionIDKey), qString(metadata.ref.sessionID)},
        {qString(AgentNotificationFormat::paneIDKey), qString(metadata.ref.paneID)},
        {qString(AgentNotificationFormat::eventKindKey), qString(rawValue(metadata.kind))},
    };
}

std::optional<std::string> stringValue(const QVariantMap &map, std::string_view key)
{
    const auto found = map.find(qString(key));
    // The type is checked because toString() would also convert a number; a value that is not a
    // string counts as missing.
    if (found == map.end() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString().toStdString();
}

QDBusMessage notifyCall(const AgentNotificationRequest &request, uint replacesID, bool markup)
{
    const QString subtitle = qString(request.subtitle);
    const QString text = qString(request.body);
    // Notify has one body, so the subtitle becomes its first line. Escaping follows the joining
    // and covers both parts: "A<B" and "x" become "A&lt;B", a line break and "x".
    QString body = subtitle.isEmpty() ? text : subtitle + QLatin1Char('\n') + text;
    // Only for a service that reads markup; another would show "&lt;" to the person as it stands.
    if (markup)
        body = FreedesktopNotificationScheduler::escapeMarkup(body);
    // A flat list of key and label pairs: four strings, two actions. The "default" key is the one
    // a click on the notification itself sends.
    const QStringList actions{defaultActionKey, QStringLiteral("Open"),
                              qString(AgentNotificationFormat::jumpActionIdentifier),
                              qString(AgentNotificationFormat::jumpActionTitle)};
    QVariantMap hints = userInfo(request.metadata);
    // Must stay a uchar, since the urgency hint is a byte on the bus; an int would travel as
    // another type.
    const uchar urgency =
        request.interruption == AgentNotificationInterruption::timeSensitive ? criticalUrgency : normalUrgency;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency));
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // The order and types are those of the Notify method. A replacesID of 0 asks for a new
    // notification, another value updates that one in place, and the final -1 leaves the display
    // time to the service.
    call << QStringLiteral("Velquin") << replacesID << QString() << qString(request.title) << body << actions << hints
         << -1;
    return call;
}

ScheduledAgentNotification scheduled(const AgentNotificationRequest &request)
{
    return {request.identifier, request.title, request.subtitle, request.body,
            FreedesktopNotificationScheduler::metadata(userInfo(request.metadata))};
}

} // namespace

FreedesktopNotificationScheduler::FreedesktopNotificationScheduler(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    // Reports the service starting, leaving and being replaced; the new owner is empty when it
    // left. As a child of this object the watcher goes with it.
    auto *watcher = new QDBusServiceWatcher(serviceName, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { serviceOwnerChanged(owner); });
}

FreedesktopNotificationScheduler::~FreedesktopNotificationScheduler()
{
    // Undoes what registerCategories() did, so the names and slot signatures must match the ones
    // there.
    if (m_subscribed) {
        m_connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        m_connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                                SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    }
}

std::optional<AgentNotificationMetadata> FreedesktopNotificationScheduler::metadata(const QVariantMap &userInfo)
{
    const std::optional<std::string> sessionID = stringValue(userInfo, AgentNotificationFormat::sessionIDKey);
    const std::optional<std::string> paneID = stringValue(userInfo, AgentNotificationFormat::paneIDKey);
    const std::optional<std::string> kindText = stringValue(userInfo, AgentNotificationFormat::eventKindKey);
    // All three values must be present and the kind known, or there is no metadata at all.
    if (!sessionID || !paneID || !kindText)
        return std::nullopt;
    const std::optional<AgentNotificationKind> kind = agentNotificationKindFromRawValue(*kindText);
    if (!kind)
        return std::nullopt;
    return AgentNotificationMetadata{AgentRef{*sessionID, *paneID}, *kind};
}

QString FreedesktopNotificationScheduler::escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source, so the ampersands it adds are not escaped again: "a<b & c" gives
    // "a&lt;b &amp; c".
    for (const QChar character : text) {
        if (character == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (character == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (character == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += character;
    }
    return escaped;
}

void FreedesktopNotificationScheduler::registerCategories()
{
    if (m_subscribed)
        return;
    // Later calls return above, so there is one subscription for the destructor to undo.
    m_subscribed = true;
    // The trailing QDBusMessage parameter makes Qt pass the signal itself, from which the slot
    // learns who sent it.
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void FreedesktopNotificationScheduler::serviceOwnerChanged(const QString &owner)
{
    // The owner may already be known from an answer that came before the watcher's report;
    // clearing again would drop entries that belong to it.
    if (owner == m_owner)
        return;
    m_owner = owner;
    // The next service may support other things; send() reads them again when this is empty.
    m_capabilities.reset();
    m_earlySignals.clear();
    // The old peer's notifications went with it; closing its ids now would close someone else's.
    for (auto entry = m_registry.begin(); entry != m_registry.end();) {
        // A call on its way learns from its answer's sender whether the id it brings is good.
        if (entry->second.sending) {
            // Zero, so that a repeated call asks for a new notification instead of replacing an id
            // this owner never gave out.
            entry->second.serverID = 0;
            ++entry;
        } else {
            // erase() gives the next entry, which is why only the other branch steps forward.
            entry = m_registry.erase(entry);
        }
    }
}

bool FreedesktopNotificationScheduler::fromCurrentOwner(const QDBusMessage &reply)
{
    // The watcher reports changes, not the owner there at the start, so the first answer tells who
    // it is. After that an answer from another peer is recognised as stale.
    if (m_owner.isEmpty())
        m_owner = reply.service();
    return reply.service() == m_owner;
}

Task<bool> FreedesktopNotificationScheduler::readCapabilities()
{
    const QPointer<FreedesktopNotificationScheduler> self(this);
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities"));
    Task<QDBusMessage> calling = callDBus(m_connection, std::move(call), callTimeLimit);
    const QDBusMessage reply = co_await calling;
    // The scheduler may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    // An answer from a peer that has since been replaced still counts as an answer, but its
    // capabilities are not kept. A true result therefore does not promise that m_capabilities is
    // set.
    if (fromCurrentOwner(reply))
        m_capabilities = reply.arguments().constFirst().toStringList();
    co_return true;
}

Task<AgentNotificationAuthorization> FreedesktopNotificationScheduler::authorizationStatus()
{
    Task<bool> reading = readCapabilities();
    const bool answered = co_await reading;
    // Silence says nothing about permission, so it is reported as undetermined, not as denied.
    co_return answered ? AgentNotificationAuthorization::authorized : AgentNotificationAuthorization::notDetermined;
}

Task<bool> FreedesktopNotificationScheduler::requestAuthorization()
{
    // Nobody to ask: notifications are allowed whenever a service answers.
    Task<bool> reading = readCapabilities();
    const bool answered = co_await reading;
    co_return answered;
}

Task<> FreedesktopNotificationScheduler::add(AgentNotificationRequest request)
{
    // Look up and enter in one step: a second post of this identifier, from now on, finds it.
    const std::string identifier = request.identifier;
    // An existing entry keeps its serverID, so posting an identifier again updates the
    // notification on screen instead of adding a second.
    Entry &entry = m_registry[identifier];
    entry.request = std::move(request);
    // A new post cancels a withdrawal still waiting for its answer, so the later of the two calls
    // wins.
    entry.withdrawn = false;
    if (entry.sending) {
        // The call on its way sends this request again, replacing its own notification.
        entry.resend = true;
        // Returns before the request is delivered; if that fails, the exception goes to the add()
        // that started the call.
        co_return;
    }
    // Set before the first await, so an add() that runs meanwhile takes the branch above. While it
    // is set the entry is not erased, and send() clears it before it finishes with the entry.
    entry.sending = true;
    Task<> sending = send(identifier);
    co_await sending;
}

Task<> FreedesktopNotificationScheduler::send(std::string identifier)
{
    // The identifier is taken by value and the entry looked up anew after each await, because both
    // the scheduler and its registry can change while a call is out.
    const QPointer<FreedesktopNotificationScheduler> self(this);
    int staleAnswers = 0;
    while (true) {
        // Read again after the service changed hands.
        if (!m_capabilities) {
            Task<bool> reading = readCapabilities();
            co_await reading;
            if (!self)
                co_return;
        }
        auto found = m_registry.find(identifier);
        if (found == m_registry.end())
            co_return;
        // Cleared just before the request is read; an add() during the call sets it again, and the
        // loop then sends the newer texts.
        found->second.resend = false;
        // When the capabilities could not be read, the text goes out unescaped, as for a service
        // without markup.
        const bool markup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));
        // Remembered to notice, after the answer, that the service changed while the call was out.
        const QString calledOwner = m_owner;
        QDBusMessage call = notifyCall(found->second.request, found->second.serverID, markup);
        Task<QDBusMessage> calling = callDBus(m_connection, std::move(call), callTimeLimit);
        const QDBusMessage reply = co_await calling;
        if (!self)
            co_return;
        found = m_registry.find(identifier);
        if (found == m_registry.end())
            co_return;
        Entry &entry = found->second;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // Must come before withdraw(), which otherwise only sets a flag. withdraw() may erase
            // the entry, so the throw below reads nothing but the reply.
            entry.sending = false;
            // A notification shown before stays, with its old texts, until it is withdrawn.
            if (entry.serverID == 0 || entry.withdrawn)
                withdraw(identifier);
            throw NotificationServiceError("The notification service refused a notification: " +
                                           reply.errorMessage().toStdString());
        }
        if (!fromCurrentOwner(reply)) {
            // Shown by a service that has gone since: show it on the one there is now.
            entry.serverID = 0;
            // With a limit of 3, the first and second stale answers lead to another try and the
            // third gives up. A withdrawn entry leaves at once and is not counted.
            if (!entry.withdrawn && ++staleAnswers < staleAnswerLimit)
                continue;
            entry.sending = false;
            // The id is 0 by now, so this erases the entry and sends no close call.
            withdraw(identifier);
            // Tells the two ways here apart: below the limit the entry was withdrawn, which is no
            // error.
            if (staleAnswers < staleAnswerLimit)
                co_return;
            throw NotificationServiceError("The notification service kept changing while a notification was sent.");
        }
        // Kept for later replacing and closing, and to match the service's signals to this entry.
        entry.serverID = reply.arguments().constFirst().toUInt();
        // The texts were made for the service before, whose capabilities may differ: send them again.
        if (!calledOwner.isEmpty() && calledOwner != m_owner && ++staleAnswers < staleAnswerLimit)
            entry.resend = true;
        // A click or a closing can be handled before this coroutine has the id it refers to. The
        // id is copied into the lambda because the entry may be gone when it runs.
        if (!m_earlySignals.empty()) {
            // After this step: a handler may change the registry under `entry`.
            QMetaObject::invokeMethod(
                this, [this, serverID = entry.serverID] { replayEarlySignals(serverID); }, Qt::QueuedConnection);
        }
        // Now that the id is known, withdraw() can close the notification. This comes before the
        // resend test, so withdrawn texts are not sent again.
        if (entry.withdrawn) {
            entry.sending = false;
            withdraw(identifier);
            co_return;
        }
        // A resend goes round the loop with the new id as the one to replace, so the same
        // notification is updated.
        if (!entry.resend) {
            entry.sending = false;
            co_return;
        }
    }
}

Task<std::vector<ScheduledAgentNotification>> FreedesktopNotificationScheduler::deliveredNotifications()
{
    std::vector<ScheduledAgentNotification> shown;
    // Answered from the registry without asking the service. Entries whose call is still out are
    // included; withdrawn ones are not.
    for (const auto &[identifier, entry] : m_registry) {
        if (!entry.withdrawn)
            shown.push_back(scheduled(entry.request));
    }
    co_return shown;
}

Task<std::vector<ScheduledAgentNotification>> FreedesktopNotificationScheduler::pendingNotifications()
{
    // Requests are sent as soon as they are added, so none wait for a later time.
    co_return std::vector<ScheduledAgentNotification>{};
}

void FreedesktopNotificationScheduler::removeDelivered(const std::vector<std::string> &identifiers)
{
    for (const std::string &identifier : identifiers)
        withdraw(identifier);
}

void FreedesktopNotificationScheduler::removePending(const std::vector<std::string> &identifiers)
{
    for (const std::string &identifier : identifiers)
        withdraw(identifier);
}

void FreedesktopNotificationScheduler::removeAll()
{
    // The names are collected first because withdraw() erases from the map that would otherwise be
    // walked.
    std::vector<std::string> identifiers;
    for (const auto &[identifier, entry] : m_registry)
        identifiers.push_back(identifier);
    removeDelivered(identifiers);
}

void FreedesktopNotificationScheduler::withdraw(const std::string &identifier)
{
    const auto found = m_registry.find(identifier);
    if (found == m_registry.end())
        return;
    // Without an id there may be nothing to close yet, and send() still needs the entry, so the
    // request to withdraw is only noted.
    if (found->second.sending) {
        // Closed once the service names it.
        found->second.withdrawn = true;
        return;
    }
    // Read before erase() makes the iterator invalid; 0 means that there is nothing on the service
    // to close.
    const uint serverID = found->second.serverID;
    m_registry.erase(found);
    if (serverID != 0)
        closeOnService(serverID);
}

void FreedesktopNotificationScheduler::closeOnService(uint serverID)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("CloseNotification"));
    call << serverID;
    // Nothing to do with the answer: a notification the service already closed stays closed.
    m_connection.asyncCall(call, static_cast<int>(callTimeLimit.count()));
}

// Stores a signal whose id matches no entry and tells whether it did. Only while an answer is
// awaited can such an id turn out to be ours.
bool FreedesktopNotificationScheduler::keepsEarly(EarlySignal signal)
{
    const bool awaitingAnswer =
        std::any_of(m_registry.begin(), m_registry.end(), [](const auto &named) { return named.second.sending; });
    if (!awaitingAnswer || signal.id == 0)
        return false;
    // Other applications' signals reach us too: keep only the newest few.
    constexpr std::size_t earlySignalLimit = 32;
    // The oldest stands first, so a 33rd signal pushes out the first.
    if (m_earlySignals.size() == earlySignalLimit)
        m_earlySignals.erase(m_earlySignals.begin());
    m_earlySignals.push_back(std::move(signal));
    return true;
}

void FreedesktopNotificationScheduler::replayEarlySignals(uint serverID)
{
    std::vector<EarlySignal> ours;
    // The matching signals are moved out before any is handled, since a handler may change
    // m_earlySignals. The sender must match too: the same number from another peer names another
    // notification.
    std::erase_if(m_earlySignals, [&](const EarlySignal &early) {
        if (early.id != serverID || early.sender != m_owner)
            return false;
        ours.push_back(early);
        return true;
    });
    if (std::none_of(m_registry.begin(), m_registry.end(), [](const auto &named) { return named.second.sending; }))
        m_earlySignals.clear();
    // A response handler may destroy the scheduler, so this is checked before each signal.
    const QPointer<FreedesktopNotificationScheduler> self(this);
    for (const EarlySignal &early : ours) {
        if (!self)
            return;
        // A key marks a click, its absence a closing. They run in the order they came, so a click
        // is answered before the closing that erases its entry.
        if (early.actionKey)
            actionInvoked(early.id, *early.actionKey, early.sender);
        else
            notificationClosed(early.id, early.reason, early.sender);
    }
}

std::map<std::string, FreedesktopNotificationScheduler::Entry>::iterator
FreedesktopNotificationScheduler::findByServerID(uint id)
{
    for (auto entry = m_registry.begin(); entry != m_registry.end(); ++entry) {
        // Entries without a notification hold 0, so an id of 0 must not match them.
        if (id != 0 && entry->second.serverID == id)
            return entry;
    }
    return m_registry.end();
}

void FreedesktopNotificationScheduler::respond(AgentNotificationResponseAction action, const Entry &entry)
{
    if (!m_responseHandler)
        return;
    // If the metadata cannot be read back, the response still goes out, without an agent.
    const std::optional<AgentNotificationMetadata> parsed = metadata(userInfo(entry.request.metadata));
    AgentNotificationResponse response{action, parsed ? std::optional<AgentRef>(parsed->ref) : std::nullopt};
    // The handler may replace itself.
    const ResponseHandler handler = m_responseHandler;
    handler(response);
}

void FreedesktopNotificationScheduler::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    actionInvoked(id, actionKey, message.service());
}

void FreedesktopNotificationScheduler::onNotificationClosed(uint id, uint reason, const QDBusMessage &message)
{
    notificationClosed(id, reason, message.service());
}

void FreedesktopNotificationScheduler::actionInvoked(uint id, const QString &actionKey, const QString &sender)
{
    // Another peer's ids, or a gone owner's, are not the ones we hold.
    if (!m_owner.isEmpty() && sender != m_owner)
        return;
    // The signal reaches every client of the service: other applications' ids are not ours.
    const auto found = findByServerID(id);
    // An unknown id belongs to another application or to an answer still awaited. keepsEarly()
    // holds it in the second case; if it declines, the next test drops the signal.
    if (found == m_registry.end() && keepsEarly({id, actionKey, 0, sender}))
        return;
    if (found == m_registry.end() || found->second.withdrawn)
        return;
    // Stays `other` for a key that is neither a click on the notification nor the jump button.
    AgentNotificationResponseAction action = AgentNotificationResponseAction::other;
    if (actionKey == defaultActionKey)
        action = AgentNotificationResponseAction::open;
    else if (actionKey == qString(AgentNotificationFormat::jumpActionIdentifier))
        action = AgentNotificationResponseAction::jump;
    // A copy, because the handler may withdraw this notification and erase the entry. A click
    // itself leaves the entry in place; a closing signal removes it.
    const Entry entry = found->second;
    respond(action, entry);
}

void FreedesktopNotificationScheduler::notificationClosed(uint id, uint reason, const QString &sender)
{
    if (!m_owner.isEmpty() && sender != m_owner)
        return;
    const auto found = findByServerID(id);
    if (found == m_registry.end() && keepsEarly({id, std::nullopt, reason, sender}))
        return;
    if (found == m_registry.end())
        return;
    // Copied before the entry is erased, since the response below still needs its request and its
    // flags.
    const Entry entry = found->second;
    // An entry with a call out must stay for send() to find, so it only loses its id.
    if (entry.sending)
        found->second.serverID = 0; // the call on its way gets a new notification
    else
        m_registry.erase(found);
    // Reason 2 is reported; a closing for another reason, or one we asked for, removes the entry
    // without a response.
    if (reason == dismissedByUser && !entry.withdrawn)
        respond(AgentNotificationResponseAction::dismiss, entry);
}

} // namespace velquin
