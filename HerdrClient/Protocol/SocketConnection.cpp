#include "HerdrClient/Protocol/SocketConnection.h"

#include "HerdrClient/Protocol/SocketError.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace velquin {

namespace {

// A file or folder that is no socket would only be "refused" by connect, which says nothing of what
// is there. A socket file that another user owns may be served by that user, who would read our
// requests and answer with prompts of their making. A file that does not exist is left for connect
// to report.
void checkSocketFile(const std::string &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return;
    if (S_ISDIR(status.st_mode))
        throw SocketError::connectFailed(path, EISDIR);
    if (!S_ISSOCK(status.st_mode))
        throw SocketError::connectFailed(path, ENOTSOCK);
    if (status.st_uid != ::geteuid())
        throw SocketError::foreignOwner(path);
}

// The file's owner can change between the look and the connect, and anyone may serve a file in a
// folder they can write; the server's own credentials settle it.
void refuseForeignPeer(int fd, const std::string &path)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        throw SocketError::connectFailed(path, errno != 0 ? errno : EPROTO);
    if (peer.uid != ::geteuid())
        throw SocketError::foreignOwner(path);
}

} // namespace

SocketConnection::SocketConnection(HerdrEndpoint endpoint, std::optional<double> ioTimeout, std::size_t maxLineLength)
    : m_ioTimeout(ioTimeout), m_endpoint(std::move(endpoint)), m_maxLineLength(maxLineLength)
{
}

SocketConnection::~SocketConnection() { close(); }

void SocketConnection::connect()
{
    if (const std::string *path = m_endpoint.path())
        connectUnix(*path);
    else
        connectLoopback(m_endpoint.port());
}

SocketConnection::ConnectProgress SocketConnection::connectWithoutWaiting()
{
    if (const std::string *path = m_endpoint.path())
        return connectUnix(*path, false);
    return connectLoopback(m_endpoint.port(), false);
}

void SocketConnection::connectUnix(const std::string &path) { connectUnix(path, true); }

void SocketConnection::connectLoopback(std::uint16_t port) { connectLoopback(port, true); }

