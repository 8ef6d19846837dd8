/*
 * Checks that a Unix socket belonging to another user is refused by a client request, a blocking
 * request and the event stream alike. Each way of connecting is reduced to a function from socket
 * path to one line of text, so both tests loop over the same table and compare with the text from
 * refusal(). The first test changes the owner of a socket file whose server runs in this process.
 * The second keeps the file ours but forks a server that drops to another uid, so the peer's
 * credentials have to give it away. Both need root, and the fixture skips them otherwise.
 */
#include "HerdrClient/Protocol/EventStream.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "ProtocolTestSupport.h"
#include "support/AwaitTask.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::HerdrStandIn;

constexpr uid_t otherUser = 65534; // nobody

// A Unix socket served by a child process running as `otherUser`. The socket file is bound before
// the child drops to that user, so the file is ours and only the server's credentials tell. It
// answers every line with a reply of its own, as a look-alike herdr would, and counts the bytes.
class ForeignServer {
public:
    // Binds as the current user, then forks the server. The child writes one byte to the ready
    // pipe after listen() succeeds, and the constructor waits for it, so a client may connect as
    // soon as the object exists.
    explicit ForeignServer(std::string path) : m_path(std::move(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int ready[2];
        int report[2];
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot set up the foreign server");
        // Carries a valid-looking answer for id 1, so a client that did talk to this server would
        // return a result and not the refusal text. It is sent with sizeof reply - 1 to leave out
        // the closing NUL.
        static const char reply[] = "{\"id\":\"1\",\"result\":{\"fake\":\"prompt\"}}\n";
        m_child = ::fork();
        if (m_child == 0) {
            // Only async-signal-safe calls from here: the parent has other threads.
            if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0 || ::listen(listener, 16) != 0)
                ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            // Runs over all connections and is not reset between them, so each report to the
            // parent is a grand total.
            long received = 0;
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0)
                    ::_exit(3);
                char buffer[512];
                ssize_t count = 0;
                // Reads until the client closes its end. The total goes to the parent after each
                // read, whether or not a full line has arrived, so even a partial request is
                // noticed.
                while ((count = ::read(connection, buffer, sizeof buffer)) > 0) {
                    received += count;
                    if (std::memchr(buffer, '\n', static_cast<std::size_t>(count)))
                        (void)!::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
                    (void)!::write(report[1], &received, sizeof received);
                }
                ::close(connection);
            }
        }
        ::close(listener);
        ::close(ready[1]);
        ::close(report[1]);
        m_report = report[0];
        char byte = 0;
        // The parent has already closed its own write end of the ready pipe. If the child exits
        // early, no writer is left and read() returns 0 instead of blocking. A failed fork gives
        // m_child == -1 and skips the read.
        const bool started = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!started)
            throw std::runtime_error("the foreign server did not start");
    }
    ForeignServer(const ForeignServer &) = delete;
    ForeignServer &operator=(const ForeignServer &) = delete;
    // Kills and reaps the child before removing the socket file. The file has to go because bind()
    // fails on an existing path, and the test below starts one server after another at the same
    // path.
    ~ForeignServer()
    {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        ::close(m_report);
        ::unlink(m_path.c_str());
    }

    // Bytes the server has read so far.
    long receivedBytes()
    {
        // A zero timeout drains what is already in the pipe and does not wait for more. With 20
        // and then 45 queued, the loop ends with 45, the latest running total.
        pollfd waiting{m_report, POLLIN, 0};
        while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
            long total = 0;
            if (::read(m_report, &total, sizeof total) != sizeof total)
                break;
            m_received = total;
        }
        return m_received;
    }

private:
    std::string m_path;
    pid_t m_child = -1;
    int m_report = -1;
    // Keeps the last total, so a call that finds the pipe empty repeats the earlier answer.
    long m_received = 0;
};

// The same herdr socket reached through each way the client connects.
struct Connector {
    const char *name;
    // The request's outcome in a line: the result's JSON or the error's what().
    std::function<std::string(const std::string &path)> outcome;
};

// Puts success and failure into one string, so a request that wrongly succeeds shows its JSON in
// the failed comparison.
std::string errorText(const std::function<JSONValue()> &request)
{
    try {
        return request().serialized();
    } catch (const std::exception &error) {
        return error.what();
    }
}

