/*
 * Drives SocketConnection over real kernel sockets, with the peer's side scripted by the test. The
 * listener is bound and listening once constructed, so a test can connect, then accept, then send
 * or close on a single thread, since the backlog completes the connection first. Threads appear
 * where one side would block: payloads larger than the socket buffers, and a read ended from
 * elsewhere. Parameterized tests run once per transport with their own listener, and those that
 * loop over cases reuse it, closing the accepted peer before the next accept. The remaining tests
 * cover failed connects, descriptor leaks, and the equality of endpoints and errors.
 */
#include "HerdrClient/Protocol/SocketConnection.h"

#include "HerdrClient/Protocol/SocketError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

enum class Transport { unixSocket, loopbackTCP };

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants each name to be unique.
std::string transportName(const testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::unixSocket ? "UnixSocket" : "LoopbackTCP";
}

// Descriptors currently open in this process.
std::size_t openDescriptorCount()
{
    // The iteration itself holds a descriptor on the directory, so the count includes it. Compare
    // two counts rather than reading one as an absolute number.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A bare listening socket standing for herdr, so each test scripts the peer's bytes itself.
class RawListener {
public:
    explicit RawListener(Transport transport)
    {
        if (transport == Transport::unixSocket) {
            // mkdtemp replaces the X characters in place, so this must be a writable array. The
            // fresh folder gives each listener a path of its own, and bind would fail on a path
            // that already exists.
            char pattern[] = "/tmp/vq-conn-XXXXXX";
            if (!::mkdtemp(pattern))
                throw std::runtime_error("mkdtemp failed");
            m_folder = pattern;
            const std::string path = m_folder + "/s.sock";
            m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path has 26 bytes, 19 for the folder and 7 for the file name, so it fits
            // sun_path along with its terminating zero.
            std::strcpy(address.sun_path, path.c_str());
            if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                throw std::runtime_error("bind failed");
            m_endpoint = HerdrEndpoint::unixSocket(path);
        } else {
            m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The port stays zero, which lets the kernel pick a free one. getsockname then writes
            // the chosen port back into the same struct, and the endpoint is built from that.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
                ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
                throw std::runtime_error("bind failed");
            m_endpoint = HerdrEndpoint::loopbackTCP(ntohs(address.sin_port));
        }
        // From here on connects succeed before accept is called; without the listen they would be
        // refused.
        if (::listen(m_listener, 8) != 0)
            throw std::runtime_error("listen failed");
    }
    RawListener(const RawListener &) = delete;
    RawListener &operator=(const RawListener &) = delete;
    // Closing a Unix socket does not remove its file, so the folder is deleted as well. It is
    // empty for TCP, where there is nothing to remove.
    ~RawListener()
    {
        closePeer();
        ::close(m_listener);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    const HerdrEndpoint &endpoint() const { return m_endpoint; }

    // Accepts the connection a test has just made (the backlog holds it, so this never waits long).
    void accept()
    {
        // This overwrites the previous descriptor without closing it, so call closePeer between
        // two accepts.
        m_peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_peer < 0)
            throw std::runtime_error("accept failed");
    }
    int peer() const { return m_peer; }

    void send(std::string_view bytes) const
    {
        // A stream socket may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // vanished client into an error return, and so into an exception, instead of a SIGPIPE.
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            const ssize_t sent = ::send(m_peer, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0)
                throw std::runtime_error("peer send failed");
            offset += static_cast<std::size_t>(sent);
        }
    }
    // Everything the client sends until it closes.
    std::string receiveAll() const
    {
        std::string bytes;
        char chunk[4096];
        ssize_t received;
        // Blocks until recv returns zero at the client's close, or fails. A test on one thread
        // must therefore close its connection before calling this.
        while ((received = ::recv(m_peer, chunk, sizeof chunk, 0)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(received));
        return bytes;
    }
    void closePeer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        // Resetting makes a second call harmless. Otherwise the destructor could close a number
        // the kernel has since given to another descriptor.
        m_peer = -1;
    }

private:
    std::string m_folder;
    int m_listener = -1;
    int m_peer = -1;
    // Both branches of the constructor replace this value once the real address is known.
    HerdrEndpoint m_endpoint = HerdrEndpoint::loopbackTCP(0);
};

