#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace velquin::test {

// An OpenCode server stand-in on 127.0.0.1 (a free port), served on the main thread: the client
// under test runs there too, so tests drive both by running the event loop (awaitTask).
//
// Built-in routes, all answered with JSON:
//   GET  /permission                              -> the scripted permission list (default [])
//   GET  /session/<id>/message?limit=100          -> the scripted messages of <id> (default [])
//   POST /permission/<id>/reply                   -> true, and the request leaves the list
//   POST /session/<sid>/permissions/<id>          -> true, and the request leaves the list
// Either reply route can be switched off, and then answers 404 like every unknown target.
// A scripted response for an exact "METHOD target" wins over the built-in ones; it may be delayed
// or never sent. A route may instead misbehave the way a hostile local server could. Every
// request is logged, resends included.
class FakeOpenCodeServer : public QObject {
public:
    enum class Misbehaviour {
        endlessChunkedBody, // 200, then chunks as fast as the client takes them, never the last one
        drippedBody,        // 200 announcing a large body, then one byte every few milliseconds
        closeWithoutAnswer, // reads the whole request, then closes the connection
    };

    struct Response {
        int status = 200;
        QByteArray body;
        std::map<std::string, std::string> headers;
        int delayMilliseconds = 0; // negative: never answer
    };

    struct LoggedRequest {
        std::string method;
        std::string target;                         // path and query exactly as sent (still percent-encoded)
        std::map<std::string, std::string> headers; // names lowercased
        std::string body;
    };

    FakeOpenCodeServer();
    ~FakeOpenCodeServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string baseURL(const std::string &path = "") const;

    void setPermissions(JSONValue list);
    JSONValue permissions() const { return m_permissions; }
    // `sessionID` as the client sends it, percent-encoded where needed.
    void setMessages(const std::string &encodedSessionID, JSONValue list);
    void setRoute(const std::string &method, const std::string &target, Response response);
    void setMisbehavingRoute(const std::string &method, const std::string &target, Misbehaviour misbehaviour);
    void setFirstReplyRouteAvailable(bool available) { m_firstReplyRoute = available; }
    void setSecondReplyRouteAvailable(bool available) { m_secondReplyRoute = available; }

    const std::vector<LoggedRequest> &requests() const { return m_requests; }
    std::vector<std::string> requestLines() const; // "METHOD target" each
    int connectionCount() const { return m_connections; }
    // Body bytes of misbehaving answers that the kernel took from the server, over all connections.
    std::int64_t misbehavingBodyBytesWritten() const { return m_misbehavingBodyBytes; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    Response answer(const LoggedRequest &request);
    void removePermission(const std::string &requestID);
    static void send(QTcpSocket *socket, const Response &response);
    void misbehave(QTcpSocket *socket, Misbehaviour misbehaviour);
    void feedEndlessBody(QTcpSocket *socket);

    QTcpServer m_server;
    JSONValue m_permissions = JSONValue(JSONValue::Array{});
    std::map<std::string, JSONValue> m_messages;
    std::map<std::string, Response> m_routes;
    std::map<std::string, Misbehaviour> m_misbehavingRoutes;
    std::int64_t m_misbehavingBodyBytes = 0;
    int m_connections = 0;
    bool m_firstReplyRoute = true;
    bool m_secondReplyRoute = true;
    std::vector<LoggedRequest> m_requests;
};

} // namespace velquin::test