// The first attempt's error, or "subscribed".
std::string firstStreamOutcome(const std::string &path)
{
    struct Lines {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> outcome;
    };
    // Shared with the sink, so the state lives as long as any copy of the sink does. The mutex
    // lets the sink run on a different thread from the waiting one.
    auto lines = std::make_shared<Lines>();
    EventDebugSink debug = [lines](std::string_view line) {
        const std::lock_guard lock(lines->mutex);
        constexpr std::string_view error = "[events] error: ";
        // Keeps the first outcome and ignores those of later retries. Cutting the prefix turns
        // "[events] error: X" into "X", which can be compared directly with refusal().
        if (!lines->outcome && line.starts_with(error))
            lines->outcome = std::string(line.substr(error.size()));
        if (!lines->outcome && line.starts_with("[events] subscribed"))
            lines->outcome = "subscribed";
        lines->changed.notify_all();
    };
    SubscriptionsProvider subscriptions = [] { return std::vector<Subscription>{}; };
    EventStream stream(HerdrEndpoint::unixSocket(path), subscriptions, BackoffPolicy::defaultPolicy(),
                       std::make_shared<ThreadBackoffSleeper>(), debug);
    // Declared after the stream, so it is released before the stream's destructor runs. In the
    // other order, a sink call made while the stream stops would block on the mutex.
    std::unique_lock lock(lines->mutex);
    // The predicate is tested before waiting, so an outcome that arrived before this line is not
    // missed.
    lines->changed.wait_for(lock, 10s, [&] { return lines->outcome.has_value(); });
    return lines->outcome.value_or("nothing within 10 s");
}

const Connector connectors[] = {
    {"request",
     [](const std::string &path) {
         HerdrClient client(HerdrEndpoint::unixSocket(path), 5.0);
         return errorText([&] { return test::awaitTask(client.request("ping", JSONValue::Object{}), 10s); });
     }},
    {"blocking request",
     [](const std::string &path) {
         return errorText(
             [&] { return performRequest(HerdrEndpoint::unixSocket(path), 5.0, "ping", JSONValue::Object{}); });
     }},
    {"event stream", firstStreamOutcome},
};

std::string refusal(const std::string &path) { return SocketError::foreignOwner(path).what(); }

class SocketOwnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both chown() to another user and the child's setuid() need root. Skipping in SetUp keeps
        // the test body from running.
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a socket of another user needs root; this runs as uid " << ::geteuid();
    }
};

// The stand-in runs as us; only the file says otherwise. Nothing may reach it.
TEST_F(SocketOwnerTest, SocketFileOfAnotherUserIsRefusedBeforeConnecting)
{
    HerdrStandIn standIn;
    const std::string path = standIn.socketPath();
    for (const Connector &connector : connectors) {
        SCOPED_TRACE(connector.name);
        // One HerdrStandIn serves all connectors, so its count grows from round to round and the
        // baseline is taken afresh each time.
        const std::size_t accepted = standIn.acceptedConnections();
        ASSERT_EQ(::chown(path.c_str(), otherUser, otherUser), 0);
        EXPECT_EQ(connector.outcome(path), refusal(path));
        // An unchanged count shows that the refusal came from looking at the file, before any
        // connection was made.
        EXPECT_EQ(standIn.acceptedConnections(), accepted);

        // Our own socket keeps working.
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
        const std::string outcome = connector.outcome(path);
        // The two request connectors return the ping result as JSON, while the event stream
        // reports "subscribed".
        EXPECT_TRUE(outcome == R"({"protocol":16,"version":"0.7.4"})" || outcome == "subscribed") << outcome;
    }
}

TEST_F(SocketOwnerTest, ServerRunningAsAnotherUserIsRefusedBeforeAByteIsSent)
{
    const test::TemporaryFolder folder("vq-owner");
    const std::string path = folder.file("h.sock");
    for (const Connector &connector : connectors) {
        SCOPED_TRACE(connector.name);
        // A new server per connector starts its byte count at zero, so bytes from one round cannot
        // blur the next.
        ForeignServer server(path);
        // The file is owned by us here, so a check of the file alone would let this connection
        // through.
        EXPECT_EQ(connector.outcome(path), refusal(path));
        EXPECT_EQ(server.receivedBytes(), 0);
    }
}

} // namespace
} // namespace velquin