class SocketConnectionTest : public testing::TestWithParam<Transport> {
protected:
    // GoogleTest sets the parameter before it builds the fixture, so GetParam works in this
    // initializer. Each test gets a new fixture, and with it a new listener.
    RawListener listener{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Transports, SocketConnectionTest,
                         testing::Values(Transport::unixSocket, Transport::loopbackTCP), transportName);

TEST_P(SocketConnectionTest, WritesTheBytesAndOneNewline)
{
    SocketConnection connection(listener.endpoint());
    connection.connect();
    listener.accept();
    // The second write sends an empty line, which still produces its newline. That is why the
    // expected bytes end in two newlines.
    connection.writeLine(R"({"id":"1","method":"ping","params":{}})");
    connection.writeLine("");
    connection.close();
    EXPECT_EQ(listener.receiveAll(), "{\"id\":\"1\",\"method\":\"ping\",\"params\":{}}\n\n");
}

TEST_P(SocketConnectionTest, CutsLinesAtNewlinesOnlyAndHandsOutTheRestOnce)
{
    // The case with raw bytes passes explicit lengths because a zero byte would otherwise end the
    // literal: four bytes are sent, and the line keeps the three before the newline.
    const struct {
        const char *name;
        std::string sent;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines", "a\nb\n", {"a", "b"}},
        {"carriage return stays", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"empty lines", "\n\nc\n", {"", "", "c"}},
        {"unterminated last line", "a\ntail", {"a", "tail"}},
        {"nothing at all", "", {}},
        {"bytes that are not text", std::string("\xff\x00\xfe\n", 4), {std::string("\xff\x00\xfe", 3)}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SocketConnection connection(listener.endpoint(), 5.0);
        connection.connect();
        listener.accept();
        listener.send(testCase.sent);
        // Closing after the send puts the end of the stream right behind the bytes, so the reader
        // gets the unterminated tail as a line instead of waiting for more.
        listener.closePeer();
        for (const std::string &line : testCase.lines)
            EXPECT_EQ(connection.readLine(), line);
        // Asked twice to show that the end is lasting: the tail is not handed out again, and the
        // second call does not fail.
        EXPECT_EQ(connection.readLine(), std::nullopt);
        EXPECT_EQ(connection.readLine(), std::nullopt);
    }
}

TEST_P(SocketConnectionTest, SecondLineOfOneReceiveNeedsNoFurtherReceive)
{
    SocketConnection connection(listener.endpoint(), 0.2);
    connection.connect();
    listener.accept();
    listener.send("first\nsecond\n");
    EXPECT_EQ(connection.readLine(), "first");
    // The peer stays open and silent: touching the socket again would time out.
    EXPECT_EQ(connection.readLine(), "second");
    // With the buffer empty this read has to wait on the socket. The exception also proves that
    // the peer was still open, since a closed one would have given nullopt.
    EXPECT_THROW(connection.readLine(), SocketError);
}

TEST_P(SocketConnectionTest, SilentPeerTimesOut)
{
    SocketConnection connection(listener.endpoint(), 0.2);
    connection.connect();
    listener.accept();
    // A plain throw check would accept any SocketError; catching it lets the test compare the
    // exact value.
    try {
        connection.readLine();
        ADD_FAILURE() << "read returned";
    } catch (const SocketError &error) {
        EXPECT_EQ(error, SocketError::timedOut());
    }
}

TEST_P(SocketConnectionTest, ClosedConnectionFailsAsClosed)
{
    SocketConnection neverConnected(listener.endpoint());
    EXPECT_EQ(neverConnected.fd(), -1);
    SocketConnection connection(listener.endpoint());
    connection.connect();
    listener.accept();
    EXPECT_NE(connection.fd(), -1);
    // The second close must be harmless and leave the descriptor at -1.
    connection.close();
    connection.close();
    EXPECT_EQ(connection.fd(), -1);
    // A connection that never opened and one already closed must fail alike, for writes as well as
    // reads.
    for (SocketConnection *closed : {&neverConnected, &connection}) {
        try {
            closed->writeLine("x");
            ADD_FAILURE() << "write succeeded";
        } catch (const SocketError &error) {
            EXPECT_EQ(error, SocketError::closed());
        }
        try {
            closed->readLine();
            ADD_FAILURE() << "read succeeded";
        } catch (const SocketError &error) {
            EXPECT_EQ(error, SocketError::closed());
        }
    }
}

TEST_P(SocketConnectionTest, LineOverTheLimitFailsAsTooLong)
{
    constexpr std::size_t limit = 1024;
    // The limit counts the bytes before the newline: 1024 plus a newline passes, while 1025 fails
    // even though its newline has already arrived. The 3072 bytes without a newline must fail
    // without waiting for one.
    const struct {
        const char *name;
        std::string sent;
        bool fits;
    } cases[] = {
        {"exactly the limit", std::string(limit, 'x') + "\n", true},
        {"one byte over, newline in the same receive", std::string(limit + 1, 'x') + "\n", false},
        {"never ending line", std::string(3 * limit, 'x'), false},
        {"long line after a short one", "ok\n" + std::string(limit + 10, 'y') + "\n", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The timeout only bounds a wrong wait; the peer stays open.
        SocketConnection connection(listener.endpoint(), 5.0, limit);
        connection.connect();
        listener.accept();
        listener.send(testCase.sent);
        // Taking the short line first shows that the limit applies to each line, and that bytes
        // already buffered behind an earlier line are still measured.
        if (testCase.sent.starts_with("ok\n")) {
            EXPECT_EQ(connection.readLine(), "ok");
        }
        if (testCase.fits) {
            EXPECT_EQ(connection.readLine(), std::string(limit, 'x'));
        } else {
            try {
                connection.readLine();
                ADD_FAILURE() << "read returned";
            } catch (const SocketError &error) {
                EXPECT_EQ(error, SocketError::lineTooLong(limit));
            }
        }
        // Closed only after the read, so the error cannot come from the end of the stream.
        listener.closePeer();
    }
}

// The buffer a long line grew goes out with that line: the connection keeps only what follows it,
// and the lines after it read as ever.
TEST_P(SocketConnectionTest, LongLineLeavesNoLargeBufferBehind)
{
    // That is 3,145,733 bytes, under the default limit of 8 MiB, so these lines must be delivered
    // and not rejected.
    const std::string longLine(3 * 1024 * 1024 + 5, 'x');
    const struct {
        const char *name;
        std::string sent;
        std::vector<std::string> lines;
    } cases[] = {
        {"long line alone", longLine + "\n", {longLine}},
        {"short lines after it", longLine + "\nnext\nlast\n", {longLine, "next", "last"}},
        {"short lines before it", "first\n" + longLine + "\nlast\n", {"first", longLine, "last"}},
        {"unterminated at the close", "first\n" + longLine, {"first", longLine}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SocketConnection connection(listener.endpoint(), 5.0);
        connection.connect();
        listener.accept();
        // The peer writes on its own thread: the bytes do not fit in the socket's buffers.
        std::thread writer([this, &testCase] {
            listener.send(testCase.sent);
            // The main thread leaves the listener alone until the join, because this call changes
            // the peer descriptor that the next accept sets.
            listener.closePeer();
        });
        for (const std::string &line : testCase.lines) {
            const std::optional<std::string> read = connection.readLine();
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->size(), line.size());
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of several
            // megabytes.
            EXPECT_TRUE(*read == line) << "a line of " << read->size() << " bytes differs";
            // Checked after each line, so a large buffer still held once the long line is returned
            // fails here even if a later read would have released it.
            EXPECT_LE(connection.bufferCapacity(), SocketConnection::largestKeptBuffer);
        }
        EXPECT_EQ(connection.readLine(), std::nullopt);
        writer.join();
    }
}

TEST(SocketConnectionLimitTest, DefaultLimitIsEightMebibytes)
{
    static_assert(SocketConnection::defaultMaxLineLength == 8 * 1024 * 1024);
    RawListener listener(Transport::unixSocket);
    SocketConnection connection(listener.endpoint(), 10.0);
    connection.connect();
    listener.accept();
    // One byte over, 8,388,609 bytes with no newline, is the smallest input that must be refused.
    const std::string endless(SocketConnection::defaultMaxLineLength + 1, 'x');
    // The peer writes on its own thread: the bytes do not fit in the socket's buffers.
    std::thread writer([&listener, &endless] {
        try {
            listener.send(endless);
        } catch (const std::exception &) {
            // The reader gave up first; that is the expected end.
        }
    });
    try {
        connection.readLine();
        ADD_FAILURE() << "read returned";
    } catch (const SocketError &error) {
        EXPECT_EQ(error, SocketError::lineTooLong(SocketConnection::defaultMaxLineLength));
    }
    // Close before joining. The writer may be blocked in send with full buffers and nobody
    // reading; closing this end makes its send fail so that the thread can finish.
    connection.close();
    writer.join();
}

TEST_P(SocketConnectionTest, ShutdownFromAnotherThreadEndsABlockedRead)
{
    SocketConnection connection(listener.endpoint());
    connection.connect();
    listener.accept();
    // No timeout is set, so only the shutdown can end this read. It may come before or after the
    // thread starts reading, and the result must be nullopt in both orders.
    auto reading = std::async(std::launch::async, [&connection] { return connection.readLine(); });
    connection.shutdown();
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reading.get(), std::nullopt);
    EXPECT_NE(connection.fd(), -1); // the owner still closes it
}

TEST_P(SocketConnectionTest, AppliesTheTimeoutToEverySendAndReceive)
{
    // Seconds are split into whole seconds and microseconds, so 1.252 becomes 1 and 252000. A
    // missing, negative, NaN or infinite timeout must leave both at zero, which the kernel takes
    // as no timeout.
    const struct {
        std::optional<double> timeout;
        long seconds;
        long microseconds;
    } cases[] = {
        // The kernel keeps whole scheduler ticks, so the values are multiples of 4 ms.
        {2.5, 2, 500000},
        {0.2, 0, 200000},
        {1.252, 1, 252000},
        {std::nullopt, 0, 0},
        {-1.0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.timeout ? std::to_string(*testCase.timeout) : "none");
        SocketConnection connection(listener.endpoint(), testCase.timeout);
        connection.connect();
        listener.accept();
        // The two directions are separate socket options, so setting one would leave the other
        // blocking without limit.
        for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
            timeval value{};
            socklen_t size = sizeof value;
            ASSERT_EQ(::getsockopt(connection.fd(), SOL_SOCKET, option, &value, &size), 0);
            EXPECT_EQ(value.tv_sec, testCase.seconds);
            EXPECT_EQ(value.tv_usec, testCase.microseconds);
        }
        listener.closePeer();
    }
}

TEST_P(SocketConnectionTest, DescriptorIsClosedOnExec)
{
    SocketConnection connection(listener.endpoint());
    connection.connect();
    // Without this flag a program started by exec would inherit the socket and could keep the
    // connection open after this process closes it.
    EXPECT_TRUE(::fcntl(connection.fd(), F_GETFD) & FD_CLOEXEC);
}

// Lives outside the recorder because a signal handler is a plain function pointer and cannot
// capture an object. The atomic type lets the handler set it while the test reads it.
std::atomic<bool> sigpipeRaised{false};

// Records SIGPIPE instead of ignoring it (as the test program does) or dying of it.
class SigpipeRecorder {
public:
    SigpipeRecorder()
    {
        // Cleared before the handler is installed, so that a signal from an earlier recorder does
        // not count.
        sigpipeRaised = false;
        struct sigaction action {};
        action.sa_handler = [](int) { sigpipeRaised = true; };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, &m_previous);
    }
    SigpipeRecorder(const SigpipeRecorder &) = delete;
    SigpipeRecorder &operator=(const SigpipeRecorder &) = delete;
    // Puts back the disposition saved by the constructor, so later tests run with the one the
    // program had set.
    ~SigpipeRecorder() { ::sigaction(SIGPIPE, &m_previous, nullptr); }

private:
    struct sigaction m_previous {};
};

