/*
 * Sends a D-Bus call asynchronously, suspends the coroutine until Qt reports the call finished,
 * and hands back the reply message as it is, errors included.
 */
#include "Platform/Desktop/DBusCall.h"

#include "HerdrClient/Support/Async/Wakeup.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

namespace velquin {

Task<QDBusMessage> callDBus(QDBusConnection connection, QDBusMessage call, std::chrono::milliseconds timeLimit)
{
    QDBusPendingCall pending = connection.asyncCall(call, static_cast<int>(timeLimit.count()));
    // A call that has already finished needs no watcher and no suspension.
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        const Wakeup answered;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [answered] { answered.fire(); });
        co_await answered;
    }
    co_return pending.reply();
}

} // namespace velquin
