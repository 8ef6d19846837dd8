#include "VelquinApp/Shell/UITestChannel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

namespace velquin {

namespace {

const QByteArray okLine = QByteArrayLiteral("{\"ok\":true}\n");
const QByteArray tooLongLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"line too long\"}\n");
const QByteArray failedLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"command failed\"}\n");

// The folder is ours alone already; the peer's user is checked as well so that no other account
// (root included) drives the app through a folder it can enter.
bool isOwnUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

std::string stringMember(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

} // namespace

UITestChannel::Command UITestChannel::parse(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    return {stringMember(object, "action"), stringMember(object, "argument")};
}

std::unique_ptr<UITestChannel> UITestChannel::listen(const std::filesystem::path &path, Handler handler,
                                                     std::string &error)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = "something other than a socket is at \"" + path.string() + "\"";
            return nullptr;
        }
        // Only one instance runs per user, so a socket here is a leftover of an ended run.
        if (::unlink(path.c_str()) != 0) {
            error = "cannot remove the old socket \"" + path.string() + "\": " + std::strerror(errno);
            return nullptr;
        }
    }
    std::unique_ptr<UITestChannel> channel(new UITestChannel(path, std::move(handler)));
    channel->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!channel->m_server->listen(QString::fromStdString(path.string()))) {
        error = "cannot listen at \"" + path.string() + "\": " + channel->m_server->errorString().toStdString();
        return nullptr;
    }
    return channel;
}

UITestChannel::UITestChannel(std::filesystem::path path, Handler handler)
    : m_path(std::move(path)), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &UITestChannel::accept);
}

UITestChannel::~UITestChannel()
{
    // close() removes the socket file.
    m_server->close();
}

void UITestChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!isOwnUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.emplace(socket, Connection{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        // Bytes may have arrived before the connection was taken.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void UITestChannel::read(QLocalSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    const QByteArray bytes = socket->readAll();
    if (connection.closing)
        return;
    connection.buffer += bytes;
    qsizetype start = 0;
    for (qsizetype end = connection.buffer.indexOf('\n', start); end >= 0;
         end = connection.buffer.indexOf('\n', start)) {
        if (end - start > maxLineLength)
            break;
        m_pending.push_back({socket, connection.buffer.mid(start, end - start)});
        start = end + 1;
    }
    connection.buffer.remove(0, start);
    // What is left is either a line still arriving or an over-long one, with or without its end.
    if (connection.buffer.size() > maxLineLength) {
        connection.closing = true;
        connection.buffer.clear();
        m_pending.push_back({socket, std::nullopt});
    }
    drain();
}

void UITestChannel::forget(QLocalSocket *socket)
{
    m_connections.erase(socket);
    socket->deleteLater();
}

void UITestChannel::drain()
{
    // A command that spins the event loop lets later lines arrive; they wait for it.
    if (m_draining)
        return;
    m_draining = true;
    while (!m_pending.empty()) {
        Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        if (!next.line) {
            reply(next.socket, tooLongLine);
            if (next.socket)
                next.socket->disconnectFromServer();
            continue;
        }
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        const Command command = parse(*next.line);
        bool handled = true;
        try {
            if (m_handler)
                m_handler(command.action, command.argument);
        } catch (const std::exception &exception) {
            std::cerr << "velquin: UI-automation command \"" << command.action << "\" failed: " << exception.what()
                      << "\n";
            handled = false;
        } catch (...) {
            std::cerr << "velquin: UI-automation command \"" << command.action << "\" failed\n";
            handled = false;
        }
        reply(next.socket, handled ? okLine : failedLine);
    }
    m_draining = false;
}

void UITestChannel::reply(const QPointer<QLocalSocket> &socket, const QByteArray &line)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(line);
    socket->flush();
}

} // namespace velquin