TEST_P(SocketConnectionTest, WritingToAVanishedPeerFailsWithoutSIGPIPE)
{
    const SigpipeRecorder recorder;
    SocketConnection connection(listener.endpoint());
    connection.connect();
    listener.accept();
    listener.closePeer();
    std::optional<SocketError> failure;
    // Over TCP the first write after the peer's close can still succeed, because the reset arrives
    // only in answer to it. Writing repeatedly reaches the failure, and the bound keeps a missing
    // error from looping forever.
    for (int attempt = 0; attempt < 100 && !failure; ++attempt) {
        try {
            connection.writeLine("{}");
        } catch (const SocketError &error) {
            failure = error;
        }
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, SocketError::Kind::writeFailed);
    // Which of the two appears depends on the transport and on whether the reset is noticed before
    // or during the write.
    EXPECT_TRUE(failure->errorNumber == EPIPE || failure->errorNumber == ECONNRESET) << failure->what();
    EXPECT_FALSE(sigpipeRaised);

    // The recorder does see a plain send on the same broken socket.
    (void)::send(connection.fd(), "x", 1, 0);
    // This is the control for the check above: without it, a recorder that never worked would also
    // leave the flag false. The kernel sends SIGPIPE to the writing thread, so the handler has run
    // by the time send returns.
    EXPECT_TRUE(sigpipeRaised);
}

