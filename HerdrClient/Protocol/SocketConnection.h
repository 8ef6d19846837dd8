#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// One stream connection to herdr that writes and reads newline-terminated lines.
// The plain operations block the calling thread; the ones "without waiting" never do and leave the
// waiting for readiness to their caller (an event loop). The thread that opened the connection owns
// it and is the only one that closes it; another thread may only shut it down (which wakes a blocked
// send or receive) and only while the owner cannot close it at the same time.
class SocketConnection {
public:
    // A Unix socket path may have at most this many UTF-8 bytes (a terminating zero follows).
    static constexpr std::size_t maxUnixPathLength = 103;
    static constexpr std::size_t readChunkSize = 8192;
    // A peer that never ends its line fails the read instead of exhausting memory. Far above a
    // snapshot of ten thousand panes, yet a reply this size still parses in well under a second.
    static constexpr std::size_t defaultMaxLineLength = 8 * 1024 * 1024;
    // A receive buffer up to this size is kept for the next lines; one grown past it for a long
    // line leaves with that line.
    static constexpr std::size_t largestKeptBuffer = 64 * 1024;

    // `ioTimeout`: seconds applied to every single send and receive; absent, not finite or
    // negative means none. `maxLineLength`: bytes of one line, its newline not counted.
    explicit SocketConnection(HerdrEndpoint endpoint, std::optional<double> ioTimeout = std::nullopt,
                              std::size_t maxLineLength = defaultMaxLineLength);
    // Closes the descriptor when it is still open.
    ~SocketConnection();
    SocketConnection(const SocketConnection &) = delete;
    SocketConnection &operator=(const SocketConnection &) = delete;

    // Connects by the endpoint's kind. Throws SocketError (connectFailed, pathTooLong, foreignOwner).
    void connect();
    // Throws SocketError connectFailed or pathTooLong. A path that is empty or holds a zero byte
    // names no file and fails as connectFailed with EINVAL; a folder or a file that is no socket
    // there fails before connecting, as connectFailed with EISDIR or ENOTSOCK. A socket file owned
    // by another user is refused before connecting, and a server running as another user right
    // after (SO_PEERCRED), before a byte is sent: both fail as foreignOwner.
    void connectUnix(const std::string &path);
    // Throws SocketError connectFailed, its path reading "127.0.0.1:<port>".
    void connectLoopback(std::uint16_t port);

    // Bounds the rest of the exchange: once `deadline` has passed, a blocking send or receive fails
    // as timedOut, and each waits at most until then (or for the I/O timeout, if that is sooner).
    void setDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

    // Sends `bytes` and one newline. Throws SocketError closed, timedOut or writeFailed. Never
    // raises SIGPIPE.
    void writeLine(std::string_view bytes);
    // The next line without its newline (a carriage return before it stays), or nothing once the
    // peer has closed and nothing is left; an unterminated last piece is handed out once. Throws
    // SocketError timedOut, closed (descriptor closed, receive error) or lineTooLong; the buffer
    // never holds much more than the limit.
    std::optional<std::string> readLine();

    // --- without waiting: the descriptor is non-blocking and carries no timeouts ---------------

    enum class ConnectProgress {
        connected,
        inProgress,   // a TCP connect goes on: wait until writable, then finishConnect()
        listenerBusy, // a Unix listener's backlog is full; nothing is open, call again later
    };
    // Opens a non-blocking socket by the endpoint's kind and starts connecting it. Throws
    // SocketError connectFailed, pathTooLong or foreignOwner, as connect() does.
    ConnectProgress connectWithoutWaiting();
    // Once writable after inProgress: the connect's outcome. Throws connectFailed (descriptor closed)
    // or foreignOwner.
    void finishConnect();
    // Sends what the socket takes of `bytes` (not empty); 0 when it takes nothing now. Throws
    // SocketError closed or writeFailed. Never raises SIGPIPE.
    std::size_t sendWithoutWaiting(std::string_view bytes);
    // readLine's outcome, or `wouldWait` when no whole line is there yet and a receive would wait.
    struct PendingLine {
        bool wouldWait = false;
        std::optional<std::string> line;
    };
    PendingLine readLineWithoutWaiting();

    // Owner only. Closes the descriptor; does nothing when it is already closed.
    void close();
    // Any thread: shuts both directions down so a blocked send or receive returns at once. The
    // descriptor stays open for its owner to close.
    void shutdown();

    // -1 while not connected and after closing.
    int fd() const { return m_fd.load(); }
    // Bytes received so far, and the memory held meanwhile for lines not yet handed out.
    std::size_t bytesReceived() const { return m_bytesReceived; }
    std::size_t bufferCapacity() const { return m_readBuffer.capacity(); }
    const HerdrEndpoint &endpoint() const { return m_endpoint; }
    std::optional<double> ioTimeout() const { return m_ioTimeout; }

private:
    void configureTimeout(int fd) const;
    // Blocking only: narrows the socket's timeout `option` to what is left until the deadline;
    // throws timedOut once nothing is left.
    void boundByDeadline(int fd, int option) const;
    ConnectProgress connectUnix(const std::string &path, bool wait);
    ConnectProgress connectLoopback(std::uint16_t port, bool wait);
    // Connects `fd` to `address`; on failure closes it and throws connectFailed(path, errno).
    ConnectProgress connectDescriptor(int fd, const void *address, std::size_t length, const std::string &path,
                                      bool wait);
    // readLine; with `wouldWait` given, a receive that would wait sets it instead of timing out.
    std::optional<std::string> readLine(bool *wouldWait);

    std::atomic<int> m_fd{-1};
    std::string m_readBuffer;
    std::size_t m_scanned = 0; // leading bytes of m_readBuffer known to hold no newline
    std::size_t m_bytesReceived = 0;
    std::optional<double> m_ioTimeout;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    HerdrEndpoint m_endpoint;
    std::size_t m_maxLineLength;
    bool m_unixPeer = false; // the last connect went to a Unix socket, whose peer must be us
};

} // namespace velquin
