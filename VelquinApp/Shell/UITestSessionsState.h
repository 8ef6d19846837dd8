#pragma once

#include <QJsonObject>

namespace velquin {

class SessionRegistry;

namespace UITestSessionsState {

// What the registry watches now: its runtimes in order (id, label, remote or not, connection), the
// remote sessions' tunnel states by session id, and why the list may be incomplete.
QJsonObject object(const SessionRegistry &registry);

} // namespace UITestSessionsState

} // namespace velquin