TEST(SocketConnectionConnectTest, UnixPathIsMeasuredInBytesUpTo103)
{
    // The prefix has 23 bytes, so 80 letters make 103 and 81 make 104. Its folder is expected not
    // to exist, so an allowed path ends in ENOENT from the real connect attempt.
    const std::string prefix = "/tmp/vq-no-such-folder/";
    const struct {
        const char *name;
        std::string path;
        bool tooLong;
    } cases[] = {
        {"103 bytes", prefix + std::string(103 - prefix.size(), 'a'), false},
        {"104 bytes", prefix + std::string(104 - prefix.size(), 'a'), true},
        {"80 characters in 137 bytes",
         prefix +
             [] {
                 std::string text;
                 // One character in two bytes of UTF-8. With the prefix that gives 23 + 57 = 80
                 // characters but 23 + 114 = 137 bytes, so a check that counted characters would
                 // let it through.
                 for (int i = 0; i < 57; ++i)
                     text += "\xC3\xA9";
                 return text;
             }(),
         true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::size_t before = openDescriptorCount();
        SocketConnection connection(HerdrEndpoint::unixSocket(testCase.path));
        try {
            connection.connect();
            ADD_FAILURE() << "connected";
        } catch (const SocketError &error) {
            if (testCase.tooLong) {
                // Linux offers 108 bytes in sun_path, so 104 would still fit there; this limit is
                // the connection's own and not the kernel's.
                EXPECT_EQ(error, SocketError::pathTooLong(testCase.path));
            } else {
                EXPECT_EQ(error, SocketError::connectFailed(testCase.path, ENOENT)); // it was attempted
            }
        }
        EXPECT_EQ(connection.fd(), -1);
        // Counted while the connection object is still alive, so connect itself must have released
        // the socket and not left it to the destructor.
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

TEST(SocketConnectionConnectTest, FailedConnectsCarryThePathAndErrno)
{
    char pattern[] = "/tmp/vq-refuse-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string folder = pattern;
    // A socket file nobody listens on.
    const std::string deadSocket = folder + "/dead.sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, deadSocket.c_str());
        // Binding creates the socket file and closing leaves it behind, so a connect finds the
        // file but no listener and is refused, unlike the missing file, which gives ENOENT.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    // A loopback port nobody listens on.
    std::uint16_t deadPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), size), 0);
        // Reads back the port the kernel chose. The socket is bound but never listens, and its
        // close frees the port.
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size), 0);
        deadPort = ntohs(address.sin_port);
        ::close(fd);
    }
    // The path with the zero byte starts with the dead socket's path. Cut short at that byte it
    // would reach this file and give ECONNREFUSED, so EINVAL shows that the whole string was
    // examined first.
    const struct {
        HerdrEndpoint endpoint;
        SocketError expected;
    } cases[] = {
        {HerdrEndpoint::unixSocket(folder + "/missing.sock"),
         SocketError::connectFailed(folder + "/missing.sock", ENOENT)},
        {HerdrEndpoint::unixSocket(deadSocket), SocketError::connectFailed(deadSocket, ECONNREFUSED)},
        {HerdrEndpoint::loopbackTCP(deadPort),
         SocketError::connectFailed("127.0.0.1:" + std::to_string(deadPort), ECONNREFUSED)},
        // Neither would name the file meant: the empty path, and a zero byte that cuts the path short.
        {HerdrEndpoint::unixSocket(""), SocketError::connectFailed("", EINVAL)},
        {HerdrEndpoint::unixSocket(deadSocket + std::string("\0x", 2)),
         SocketError::connectFailed(deadSocket + std::string("\0x", 2), EINVAL)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.expected.what());
        const std::size_t before = openDescriptorCount();
        SocketConnection connection(testCase.endpoint);
        try {
            connection.connect();
            ADD_FAILURE() << "connected";
        } catch (const SocketError &error) {
            EXPECT_EQ(error, testCase.expected) << error.what();
        }
        EXPECT_EQ(connection.fd(), -1);
        EXPECT_EQ(openDescriptorCount(), before);
    }
    std::filesystem::remove_all(folder);
}

