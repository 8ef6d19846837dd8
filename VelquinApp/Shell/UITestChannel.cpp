#include "VelquinApp/Shell/UITestChannel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>

namespace velquin {

namespace {

const QByteArray okLine = QByteArrayLiteral("{\"ok\":true}\n");
const QByteArray tooLongLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"line too long\"}\n");
const QByteArray failedLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"command failed\"}\n");
const QByteArray tooManyLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"too many connections\"}\n");
// {"ok":false,"error":"…"} with the sentence escaped as a JSON string.
QByteArray refusalLine(const std::string &sentence)
{
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(sentence)}).toJson(QJsonDocument::Compact);
    return "{\"ok\":false,\"error\":" + array.mid(1, array.size() - 2) + "}\n";
}

const QByteArray outOfDescriptorsLine = QByteArrayLiteral("{\"ok\":false,\"error\":\"out of file descriptors\"}\n");

// How long accepting waits when no descriptor could be freed, unless a connection closes first.
constexpr std::chrono::milliseconds acceptRetryInterval{500};

// The folder is ours alone already; the peer's user is checked as well so that no other account
// (root included) drives the app through a folder it can enter.
bool isOwnUser(int descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

int acceptClient(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

// Descriptors open in this process now; none when they cannot be counted. Counted, not inferred
// from the newest descriptor: that one fills the lowest gap, which says nothing of those above it.
std::optional<rlim_t> openDescriptors(rlim_t limit)
{
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        rlim_t count = 0;
        while (const dirent *entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(folder);
        return count > 0 ? count - 1 : 0; // less the folder's own
    }
    if (errno == EMFILE || errno == ENFILE)
        return std::nullopt;
    // Without /proc: ask about each descriptor the limit allows, up to a bound that keeps this quick.
    rlim_t count = 0;
    for (rlim_t descriptor = 0; descriptor < std::min<rlim_t>(limit, 65536); ++descriptor)
        if (::fcntl(static_cast<int>(descriptor), F_GETFD) != -1)
            ++count;
    return count;
}

// Descriptors still free under the process's limit.
rlim_t freeDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return RLIM_INFINITY;
    const std::optional<rlim_t> open = openDescriptors(limit.rlim_cur);
    if (!open)
        return 0;
    return limit.rlim_cur > *open ? limit.rlim_cur - *open : 0;
}

bool outOfDescriptors(int failure)
{
    return failure == EMFILE || failure == ENFILE || failure == ENOBUFS || failure == ENOMEM;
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
    sockaddr_un address{};
    const std::string &name = path.native();
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        error = "the socket path \"" + name + "\" is too long";
        return nullptr;
    }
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
    // Our own listening socket rather than QLocalServer's: that one closes itself and removes the
    // file on the first failed accept, which running out of descriptors causes.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        error = "cannot make a socket for \"" + path.string() + "\": " + std::strerror(errno);
        return nullptr;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size());
    bool bound = ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (!bound || ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, SOMAXCONN) != 0 ||
        ::stat(path.c_str(), &status) != 0) {
        error = "cannot listen at \"" + path.string() + "\": " + std::strerror(errno);
        ::close(listener);
        if (bound)
            ::unlink(path.c_str());
        return nullptr;
    }
    std::unique_ptr<UITestChannel> channel(new UITestChannel(path, std::move(handler), listener));
    channel->m_device = status.st_dev;
    channel->m_inode = status.st_ino;
    return channel;
}

UITestChannel::UITestChannel(std::filesystem::path path, Handler handler, int listener)
    : m_path(std::move(path)), m_handler(std::move(handler)), m_listener(listener), m_spare(openSpare()),
      m_acceptNotifier(new QSocketNotifier(listener, QSocketNotifier::Read, this)), m_acceptRetry(new QTimer(this))
{
    m_acceptRetry->setSingleShot(true);
    connect(m_acceptRetry, &QTimer::timeout, this, &UITestChannel::resumeAccepting);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &UITestChannel::accept);
}

UITestChannel::~UITestChannel()
{
    m_acceptNotifier->setEnabled(false);
    ::close(m_listener);
    if (m_spare >= 0)
        ::close(m_spare);
    struct stat status {};
    if (::lstat(m_path.c_str(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

void UITestChannel::accept()
{
    while (true) {
        const int descriptor = acceptClient(m_listener);
        if (descriptor < 0) {
            const int failure = errno;
            if (failure == EINTR || failure == ECONNABORTED || failure == EPROTO)
                continue;
            if (failure == EAGAIN || failure == EWOULDBLOCK)
                return;
            if (!m_outOfDescriptorsNoted) {
                std::cerr << "velquin: the UI-automation channel cannot take a client: " << std::strerror(failure)
                          << "; it keeps listening\n";
                m_outOfDescriptorsNoted = true;
            }
            if (outOfDescriptors(failure) && m_spare >= 0) {
                // Free the spare to tell one waiting client why, rather than leave it hanging.
                ::close(m_spare);
                const int waiting = acceptClient(m_listener);
                const int waitingFailure = errno;
                if (waiting >= 0)
                    refuse(waiting, outOfDescriptorsLine);
                m_spare = openSpare();
                if (waiting >= 0)
                    continue;
                if (waitingFailure == EAGAIN || waitingFailure == EWOULDBLOCK)
                    return;
            }
            pauseAccepting();
            return;
        }
        m_outOfDescriptorsNoted = false;
        if (!isOwnUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        if (m_connections.size() >= maxConnections) {
            refuse(descriptor, tooManyLine);
            continue;
        }
        if (freeDescriptors() < static_cast<rlim_t>(reservedDescriptors)) {
            refuse(descriptor, outOfDescriptorsLine);
            continue;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState)) {
            delete socket;
            ::close(descriptor);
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

void UITestChannel::refuse(int descriptor, const QByteArray &line)
{
    // A few bytes into a fresh socket's empty buffer: they fit, and nothing waits for them.
    (void)::send(descriptor, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(descriptor);
}

void UITestChannel::pauseAccepting()
{
    // The listening socket stays readable while clients wait: without this the loop would spin.
    m_acceptNotifier->setEnabled(false);
    m_acceptRetry->start(acceptRetryInterval);
}

void UITestChannel::resumeAccepting()
{
    if (m_spare < 0)
        m_spare = openSpare();
    m_acceptNotifier->setEnabled(true);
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
    // A descriptor is free again: a paused accept need not wait out its retry.
    if (m_acceptRetry->isActive())
        m_acceptRetry->start(0);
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
        std::optional<std::string> refusal;
        try {
            if (m_handler)
                refusal = m_handler(command.action, command.argument);
        } catch (const std::exception &exception) {
            std::cerr << "velquin: UI-automation command \"" << command.action << "\" failed: " << exception.what()
                      << "\n";
            handled = false;
        } catch (...) {
            std::cerr << "velquin: UI-automation command \"" << command.action << "\" failed\n";
            handled = false;
        }
        reply(next.socket, !handled ? failedLine : refusal ? refusalLine(*refusal) : okLine);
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
