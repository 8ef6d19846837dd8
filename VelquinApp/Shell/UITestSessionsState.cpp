/*
 * Copies the session registry's current picture into one JSON object: the watched runtimes as an
 * ordered array, the tunnel states keyed by session id, and the discovery error. Enum values
 * become fixed words through two small helpers. It only reads the registry and keeps nothing
 * between calls.
 */
#include "VelquinApp/Shell/UITestSessionsState.h"

#include "VelquinApp/Runtime/SessionRegistry.h"

#include <QJsonArray>

namespace velquin::UITestSessionsState {

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

QString connectionText(SessionRuntime::Connection connection)
{
    switch (connection) {
    case SessionRuntime::Connection::connecting: return QStringLiteral("connecting");
    case SessionRuntime::Connection::connected: return QStringLiteral("connected");
    // Leaves the switch for the shared return, so a value that no case names also reads as
    // unavailable.
    case SessionRuntime::Connection::unavailable: break;
    }
    return QStringLiteral("unavailable");
}

QString tunnelText(SSHTunnel::State::Kind kind)
{
    switch (kind) {
    case SSHTunnel::State::Kind::idle: return QStringLiteral("idle");
    case SSHTunnel::State::Kind::connecting: return QStringLiteral("connecting");
    case SSHTunnel::State::Kind::up: return QStringLiteral("up");
    // As above, failed is also the word for a kind that no case names.
    case SSHTunnel::State::Kind::failed: break;
    }
    return QStringLiteral("failed");
}

} // namespace

QJsonObject object(const SessionRegistry &registry)
{
    QJsonArray runtimes;
    for (const SessionRuntime *runtime : registry.runtimes()) {
        const SessionDescriptor &descriptor = runtime->descriptor();
        runtimes.append(QJsonObject{
            {QStringLiteral("id"), qs(descriptor.id())},
            {QStringLiteral("label"), qs(descriptor.label())},
            {QStringLiteral("remote"), descriptor.isRemote()},
            {QStringLiteral("connection"), connectionText(runtime->connection())},
        });
    }
    QJsonObject tunnels;
    // Keyed by session id, the same text as "id" in the runtimes, so a driver can join the two. A
    // session without an entry in tunnelStates has no key here.
    for (const auto &[sessionID, state] : registry.tunnelStates())
        tunnels.insert(qs(sessionID), tunnelText(state.kind()));
    const std::optional<std::string> &error = registry.discoveryError();
    return QJsonObject{
        {QStringLiteral("runtimes"), runtimes},
        {QStringLiteral("tunnels"), tunnels},
        {QStringLiteral("discoveryError"), error ? QJsonValue(qs(*error)) : QJsonValue(QJsonValue::Null)},
    };
}

} // namespace velquin::UITestSessionsState
