#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

namespace velquin {

// Sends `call` on `connection` and resumes once the peer answered, failed or `timeLimit` passed; the
// reply is an error message in the last two cases. Never blocks the thread it runs on.
Task<QDBusMessage> callDBus(QDBusConnection connection, QDBusMessage call, std::chrono::milliseconds timeLimit);

} // namespace velquin
