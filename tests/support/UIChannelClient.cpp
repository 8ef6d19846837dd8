/*
 * Drives the app from a test over its UI channel, a Unix socket carrying one line per command and
 * one per reply. The constructor keeps trying until the app listens, and the one connection then
 * serves every command. Sending blocks until the reply line is there, and each failure or timeout
 * is thrown. Bytes received are collected in a buffer that outlives the single call.
 */
#include "support/UIChannelClient.h"

#include "support/UIChannelLines.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace velquin::test {

namespace {

// Gives -1 when the connection fails, which the constructor takes as a reason to try again. What
// trying again cannot cure, such as a path that is too long, throws.
int connectOnce(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing zero byte needs room too: with the 108 bytes Linux has here, the longest path is
    // 107 characters.
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        throw std::runtime_error("socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

UIChannelClient::UIChannelClient(const std::string &path, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((m_fd = connectOnce(path)) < 0) {
        // Looked at only after a failed attempt, so even a limit of zero gets one try.
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("nobody answers on the UI channel " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UIChannelClient::~UIChannelClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string UIChannelClient::send(const std::string &action, const std::string &argument,
                                  std::chrono::milliseconds limit)
{
    return sendLine(uiChannelCommand(action, argument), limit);
}

std::string UIChannelClient::sendLine(const std::string &line, std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        throw std::runtime_error("the UI channel is closed");
    const std::string bytes = line + '\n';
    // The socket may take only part of the bytes, so the loop goes on with the rest.
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t sent = ::send(m_fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error(std::string("cannot send on the UI channel: ") + std::strerror(errno));
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    // The limit covers the wait for the reply only, not the sending above.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::optional<std::string> reply = takeLine(m_buffer))
            return std::move(*reply);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("no reply on the UI channel to " + line);
        pollfd readable{m_fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        // A timeout or a signal leads back to the top, where the time left is worked out again.
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A closed connection is reported at once instead of after the full limit.
        if (got <= 0)
            throw std::runtime_error("the app closed the UI channel before answering " + line);
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace velquin::test