SocketConnection::ConnectProgress SocketConnection::connectUnix(const std::string &path, bool wait)
{
    if (m_fd.load() != -1)
        throw SocketError::connectFailed(path, EISCONN);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        throw SocketError::connectFailed(path, errno);
    if (wait)
        configureTimeout(fd);
    if (path.size() > maxUnixPathLength) {
        ::close(fd);
        throw SocketError::pathTooLong(path);
    }
    // An empty path, or one starting with a zero byte, would name an abstract socket; a zero byte
    // inside would cut the path short. Neither is the file the caller meant.
    if (path.empty() || path.find('\0') != std::string::npos) {
        ::close(fd);
        throw SocketError::connectFailed(path, EINVAL);
    }
    try {
        checkSocketFile(path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    address.sun_path[path.size()] = '\0';
    return connectDescriptor(fd, &address, sizeof address, path, wait);
}

SocketConnection::ConnectProgress SocketConnection::connectLoopback(std::uint16_t port, bool wait)
{
    const std::string text = "127.0.0.1:" + std::to_string(port);
    if (m_fd.load() != -1)
        throw SocketError::connectFailed(text, EISCONN);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        throw SocketError::connectFailed(text, errno);
    if (wait)
        configureTimeout(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connectDescriptor(fd, &address, sizeof address, text, wait);
}

SocketConnection::ConnectProgress SocketConnection::connectDescriptor(int fd, const void *address, std::size_t length,
                                                                      const std::string &path, bool wait)
{
    const sockaddr *target = static_cast<const sockaddr *>(address);
    m_unixPeer = target->sa_family == AF_UNIX;
    int result = ::connect(fd, target, static_cast<socklen_t>(length));
    if (result != 0 && !wait) {
        // An interrupted connect goes on in the background, like one in progress.
        if (errno == EINPROGRESS || errno == EINTR) {
            m_fd.store(fd);
            return ConnectProgress::inProgress;
        }
        // Only a Unix listener refuses this way for want of room; a blocking connect would wait.
        if (errno == EAGAIN) {
            ::close(fd);
            return ConnectProgress::listenerBusy;
        }
    }
    if (result != 0 && errno == EINTR) {
        // The connect goes on in the background; wait for its outcome instead of starting again.
        pollfd waiting{fd, POLLOUT, 0};
        while ((result = ::poll(&waiting, 1, -1)) < 0 && errno == EINTR) {
        }
        int pending = 0;
        socklen_t size = sizeof pending;
        if (result >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0)
            errno = pending;
        result = errno == 0 ? 0 : -1;
    }
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        throw SocketError::connectFailed(path, error);
    }
    if (m_unixPeer) {
        try {
            refuseForeignPeer(fd, path);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    m_fd.store(fd);
    return ConnectProgress::connected;
}

void SocketConnection::finishConnect()
{
    const int fd = m_fd.load();
    if (fd == -1)
        throw SocketError::connectFailed(m_endpoint.description(), EBADF);
    int pending = 0;
    socklen_t size = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
        pending = errno;
    if (pending != 0) {
        close();
        throw SocketError::connectFailed(m_endpoint.description(), pending);
    }
    if (m_unixPeer) {
        try {
            refuseForeignPeer(fd, m_endpoint.description());
        } catch (...) {
            close();
            throw;
        }
    }
}

namespace {

// The socket timeout a wait of `seconds` needs; zero would mean none, so at least a microsecond.
timeval timeoutValue(double seconds)
{
    // Larger values could overflow the time value; a year is far beyond any caller's need.
    seconds = std::clamp(seconds, 0.000001, 86400.0 * 365);
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds);
    value.tv_usec = static_cast<suseconds_t>((seconds - std::trunc(seconds)) * 1'000'000);
    return value;
}

} // namespace

void SocketConnection::configureTimeout(int fd) const
{
    if (!m_ioTimeout || !std::isfinite(*m_ioTimeout) || *m_ioTimeout < 0)
        return;
    const timeval value = timeoutValue(*m_ioTimeout);
    // A failure leaves the socket without a timeout, which is still a working connection.
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

void SocketConnection::boundByDeadline(int fd, int option) const
{
    if (!m_deadline)
        return;
    const std::chrono::duration<double> left = *m_deadline - std::chrono::steady_clock::now();
    if (left.count() <= 0)
        throw SocketError::timedOut();
    double seconds = left.count();
    if (m_ioTimeout && std::isfinite(*m_ioTimeout) && *m_ioTimeout >= 0.000001)
        seconds = std::min(seconds, *m_ioTimeout);
    const timeval value = timeoutValue(seconds);
    if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0)
        throw SocketError::closed();
}

void SocketConnection::writeLine(std::string_view bytes)
{
    if (m_fd.load() == -1)
        throw SocketError::closed();
    std::string line;
    line.reserve(bytes.size() + 1);
    line.append(bytes);
    line.push_back('\n');
    std::size_t offset = 0;
    while (offset < line.size()) {
        const int fd = m_fd.load();
        if (fd == -1)
            throw SocketError::closed();
        boundByDeadline(fd, SO_SNDTIMEO);
        const ssize_t sent = ::send(fd, line.data() + offset, line.size() - offset, MSG_NOSIGNAL);
        if (sent > 0) {
            offset += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw SocketError::timedOut();
        // A send that makes no progress has no error number of its own.
        throw SocketError::writeFailed(sent < 0 ? errno : 0);
    }
}

std::size_t SocketConnection::sendWithoutWaiting(std::string_view bytes)
{
    for (;;) {
        const int fd = m_fd.load();
        if (fd == -1)
            throw SocketError::closed();
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0)
            return static_cast<std::size_t>(sent);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        throw SocketError::writeFailed(sent < 0 ? errno : 0);
    }
}

std::optional<std::string> SocketConnection::readLine() { return readLine(nullptr); }

SocketConnection::PendingLine SocketConnection::readLineWithoutWaiting()
{
    PendingLine pending;
    pending.line = readLine(&pending.wouldWait);
    return pending;
}

std::optional<std::string> SocketConnection::readLine(bool *wouldWait)
{
    for (;;) {
        const std::size_t newline = m_readBuffer.find('\n', m_scanned);
        if (newline != std::string::npos) {
            if (newline > m_maxLineLength)
                throw SocketError::lineTooLong(m_maxLineLength);
            m_scanned = 0;
            if (m_readBuffer.capacity() <= largestKeptBuffer) {
                std::string line = m_readBuffer.substr(0, newline);
                m_readBuffer.erase(0, newline + 1);
                return line;
            }
            // A buffer grown for a long line goes out as that line instead of being copied, and what
            // follows the line starts a buffer of its own size, so the connection keeps nothing of it.
            std::string line = std::exchange(m_readBuffer, m_readBuffer.substr(newline + 1));
            line.resize(newline);
            return line;
        }
        m_scanned = m_readBuffer.size();
        if (m_readBuffer.size() > m_maxLineLength)
            throw SocketError::lineTooLong(m_maxLineLength);

        const int fd = m_fd.load();
        if (fd == -1)
            throw SocketError::closed();
        if (!wouldWait)
            boundByDeadline(fd, SO_RCVTIMEO);
        char chunk[readChunkSize];
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received > 0) {
            m_bytesReceived += static_cast<std::size_t>(received);
            const std::size_t needed = m_readBuffer.size() + static_cast<std::size_t>(received);
            // Grown by doubling, yet never past what the limit lets one line and its last chunk hold.
            if (needed > m_readBuffer.capacity())
                m_readBuffer.reserve(
                    std::max(needed, std::min(2 * m_readBuffer.capacity(), m_maxLineLength + readChunkSize)));
            m_readBuffer.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        if (received == 0) {
            if (m_readBuffer.empty())
                return std::nullopt;
            std::string last = std::move(m_readBuffer);
            m_readBuffer.clear();
            m_scanned = 0;
            return last;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wouldWait) {
            *wouldWait = true;
            return std::nullopt;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw SocketError::timedOut();
        throw SocketError::closed();
    }
}

void SocketConnection::close()
{
    const int fd = m_fd.exchange(-1);
    if (fd != -1)
        ::close(fd);
}

void SocketConnection::shutdown()
{
    const int fd = m_fd.load();
    if (fd != -1)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace velquin
