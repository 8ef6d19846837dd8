/*
 * Serves scripted HTTP answers from Qt's event loop. Bytes arriving on a connection are buffered
 * until a request is whole, and the request is then logged and matched against misbehaving routes
 * first, exact scripted routes next and built-in ones last. Ordinary answers are sent at once or
 * from a timer and end the connection, while misbehaving ones take over the socket. Replies to
 * permissions edit the same list that the permission route returns, so a later request sees the
 * change.
 */
#include "support/FakeOpenCodeServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace velquin::test {

namespace {

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    // Starts past the leading slash: /session/abc/message gives session, abc and message. A
    // trailing slash adds an empty segment, so /permission/ has two and misses the one-segment
    // route.
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        segments.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return segments;
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

FakeOpenCodeServer::Response json(const JSONValue &value)
{
    return {
        .status = 200, .body = QByteArray::fromStdString(value.serialized()), .headers = {}, .delayMilliseconds = 0};
}

FakeOpenCodeServer::Response notFound()
{
    return {.status = 404, .body = QByteArray("{\"error\":\"not found\"}"), .headers = {}, .delayMilliseconds = 0};
}

} // namespace

FakeOpenCodeServer::FakeOpenCodeServer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake OpenCode server cannot listen on 127.0.0.1");
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

FakeOpenCodeServer::~FakeOpenCodeServer() { m_server.close(); }

quint16 FakeOpenCodeServer::port() const { return m_server.serverPort(); }

std::string FakeOpenCodeServer::baseURL(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void FakeOpenCodeServer::setPermissions(JSONValue list) { m_permissions = std::move(list); }

void FakeOpenCodeServer::setMessages(const std::string &encodedSessionID, JSONValue list)
{
    m_messages[encodedSessionID] = std::move(list);
}

void FakeOpenCodeServer::setRoute(const std::string &method, const std::string &target, Response response)
{
    m_routes[method + " " + target] = std::move(response);
}

void FakeOpenCodeServer::setMisbehavingRoute(const std::string &method, const std::string &target,
                                             Misbehaviour misbehaviour)
{
    m_misbehavingRoutes[method + " " + target] = misbehaviour;
}

std::vector<std::string> FakeOpenCodeServer::requestLines() const
{
    std::vector<std::string> lines;
    for (const LoggedRequest &request : m_requests)
        lines.push_back(request.method + " " + request.target);
    return lines;
}

void FakeOpenCodeServer::accept()
{
    // Drains the queue, as more than one connection may be waiting when this runs.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Deletion is deferred because the signal can be emitted from inside a call on this very
        // socket. Timers parented to the socket go with it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeOpenCodeServer::readFrom(QTcpSocket *socket)
{
    // A request may arrive in pieces, and one read may hold several, so what earlier reads left
    // over is kept on the socket and put before the new bytes.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // value() gives an empty array for a missing part, so a short request line leaves empty
        // fields instead of reading out of range.
        LoggedRequest request{.method = requestLine.value(0).toStdString(),
                              .target = requestLine.value(1).toStdString(),
                              .headers = {},
                              .body = {}};
        qsizetype contentLength = 0;
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines[index].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Lowercased because HTTP header names ignore case; the content-length test below
            // relies on it.
            const std::string name = line.left(colon).trimmed().toLower().toStdString();
            const std::string value = line.mid(colon + 1).trimmed().toStdString();
            request.headers[name] = value;
            if (name == "content-length")
                contentLength = std::stoll(value);
        }
        // The 4 covers the \r\n\r\n that ends the headers. With headerEnd at 100 and a content
        // length of 20, the request is handled once 124 bytes are there; until then the buffer
        // stays whole and its headers are parsed again on the next read.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buffer.size() < total)
            break;
        request.body = buffer.mid(headerEnd + 4, contentLength).toStdString();
        buffer = buffer.mid(total);
        // Logged before a route is chosen, so requests that get no answer or a misbehaving one are
        // listed too.
        m_requests.push_back(request);
        if (const auto bad = m_misbehavingRoutes.find(request.method + " " + request.target);
            bad != m_misbehavingRoutes.end()) {
            misbehave(socket, bad->second);
            break; // nothing more is read from this connection
        }
        const Response response = answer(request);
        if (response.delayMilliseconds < 0)
            continue; // held open without an answer
        // The socket is the timer's context object, so a delayed answer is dropped if the
        // connection is deleted first. The response is captured by value because the local one is
        // gone by then.
        if (response.delayMilliseconds == 0)
            send(socket, response);
        else
            QTimer::singleShot(response.delayMilliseconds, socket, [socket, response] { send(socket, response); });
    }
    socket->setProperty("pending", buffer);
}