TEST(HerdrEndpointTest, DescribesAndComparesByKindAndPayload)
{
    EXPECT_EQ(HerdrEndpoint::unixSocket("/run/h.sock").description(), "/run/h.sock");
    EXPECT_EQ(HerdrEndpoint::loopbackTCP(47000).description(), "127.0.0.1:47000");
    EXPECT_EQ(HerdrEndpoint::loopbackTCP(47000), HerdrEndpoint::loopbackTCP(47000));
    EXPECT_NE(HerdrEndpoint::loopbackTCP(47000), HerdrEndpoint::loopbackTCP(47001));
    // Both describe themselves with the same text, so equality has to look at the kind and not
    // just at the description.
    EXPECT_NE(HerdrEndpoint::unixSocket("127.0.0.1:47000"), HerdrEndpoint::loopbackTCP(47000));
    // Four values go in and three remain, because the two equal paths collapse into one. That
    // needs equal endpoints to have equal hashes.
    const std::unordered_set<HerdrEndpoint> set{HerdrEndpoint::unixSocket("/a"), HerdrEndpoint::unixSocket("/a"),
                                                HerdrEndpoint::loopbackTCP(1), HerdrEndpoint::unixSocket("/b")};
    EXPECT_EQ(set.size(), 3u);
}

TEST(SocketErrorTest, EqualsByCaseAndPayload)
{
    // Equality takes in the kind, the path and the error number. Each unequal pair below varies
    // one part, except that pathTooLong against connectFailed keeps the path and changes the kind,
    // with zero as the error number.
    EXPECT_EQ(SocketError::connectFailed("/a", ENOENT), SocketError::connectFailed("/a", ENOENT));
    EXPECT_NE(SocketError::connectFailed("/a", ENOENT), SocketError::connectFailed("/a", ECONNREFUSED));
    EXPECT_NE(SocketError::connectFailed("/a", ENOENT), SocketError::connectFailed("/b", ENOENT));
    EXPECT_NE(SocketError::writeFailed(EPIPE), SocketError::writeFailed(ECONNRESET));
    EXPECT_NE(SocketError::pathTooLong("/a"), SocketError::connectFailed("/a", 0));
    EXPECT_NE(SocketError::timedOut(), SocketError::closed());
    EXPECT_EQ(SocketError::timedOut(), SocketError::timedOut());
    // The debugging rendering names the case and its payload.
    EXPECT_NE(std::string(SocketError::connectFailed("/a/b", ENOENT).what()).find("/a/b"), std::string::npos);
}

} // namespace
} // namespace velquin