FakeOpenCodeServer::Response FakeOpenCodeServer::answer(const LoggedRequest &request)
{
    if (const auto route = m_routes.find(request.method + " " + request.target); route != m_routes.end())
        return route->second;
    const std::size_t queryStart = request.target.find('?');
    // Without a question mark queryStart is npos, and substr then takes the whole target.
    const std::string path = request.target.substr(0, queryStart);
    const std::string query = queryStart == std::string::npos ? "" : request.target.substr(queryStart + 1);
    const std::vector<std::string> segments = splitPath(path);
    if (request.method == "GET" && segments == std::vector<std::string>{"permission"})
        return json(m_permissions);
    if (request.method == "GET" && segments.size() == 3 && segments[0] == "session" && segments[2] == "message" &&
        query == "limit=100") {
        // The segment is looked up still percent-encoded, which is why setMessages() takes the
        // encoded id.
        const auto found = m_messages.find(segments[1]);
        return json(found == m_messages.end() ? JSONValue(JSONValue::Array{}) : found->second);
    }
    if (request.method == "POST" && m_firstReplyRoute && segments.size() == 3 && segments[0] == "permission" &&
        segments[2] == "reply") {
        // The answer is true even if no listed permission has this id, since the removal reports
        // nothing back.
        removePermission(segments[1]);
        return json(JSONValue(true));
    }
    if (request.method == "POST" && m_secondReplyRoute && segments.size() == 4 && segments[0] == "session" &&
        segments[2] == "permissions") {
        removePermission(segments[3]);
        return json(JSONValue(true));
    }
    return notFound();
}

void FakeOpenCodeServer::removePermission(const std::string &requestID)
{
    const JSONValue::Array *list = m_permissions.arrayValue();
    if (!list)
        return;
    JSONValue::Array kept;
    for (const JSONValue &request : *list) {
        const JSONValue *id = request.member("id");
        // Entries without a string id cannot match and are kept.
        if (!id || !id->stringValue() || *id->stringValue() != requestID)
            kept.push_back(request);
    }
    // Assigned only after the loop, because list points into the value being replaced.
    m_permissions = JSONValue(std::move(kept));
}

void FakeOpenCodeServer::send(QTcpSocket *socket, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                      QByteArray::fromStdString(reasonPhrase(response.status)) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    // Scripted headers are added after the fixed ones and do not replace them.
    for (const auto &[name, value] : response.headers)
        head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    head += "\r\n";
    socket->write(head + response.body);
    // Qt closes the connection only after the queued bytes are written, so the answer still goes
    // out whole.
    socket->disconnectFromHost();
}

void FakeOpenCodeServer::misbehave(QTcpSocket *socket, Misbehaviour misbehaviour)
{
    switch (misbehaviour) {
    case Misbehaviour::closeWithoutAnswer: socket->disconnectFromHost(); return;
    case Misbehaviour::endlessChunkedBody:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Refill only once the kernel took most of the last chunk, so the count stays honest.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndlessBody(socket); });
        // Queues the first chunk; later ones follow from bytesWritten.
        feedEndlessBody(socket);
        return;
    case Misbehaviour::drippedBody: {
        // At one byte every 5 ms, the announced 1,000,000 bytes would take about 5,000 seconds, so
        // the client keeps seeing progress without reaching the end.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n[");
        auto *drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(" ");
            ++m_misbehavingBodyBytes;
        });
        drip->start(5);
        return;
    }
    }
}

void FakeOpenCodeServer::feedEndlessBody(QTcpSocket *socket)
{
    constexpr qsizetype chunkBytes = 64 * 1024;
    // With more than 16,384 bytes still queued, a quarter of a chunk, nothing is added; this
    // bounds the server's memory when the client reads slowly.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunkBytes / 4)
        return;
    // A chunk is its size in hex (65536 is 10000), a line break, the data and another line break.
    // A size of 0 would end the body and is not sent.
    static const QByteArray chunk = QByteArray::number(chunkBytes, 16) + "\r\n" + QByteArray(chunkBytes, ' ') + "\r\n";
    socket->write(chunk);
    m_misbehavingBodyBytes += chunkBytes;
}

} // namespace velquin::test
