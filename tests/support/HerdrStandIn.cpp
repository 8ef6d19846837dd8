/*
 * Runs an in-process server that answers newline-ended JSON requests on a Unix socket and a
 * loopback TCP port, with answers and faults that a test can script. One accept thread gives each
 * connection a serving thread, which reads a request, picks a reply, sends it and then winds the
 * connection down or keeps it as an event stream. Scripted settings, records and the connection
 * list sit behind one mutex, and m_changed wakes threads that wait for a change in them. Pushed
 * events go into a connection's outbox, and its eventfd wakes the serving thread to send them. On
 * shutdown the accept thread ends first, so that no connection can join the list while the others
 * are closed and joined.
 */
#include "support/HerdrStandIn.h"

#include "support/LastLines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velquin::test {

namespace {

// Bounds the wait for unsent events before a shutdown or drop, so a peer that has stopped reading
// cannot hold the test up for good.
constexpr auto queuedEventsLimit = std::chrono::seconds(1);
constexpr auto splitPause = std::chrono::milliseconds(20);
constexpr int splitPieces = 3;

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error("herdr stand-in: " + what + ": " + std::strerror(errno));
}

// Adds one to the eventfd's counter, which makes it readable and ends a poll on it. The count
// stays until it is read, so a signal sent just before the poll starts is not lost.
void signal(int eventFD)
{
    // A connection's wake descriptor is -1 once its thread has finished, and then there is nobody
    // left to wake.
    if (eventFD < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    [[maybe_unused]] const auto written = ::write(eventFD, &one, sizeof one);
}

// A clock that cannot be read counts as zero, so a sum over threads goes on without it.
std::chrono::nanoseconds cpuTimeOf(clockid_t clock)
{
    timespec spent{};
    if (::clock_gettime(clock, &spent) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// Reads another thread's time through that thread's own CPU clock. The handle must belong to a
// thread that has not been joined yet.
std::chrono::nanoseconds cpuTimeOf(pthread_t thread)
{
    clockid_t clock{};
    if (::pthread_getcpuclockid(thread, &clock) != 0)
        return std::chrono::nanoseconds(0);
    return cpuTimeOf(clock);
}

// Null stands both for a missing member and for one that is not a string, so callers need a single
// test.
const std::string *stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member ? member->stringValue() : nullptr;
}

// Looks for "pane_id" at the top of the event data first, then inside its "pane" object:
// {"pane":{"pane_id":"p1"}} yields "p1". An event with neither reaches just the subscriptions that
// name no pane.
std::optional<std::string> eventPaneID(const JSONValue &data)
{
    if (const std::string *id = stringMember(data, "pane_id"))
        return *id;
    if (const JSONValue *pane = data.member("pane"))
        if (const std::string *id = stringMember(*pane, "pane_id"))
            return *id;
    return std::nullopt;
}

HerdrStandIn::Reply invalidParams(std::string message)
{
    return HerdrStandIn::Reply::error("invalid_params", std::move(message));
}

JSONValue ok() { return JSONValue::object({{"ok", true}}); }

} // namespace

struct HerdrStandIn::Connection {
    // The serving thread owns both descriptors and is the only one to close them, under the
    // stand-in's lock; others only shut the socket down or signal the eventfd, under that lock.
    int fd = -1;
    int wake = -1;
    Transport transport = Transport::unixSocket;
    std::thread thread;
    // Set under the lock as the serving thread's last change; from then on a join does not depend
    // on the peer.
    bool finished = false;
    // Set by closeConnections(); it ends pauses, silent holds and the subscriber loop.
    bool dropped = false;
    // Becomes true after the subscribe reply has been sent, so no event can overtake that reply.
    bool subscribed = false;
    std::vector<Subscription> subscriptions;
    std::deque<std::string> outbox;
    // How many items were taken from the outbox for sending and are not done yet. An empty outbox
    // alone does not mean that everything has left.
    std::size_t sending = 0;
};

// --- Reply ------------------------------------------------------------------------------------

HerdrStandIn::Reply HerdrStandIn::Reply::error(std::string code, std::string message)
{
    return errorValue(JSONValue::object({{"code", std::move(code)}, {"message", std::move(message)}}));
}

// The value becomes the reply's "error" member as it is, so a test can also send an error that has
// no code or message.
HerdrStandIn::Reply HerdrStandIn::Reply::errorValue(JSONValue error)
{
    return Reply(Kind::error, std::move(error), {});
}

// The text takes the place of the whole reply line, with no id around it; the newline and the
// split or drip settings still apply.
HerdrStandIn::Reply HerdrStandIn::Reply::line(std::string text) { return Reply(Kind::line, nullptr, std::move(text)); }

// The text is pasted into the reply without being parsed, which allows results that a JSONValue
// could not or should not hold, such as extreme nesting.
HerdrStandIn::Reply HerdrStandIn::Reply::rawResult(std::string jsonText)
{
    return Reply(Kind::rawResult, nullptr, std::move(jsonText));
}

// These bytes go out exactly as given, with no newline added, and the connection then closes. The
// reply delay still applies, but splitting, dripping and the extra line do not.
HerdrStandIn::Reply HerdrStandIn::Reply::bytes(std::string bytes)
{
    return Reply(Kind::bytes, nullptr, std::move(bytes));
}

HerdrStandIn::Reply HerdrStandIn::Reply::none() { return Reply(Kind::none, nullptr, {}); }

// --- life cycle -------------------------------------------------------------------------------

HerdrStandIn::HerdrStandIn()
    : m_snapshot(JSONValue::object({{"agents", JSONValue::Array{}},
                                    {"panes", JSONValue::Array{}},
                                    {"tabs", JSONValue::Array{}},
                                    {"workspaces", JSONValue::Array{}}}))
{
    // Short on purpose: a Unix socket path must fit in sun_path.
    char folder[] = "/tmp/vq-XXXXXX";
    if (!::mkdtemp(folder))
        fail("mkdtemp");
    m_folder = folder;
    m_socketPath = m_folder + "/h.sock";
    // The destructor does not run for an object whose constructor throws, so the folder has to be
    // removed here.
    try {
        startListening();
    } catch (...) {
        ::rmdir(m_folder.c_str());
        throw;
    }
}

// The accept thread must end before the connections are closed: a connection accepted later would
// stay in the list with a thread that nobody joins, and destroying a joinable std::thread
// terminates the process. The socket file goes before the folder because rmdir needs an empty one.
HerdrStandIn::~HerdrStandIn()
{
    if (m_listening)
        stopListening();
    closeConnections();
    ::unlink(m_socketPath.c_str());
    ::rmdir(m_folder.c_str());
}

std::string HerdrStandIn::socketPath() const { return m_socketPath; }

std::uint16_t HerdrStandIn::tcpPort() const { return m_port; }

// Opens both listeners, then starts the accept thread. A failure after the first socket exists
// closes what was opened and sets the descriptors back to -1 before it throws. After a stop it
// takes the same path and port again, so clients can reconnect to the address they know.
void HerdrStandIn::startListening()
{
    auto closeAll = [this] {
        for (int *fd : {&m_unixListener, &m_tcpListener, &m_acceptWake}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    };

    // The listeners are non-blocking because a peer can vanish between poll and accept; a blocking
    // accept would then hang the accept thread and with it stopListening().
    m_unixListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_unixListener < 0)
        fail("unix socket");
    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero.
    std::memcpy(unixAddress.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    ::unlink(m_socketPath.c_str());
    // bind refuses a path that already exists, which is why a leftover socket file is unlinked
    // just before.
    if (::bind(m_unixListener, reinterpret_cast<sockaddr *>(&unixAddress), sizeof unixAddress) != 0 ||
        ::listen(m_unixListener, SOMAXCONN) != 0) {
        closeAll();
        fail("listen on " + m_socketPath);
    }

    m_tcpListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_tcpListener < 0) {
        closeAll();
        fail("tcp socket");
    }
    // Lets a restart bind the same port while closed connections of the previous run are still in
    // TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(m_tcpListener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in tcpAddress{};
    tcpAddress.sin_family = AF_INET;
    tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port. After the first start m_port holds the real number,
    // so a restart asks for that one.
    tcpAddress.sin_port = htons(m_port);
    if (::bind(m_tcpListener, reinterpret_cast<sockaddr *>(&tcpAddress), sizeof tcpAddress) != 0 ||
        ::listen(m_tcpListener, SOMAXCONN) != 0) {
        closeAll();
        fail("listen on 127.0.0.1:" + std::to_string(m_port));
    }
    // Reads the bound address back, since this is how a port picked by the system becomes known.
    socklen_t length = sizeof tcpAddress;
    if (::getsockname(m_tcpListener, reinterpret_cast<sockaddr *>(&tcpAddress), &length) != 0) {
        closeAll();
        fail("getsockname");
    }
    m_port = ntohs(tcpAddress.sin_port);

    m_acceptWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_acceptWake < 0) {
        closeAll();
        fail("eventfd");
    }
    {
        // The lock is held until the handle and m_acceptRunning are set. A thread that ended at
        // once would otherwise clear the flag first, and it would then be set to true for a thread
        // that is gone.
        std::lock_guard lock(m_mutex);
        m_acceptStopping = false;
        m_acceptThread = std::thread([this] {
            acceptLoop();
            // The time is added and the flag cleared under one lock, so threadCPUTime() counts
            // this thread either as running or as ended, not twice.
            std::lock_guard ending(m_mutex);
            m_endedThreadsCPU += cpuTimeOf(CLOCK_THREAD_CPUTIME_ID);
            m_acceptRunning = false;
        });
        m_acceptHandle = m_acceptThread.native_handle();
        m_acceptRunning = true;
    }
    m_listening = true;
}

// Needs a running accept thread, so callers check m_listening first. The flag is set before the
// wake-up so that the woken loop sees it, and the descriptors are closed after the join because
// the loop polls them until then.
void HerdrStandIn::stopListening()
{
    {
        std::lock_guard lock(m_mutex);
        m_acceptStopping = true;
    }
    signal(m_acceptWake);
    m_acceptThread.join();
    for (int *fd : {&m_unixListener, &m_tcpListener, &m_acceptWake}) {
        ::close(*fd);
        *fd = -1;
    }
    ::unlink(m_socketPath.c_str());
    m_listening = false;
}

// New connections are cut off first, queued events then get a limited time to leave, and the
// remaining connections are closed last. Scripted answers and records are kept, and a second call
// finds nothing left to do.
void HerdrStandIn::stop()
{
    if (m_listening)
        stopListening();
    waitForQueuedEvents(queuedEventsLimit);
    closeConnections();
}

void HerdrStandIn::restart()
{
    stop();
    startListening();
}

// The listeners stay open, so a dropped client can connect again at once.
void HerdrStandIn::dropAllConnections()
{
    waitForQueuedEvents(queuedEventsLimit);
    closeConnections();
}

// Takes the whole list under the lock but joins without it: every serving thread needs the lock in
// finish(), so joining while holding it would deadlock. Since reapFinished() also moves entries
// out under the lock, no thread is joined twice.
void HerdrStandIn::closeConnections()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
        for (const auto &connection : connections) {
            // Three kinds of waiting have to end here: the flag with notify_all ends a pause(),
            // the shutdown ends a blocking recv or send, and the eventfd ends a poll.
            connection->dropped = true;
            // A finished connection has -1 here. Its old number may already belong to another
            // descriptor, which must not be shut down.
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
            signal(connection->wake);
        }
        m_changed.notify_all();
    }
    for (const auto &connection : connections)
        connection->thread.join();
}

// Joins the threads of connections that are over. The accept loop calls it after handling a
// wake-up, so a finished entry can stay in the list until the next connection arrives; code that
// counts connections must look at their flags.
void HerdrStandIn::reapFinished()
{
    std::vector<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        // Moves the open connections to the front in their old order; done marks the first
        // finished one. With A finished, B open and C finished, the list becomes B, A, C, and A
        // and C are taken out.
        auto done = std::stable_partition(m_connections.begin(), m_connections.end(),
                                          [](const auto &connection) { return !connection->finished; });
        finished.assign(std::make_move_iterator(done), std::make_move_iterator(m_connections.end()));
        m_connections.erase(done, m_connections.end());
    }
    for (const auto &connection : finished)
        connection->thread.join();
}

// Waits without a timeout on both listeners and the wake eventfd. An interrupted poll is repeated;
// another poll error ends the loop.
void HerdrStandIn::acceptLoop()
{
    pollfd fds[3] = {{m_unixListener, POLLIN, 0}, {m_tcpListener, POLLIN, 0}, {m_acceptWake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            // Checked before accepting, so connections that are pending when the stop arrives are
            // left alone.
            if (m_acceptStopping)
                return;
        }
        for (int index = 0; index < 2; ++index) {
            if (!(fds[index].revents & POLLIN))
                continue;
            // An accepted socket does not inherit the listener's non-blocking mode on Linux. It
            // blocks, which readLine() and sendAll() rely on.
            const int fd = ::accept4(fds[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue; // the peer gave up before we got to it
            const Transport transport = index == 0 ? Transport::unixSocket : Transport::loopbackTCP;
            if (transport == Transport::loopbackTCP) {
                // Pieces of a split reply must leave as separate segments.
                const int noDelay = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            }
            auto connection = std::make_shared<Connection>();
            connection->fd = fd;
            connection->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            connection->transport = transport;
            // The lock covers the count, the thread start and the list entry. The new thread
            // cannot pass its first use of the lock before it is listed, and a waiter sees the
            // count and the entry together.
            std::lock_guard lock(m_mutex);
            ++(transport == Transport::unixSocket ? m_acceptedUnix : m_acceptedTCP);
            connection->thread = std::thread([this, connection] { serve(connection); });
            m_connections.push_back(connection);
            m_changed.notify_all();
        }
        reapFinished();
    }
}

// --- serving one connection ---------------------------------------------------------------------

bool HerdrStandIn::readLine(Connection &connection, std::string &buffer, std::string &line)
{
    // Returns false at the end of the stream; a remainder without newline is handed out first.
    for (;;) {
        // Bytes behind the newline stay in the buffer for the next call: "a\nb" hands out "a" and
        // keeps "b". The buffer must therefore be the same one for the whole connection.
        const auto newline = buffer.find('\n');
        if (newline != std::string::npos) {
            line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return true;
        }
        // Reached when the buffer holds no newline. Handing out the oversize piece keeps a peer
        // that sends no newline from growing the buffer without end; whatever follows it counts as
        // a new line.
        if (buffer.size() > maxLineLength) {
            line = std::move(buffer);
            buffer.clear();
            return true; // the caller sees the size
        }
        char chunk[8192];
        const ssize_t received = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (received > 0) {
            buffer.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        // A receive error is treated like the end of the stream. A remainder goes out now, and the
        // next call finds the buffer empty and returns false.
        if (buffer.empty())
            return false;
        line = std::move(buffer);
        buffer.clear();
        return true;
    }
}

void HerdrStandIn::recordLine(const std::string &line)
{
    std::lock_guard lock(m_mutex);
    m_receivedLines.push_back(line);
    m_changed.notify_all();
}

// Repeats until everything is sent, since send may take only part: if 4 of 10 bytes go out, the
// next round offers the other 6. It can block on a peer that does not read, so it is called
// without the lock; closeConnections() can then end it with a shutdown.
bool HerdrStandIn::sendAll(Connection &connection, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the whole test process.
        const ssize_t sent = ::send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// Waits on m_changed instead of sleeping, so a drop cuts it short. True means the full duration
// passed, false that the connection was dropped; other notifications recheck the flag and the wait
// goes on.
bool HerdrStandIn::pause(Connection &connection, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, duration, [&] { return connection.dropped; });
}

// Last step of a serving thread, run once on each way out of serve(). Closing and setting -1
// happen under one lock, so another thread cannot signal or shut down a number that has been
// reused. Clearing the outbox and the sending count frees waitForQueuedEvents() from a peer that
// is gone.
void HerdrStandIn::finish(Connection &connection)
{
    std::lock_guard lock(m_mutex);
    ::close(connection.fd);
    connection.fd = -1;
    if (connection.wake >= 0)
        ::close(connection.wake);
    connection.wake = -1;
    connection.subscribed = false;
    connection.outbox.clear();
    connection.sending = 0;
    // Always the serving thread itself: its time is final here.
    m_endedThreadsCPU += cpuTimeOf(CLOCK_THREAD_CPUTIME_ID);
    connection.finished = true;
    m_changed.notify_all();
}

// Handles a connection from its first line to its close. A peer that closes without sending
// anything gets no reply and leaves no record beyond the accepted count.
void HerdrStandIn::serve(std::shared_ptr<Connection> connection)
{
    Connection &self = *connection;
    std::string buffer;
    std::string line;
    if (!readLine(self, buffer, line)) {
        finish(self);
        return;
    }

    // The id stays null until a valid request supplies one, so a refusal of broken input carries
    // "id":null.
    ReceivedRequest request{nullptr, {}, nullptr, self.transport};
    std::optional<Reply> refusal;
    // An oversize line is refused without being parsed, and it is not added to the received lines.
    if (line.size() > maxLineLength) {
        refusal = Reply::error("line_too_long", "request line longer than " + std::to_string(maxLineLength) + " bytes");
    } else {
        try {
            JSONValue parsed = JSONValue::parse(line);
            const std::string *method = stringMember(parsed, "method");
            if (!parsed.objectValue() || !method) {
                refusal = Reply::error("invalid_request", "a request is an object with a string \"method\"");
            } else {
                request.method = *method;
                if (const JSONValue *id = parsed.member("id"))
                    request.id = *id;
                if (const JSONValue *params = parsed.member("params"))
                    request.params = *params;
            }
        } catch (const JSONError &error) {
            refusal = Reply::error("invalid_request", std::string("not JSON: ") + error.what());
        }
        // The line and its request become visible together, so a waiter on lines sees both.
        std::lock_guard lock(m_mutex);
        m_receivedLines.push_back(line);
        // A refused line is recorded as a line but not as a request.
        if (!refusal)
            m_receivedRequests.push_back(request);
        m_changed.notify_all();
    }

    bool closeAtOnce = false;
    bool silent = false;
    std::chrono::milliseconds delay{0};
    {
        // The settings are copied once per request, so a change made by the test after this point
        // affects later requests.
        std::lock_guard lock(m_mutex);
        closeAtOnce = m_closeWithoutReply;
        silent = m_neverReply || m_neverReplyMethods.contains(request.method);
        delay = m_replyDelay;
    }
    // Closing wins over silence, and both come before answer(), so no handler runs and no tab
    // number is used up.
    if (closeAtOnce) {
        finish(self);
        return;
    }
    if (silent) {
        holdSilently(self, buffer);
        finish(self);
        return;
    }

    bool subscribes = false;
    std::vector<Subscription> subscriptions;
    // A refusal bypasses answer(), so subscribes stays false and the connection cannot become a
    // subscriber.
    const Reply reply = refusal ? *refusal : answer(request, subscribes, subscriptions);
    // The delay comes after the answer has been built: a handler has already run, and a snapshot
    // reply shows the state from before the delay.
    if (delay.count() > 0 && !pause(self, delay)) {
        finish(self);
        return;
    }

    // Both kinds leave before the extra line is taken below, so it stays in store for a later
    // reply.
    switch (reply.kind()) {
    case Reply::Kind::none: finish(self); return;
    case Reply::Kind::bytes:
        sendAll(self, reply.text());
        finish(self);
        return;
    default: break;
    }

    bool withoutNewline = false;
    bool split = false;
    std::chrono::milliseconds drip{0};
    std::optional<std::string> extraLine;
    {
        std::lock_guard lock(m_mutex);
        withoutNewline = m_replyWithoutNewline;
        split = m_splitReplies;
        drip = m_dripInterval;
        // The swap empties the member, so the extra line is used for one reply.
        extraLine.swap(m_mergeExtraLine);
    }
    std::string bytes = replyLine(request.id, reply);
    // The end of the stream has to mark the end of this reply, so the connection closes at once,
    // even after a subscribe.
    if (withoutNewline) {
        sendAll(self, bytes);
        finish(self);
        return;
    }
    bytes += '\n';
    // Appended to the same bytes so that a single send can carry both lines to the peer.
    if (extraLine)
        bytes += *extraLine + '\n';
    bool sent = true;
    // Dripping takes precedence over splitting. The pause comes before each byte but the first, so
    // 40 bytes at 5 ms take at least 39 × 5 = 195 ms.
    if (drip.count() > 0) {
        for (std::size_t offset = 0; sent && offset < bytes.size(); ++offset) {
            if (offset > 0 && !pause(self, drip))
                sent = false;
            else
                sent = sendAll(self, std::string_view(bytes).substr(offset, 1));
        }
    } else if (split) {
        // The division rounds down, so a short rest can add a piece: 10 bytes give pieces of 3, 3,
        // 3 and 1. The minimum of 1 keeps the loop moving when there are fewer bytes than
        // splitPieces.
        const std::size_t piece = std::max<std::size_t>(1, bytes.size() / splitPieces);
        for (std::size_t offset = 0; sent && offset < bytes.size(); offset += piece) {
            if (offset > 0 && !pause(self, splitPause))
                sent = false;
            else
                sent = sendAll(self, std::string_view(bytes).substr(offset, piece));
        }
    } else {
        sent = sendAll(self, bytes);
    }

    // The connection starts to receive events only after its reply is out in full. An event pushed
    // earlier passes it by, so tests should call waitForSubscribers() before they push.
    if (sent && subscribes && reply.kind() != Reply::Kind::error) {
        {
            std::lock_guard lock(m_mutex);
            // A connection dropped during the send must not show up as a subscriber; the loop
            // below then ends at its first check of the flag.
            if (!self.dropped) {
                self.subscribed = true;
                self.subscriptions = std::move(subscriptions);
            }
            m_changed.notify_all();
        }
        subscriberLoop(self, buffer);
        finish(self);
        return;
    }

    // One reply per connection: stop sending and keep recording until the peer closes.
    ::shutdown(self.fd, SHUT_WR);
    while (readLine(self, buffer, line)) {
        if (line.size() <= maxLineLength)
            recordLine(line);
    }
    finish(self);
}

// Waits until the peer sends or the connection is woken, and records the whole lines it sent.
// False once the peer has closed or the socket failed.
bool HerdrStandIn::recordUntilWoken(Connection &connection, std::string &buffer)
{
    pollfd fds[2] = {{connection.fd, POLLIN, 0}, {connection.wake, POLLIN, 0}};
    // An interrupted poll counts as a connection that is still open, and the caller simply comes
    // back.
    if (::poll(fds, 2, -1) < 0)
        return errno == EINTR;
    // Reading sets the counter back to zero; otherwise the next poll would return at once, again
    // and again. Several signals can merge into one wake-up, which is enough because the
    // subscriber loop takes the whole outbox each time.
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto drained = ::read(connection.wake, &count, sizeof count);
    }
    // Hang-up and error also lead to recv, which reports them as an end or a failure. Ignoring
    // them would make the caller spin.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[8192];
        const ssize_t received = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (received == 0 || (received < 0 && errno != EINTR))
            return false;
        if (received > 0)
            buffer.append(chunk, static_cast<std::size_t>(received));
        // An unfinished line waits in the buffer for more data: "a\nb\nc" records "a" and "b" and
        // keeps "c".
        for (auto newline = buffer.find('\n'); newline != std::string::npos; newline = buffer.find('\n')) {
            recordLine(buffer.substr(0, newline));
            buffer.erase(0, newline + 1);
        }
        // Throws away an oversize piece without a newline, so the buffer stays bounded.
        if (buffer.size() > maxLineLength)
            buffer.clear();
    }
    return true;
}

void HerdrStandIn::holdSilently(Connection &connection, std::string &buffer)
{
    // Lines the peer sends meanwhile are recorded; its close ends the hold, as a drop does.
    std::string line;
    // Testing for a newline first keeps readLine() from blocking in recv, where the wake eventfd
    // could not reach it.
    while (buffer.find('\n') != std::string::npos && readLine(connection, buffer, line))
        recordLine(line);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set before the eventfd is signalled, so a drop is either seen here or
            // makes the next poll return at once.
            if (connection.dropped)
                return;
        }
        if (!recordUntilWoken(connection, buffer))
            return;
    }
}

// Alternates between sending what is queued and waiting for a wake-up or for input from the peer,
// until the peer closes, a send fails or the connection is dropped.
void HerdrStandIn::subscriberLoop(Connection &connection, std::string &buffer)
{
    std::string line;
    // Lines that were already buffered behind the subscribe request.
    while (buffer.find('\n') != std::string::npos && readLine(connection, buffer, line))
        recordLine(line);

    for (;;) {
        std::deque<std::string> batch;
        {
            std::lock_guard lock(m_mutex);
            if (connection.dropped)
                return;
            batch.swap(connection.outbox);
            connection.sending = batch.size();
        }
        bool broken = false;
        for (const std::string &bytes : batch) {
            if (!sendAll(connection, bytes)) {
                broken = true;
                break;
            }
        }
        {
            // Also done after a failed send, where the rest of the batch is lost, because a waiter
            // must not hang on it.
            std::lock_guard lock(m_mutex);
            connection.sending = 0;
            m_changed.notify_all();
        }
        if (broken)
            return;

        // An event queued since the swap has already signalled the eventfd, so this wait ends at
        // once and the next round sends it.
        if (!recordUntilWoken(connection, buffer))
            return;
    }
}

// --- answers ------------------------------------------------------------------------------------

std::string HerdrStandIn::replyLine(const JSONValue &id, const Reply &reply) const
{
    switch (reply.kind()) {
    case Reply::Kind::result: return JSONValue::object({{"id", id}, {"result", reply.value()}}).serialized();
    case Reply::Kind::error: return JSONValue::object({{"error", reply.value()}, {"id", id}}).serialized();
    // Joined by hand because the result text may not be something that can be parsed.
    case Reply::Kind::rawResult: return "{\"id\":" + id.serialized() + ",\"result\":" + reply.text() + "}";
    default: return reply.text();
    }
}

namespace {

// Reads {"subscriptions":[{"type":..,"pane_id":..}, ...]}; false when the shape is wrong.
template <typename Subscription>
bool parseSubscriptions(const JSONValue &params, std::vector<Subscription> &out)
{
    const JSONValue *list = params.member("subscriptions");
    if (!list || !list->arrayValue())
        return false;
    // Entries ahead of a bad one are already in out when this returns false, so the caller has to
    // discard them or refuse the request.
    for (const JSONValue &entry : *list->arrayValue()) {
        const std::string *type = stringMember(entry, "type");
        if (!type)
            return false;
        Subscription subscription{*type, std::nullopt};
        // A missing or null pane_id subscribes to events of any pane; another non-string value
        // makes the list invalid.
        if (const JSONValue *pane = entry.member("pane_id"); pane && !pane->isNull()) {
            if (!pane->stringValue())
                return false;
            subscription.paneID = *pane->stringValue();
        }
        out.push_back(std::move(subscription));
    }
    return true;
}

} // namespace

// Looks in a fixed order: a scripted error for the method, then a subscription rejection, then a
// handler, then the built-in answer. On return, subscribes tells serve() whether the connection
// may become a subscriber.
HerdrStandIn::Reply HerdrStandIn::answer(const ReceivedRequest &request, bool &subscribes,
                                         std::vector<Subscription> &subscriptions)
{
    const bool isSubscribe = request.method == "events.subscribe";
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_errorReplies.find(request.method); found != m_errorReplies.end())
            return Reply::errorValue(found->second);
        if (isSubscribe && m_subscriptionRejection)
            return Reply::errorValue(*m_subscriptionRejection);
        if (auto found = m_handlers.find(request.method); found != m_handlers.end())
            handler = found->second;
    }
    if (handler) {
        if (isSubscribe) {
            subscribes = true;
            // A handler may accept a subscribe request of the wrong shape. With an empty list the
            // connection still gets raw bytes, but pushEvent() does not match it.
            if (!parseSubscriptions(request.params, subscriptions))
                subscriptions.clear();
        }
        // An exception that left the serving thread would terminate the process, so a
        // std::exception becomes an error reply.
        try {
            return handler(request.params);
        } catch (const std::exception &error) {
            return Reply::error("handler_failed", error.what());
        }
    }
    Reply reply = builtInAnswer(request, subscriptions);
    subscribes = isSubscribe && reply.kind() == Reply::Kind::result;
    return reply;
}

// Answers from the snapshot and the pane texts. The one thing a request changes here is the tab
// counter: sending, focusing and closing are merely checked and confirmed, and a test looks them
// up in the received requests.
HerdrStandIn::Reply HerdrStandIn::builtInAnswer(const ReceivedRequest &request,
                                                std::vector<Subscription> &subscriptions)
{
    const std::string &method = request.method;
    const JSONValue &params = request.params;

    if (method == "ping")
        return JSONValue::object({{"protocol", 16}, {"version", "0.7.4"}});

    if (method == "session.snapshot") {
        std::lock_guard lock(m_mutex);
        return JSONValue::object({{"snapshot", m_snapshot}});
    }

    if (method == "events.subscribe") {
        if (!parseSubscriptions(params, subscriptions))
            return invalidParams("\"subscriptions\" must be an array of {\"type\", \"pane_id\"?} objects");
        return JSONValue::object({{"subscribed", subscriptions.size()}});
    }

    if (method == "pane.get") {
        const std::string *paneID = stringMember(params, "pane_id");
        if (!paneID)
            return invalidParams("\"pane_id\" must be a string");
        // The lock is held through the search because panes points into the snapshot, which
        // setSnapshot() may replace; the reply is built before it is released.
        std::lock_guard lock(m_mutex);
        if (const JSONValue *panes = m_snapshot.member("panes"); panes && panes->arrayValue()) {
            for (const JSONValue &pane : *panes->arrayValue()) {
                const std::string *id = stringMember(pane, "pane_id");
                if (id && *id == *paneID)
                    return JSONValue::object({{"pane", pane}});
            }
        }
        return Reply::error("pane_not_found", "pane not found: " + *paneID);
    }

    if (method == "pane.read") {
        const std::string *paneID = stringMember(params, "pane_id");
        const std::string *source = stringMember(params, "source");
        if (!paneID || !source)
            return invalidParams("\"pane_id\" and \"source\" must be strings");
        const std::string *askedFormat = stringMember(params, "format");
        std::string format = askedFormat ? *askedFormat : "text";
        // Stays empty for a missing or null "lines", which means the whole text.
        std::optional<std::int64_t> lines;
        if (const JSONValue *value = params.member("lines"); value && !value->isNull()) {
            lines = value->intValue();
            if (!lines)
                return invalidParams("\"lines\" must be an integer");
        }

        std::string text;
        bool known = false;
        {
            std::lock_guard lock(m_mutex);
            if (const JSONValue *panes = m_snapshot.member("panes"); panes && panes->arrayValue()) {
                for (const JSONValue &pane : *panes->arrayValue()) {
                    const std::string *id = stringMember(pane, "pane_id");
                    // A pane listed in the snapshot is known even without a stored text; reading
                    // it gives an empty text, not an error.
                    known = known || (id && *id == *paneID);
                }
            }
            auto exact = m_paneTexts.find({*paneID, *source, format});
            if (exact != m_paneTexts.end()) {
                text = exact->second;
                known = true;
            } else {
                // Falls back to another format of the same pane and source. Keys sort by pane,
                // source and format, so lower_bound lands on the first one stored. If "text" is
                // asked for and just "ansi" exists, the reply holds that text and names "ansi" as
                // its format.
                auto other = m_paneTexts.lower_bound({*paneID, *source, std::string()});
                if (other != m_paneTexts.end() && std::get<0>(other->first) == *paneID &&
                    std::get<1>(other->first) == *source) {
                    text = other->second;
                    format = std::get<2>(other->first);
                    known = true;
                }
            }
            // A text stored for another source also proves that the pane exists, so the reply is
            // an empty text and not pane_not_found.
            if (!known) {
                auto any = m_paneTexts.lower_bound({*paneID, std::string(), std::string()});
                known = any != m_paneTexts.end() && std::get<0>(any->first) == *paneID;
            }
        }
        if (!known)
            return Reply::error("pane_not_found", "pane not found: " + *paneID);
        if (lines)
            text = test::lastLines(text, *lines);
        return JSONValue::object(
            {{"read",
              JSONValue::object({{"format", format}, {"pane_id", *paneID}, {"source", *source}, {"text", text}})}});
    }

    if (method == "pane.send_text") {
        if (!stringMember(params, "pane_id") || !stringMember(params, "text"))
            return invalidParams("\"pane_id\" and \"text\" must be strings");
        return ok();
    }

    if (method == "pane.send_keys") {
        const JSONValue *keys = params.member("keys");
        // An empty array passes; one entry that is not a string makes the request invalid.
        bool keysValid = keys && keys->arrayValue();
        if (keysValid)
            for (const JSONValue &key : *keys->arrayValue())
                keysValid = keysValid && key.stringValue();
        if (!stringMember(params, "pane_id") || !keysValid)
            return invalidParams("\"pane_id\" must be a string and \"keys\" an array of strings");
        return ok();
    }

    // These methods need a single string id. It is not looked up in the snapshot, so an unknown id
    // is confirmed too.
    for (const auto &[focusMethod, key] :
         {std::pair{"pane.focus", "pane_id"}, std::pair{"tab.focus", "tab_id"},
          std::pair{"workspace.focus", "workspace_id"}, std::pair{"tab.close", "tab_id"}}) {
        if (method != focusMethod)
            continue;
        if (!stringMember(params, key))
            return invalidParams(std::string("\"") + key + "\" must be a string");
        return ok();
    }

    if (method == "tab.create") {
        std::size_t number = 0;
        {
            // Counting under the lock gives parallel requests different numbers. The first call
            // yields "standin-tab-1" with "standin-pane-1". The snapshot does not change, so a
            // test that wants to find the new pane there must add it.
            std::lock_guard lock(m_mutex);
            number = ++m_createdTabs;
        }
        JSONValue::Object tab{{"tab_id", "standin-tab-" + std::to_string(number)}};
        // Members that are missing or not strings are left out of the reply.
        for (const char *key : {"label", "workspace_id"})
            if (const std::string *value = stringMember(params, key))
                tab.emplace(key, *value);
        return JSONValue::object(
            {{"root_pane", JSONValue::object({{"pane_id", "standin-pane-" + std::to_string(number)}})},
             {"tab", JSONValue(std::move(tab))}});
    }

    return Reply::error("unknown_method", "unknown method: " + method);
}

// --- scripting ----------------------------------------------------------------------------------

void HerdrStandIn::setSnapshot(JSONValue snapshot)
{
    // Replaces the whole snapshot for later requests. Subscribers are not told; a test pushes the
    // matching event itself.
    std::lock_guard lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

JSONValue HerdrStandIn::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot;
}

void HerdrStandIn::setPaneText(std::string paneID, std::string source, std::string text, std::string format)
{
    std::lock_guard lock(m_mutex);
    m_paneTexts[{std::move(paneID), std::move(source), std::move(format)}] = std::move(text);
}

void HerdrStandIn::setHandler(std::string method, Handler handler)
{
    // Replaces an earlier handler for the method and takes precedence over the built-in answer
    // until clearHandler().
    std::lock_guard lock(m_mutex);
    m_handlers[std::move(method)] = std::move(handler);
}

void HerdrStandIn::clearHandler(const std::string &method)
{
    std::lock_guard lock(m_mutex);
    m_handlers.erase(method);
}

void HerdrStandIn::setErrorReply(std::string method, std::string code, std::string message)
{
    // Outranks a handler for the same method. The handler stays in place and takes over again
    // after clearErrorReply().
    std::lock_guard lock(m_mutex);
    m_errorReplies[std::move(method)] = JSONValue::object({{"code", std::move(code)}, {"message", std::move(message)}});
}

void HerdrStandIn::clearErrorReply(const std::string &method)
{
    std::lock_guard lock(m_mutex);
    m_errorReplies.erase(method);
}

void HerdrStandIn::rejectSubscriptions(JSONValue error)
{
    // Affects new subscribe requests; connections that are already subscribed keep getting events.
    std::lock_guard lock(m_mutex);
    m_subscriptionRejection = std::move(error);
}

void HerdrStandIn::acceptSubscriptions()
{
    std::lock_guard lock(m_mutex);
    m_subscriptionRejection.reset();
}

// The filter runs with the lock held, so it may read the connection's fields but must not call a
// method that takes the lock. Queuing and signalling under that lock keep the descriptor from
// being closed in between.
void HerdrStandIn::queueForSubscribers(const std::string &bytes, const std::function<bool(const Connection &)> &wanted)
{
    std::lock_guard lock(m_mutex);
    for (const auto &connection : m_connections) {
        if (!connection->subscribed || connection->dropped || !wanted(*connection))
            continue;
        connection->outbox.push_back(bytes);
        signal(connection->wake);
    }
}

// Returns how many connections the event was queued for, which does not say that they have
// received it.
std::size_t HerdrStandIn::pushEvent(std::string event, JSONValue data)
{
    // Has to come first, because the next statement moves data away.
    const std::optional<std::string> paneID = eventPaneID(data);
    const std::string line = JSONValue::object({{"data", std::move(data)}, {"event", event}}).serialized() + '\n';
    std::size_t reached = 0;
    queueForSubscribers(line, [&](const Connection &connection) {
        for (const Subscription &subscription : connection.subscriptions) {
            std::string name = subscription.type;
            // Subscription types are written with dots and event names with underscores, so a type
            // "tab.created" matches the event "tab_created".
            std::replace(name.begin(), name.end(), '.', '_');
            // A subscription that names a pane matches just that pane, and not an event without
            // one. Returning at the first match counts a connection once even if several of its
            // subscriptions fit.
            if (name == event && (!subscription.paneID || subscription.paneID == paneID)) {
                ++reached;
                return true;
            }
        }
        return false;
    });
    return reached;
}

// Ignores what the connections subscribed to and adds no newline, so a caller who wants a whole
// line must include it.
void HerdrStandIn::sendRawToSubscribers(std::string bytes)
{
    queueForSubscribers(bytes, [](const Connection &) { return true; });
}

void HerdrStandIn::sendOversizeToSubscribers(std::size_t count) { sendRawToSubscribers(std::string(count, 'x')); }

void HerdrStandIn::setOversizeReply(std::string method, std::size_t count)
{
    std::string bytes(count, 'x');
    // Installed as the method's handler, so it replaces an earlier one and clearHandler() removes
    // it. The bytes carry no newline, and the connection closes behind them.
    setHandler(std::move(method), [bytes](const JSONValue &) { return Reply::bytes(bytes); });
}

void HerdrStandIn::setDeeplyNestedReply(std::string method, std::size_t depth)
{
    const std::string result = deeplyNestedJSON(depth);
    setHandler(std::move(method), [result](const JSONValue &) { return Reply::rawResult(result); });
}

std::string HerdrStandIn::deeplyNestedJSON(std::size_t depth)
{
    // A depth of 3 gives "[[[]]]".
    return std::string(depth, '[') + std::string(depth, ']');
}

// --- faults -------------------------------------------------------------------------------------

void HerdrStandIn::closeWithoutReply(bool on)
{
    // The request is still read and recorded before the connection closes.
    std::lock_guard lock(m_mutex);
    m_closeWithoutReply = on;
}

void HerdrStandIn::neverReply(bool on)
{
    // Independent of the per-method switch: turning this off leaves the named methods silent.
    // Connections already held stay so until the peer closes or they are dropped.
    std::lock_guard lock(m_mutex);
    m_neverReply = on;
}

void HerdrStandIn::neverReply(std::string method, bool on)
{
    std::lock_guard lock(m_mutex);
    if (on)
        m_neverReplyMethods.insert(std::move(method));
    else
        m_neverReplyMethods.erase(method);
}

void HerdrStandIn::replyWithoutNewline(bool on)
{
    std::lock_guard lock(m_mutex);
    m_replyWithoutNewline = on;
}

void HerdrStandIn::splitReplies(bool on)
{
    std::lock_guard lock(m_mutex);
    m_splitReplies = on;
}

void HerdrStandIn::dripReplies(std::chrono::milliseconds interval)
{
    // An interval of zero turns dripping off, and splitReplies() then counts again.
    std::lock_guard lock(m_mutex);
    m_dripInterval = interval;
}

void HerdrStandIn::mergeNextReplyWithExtraLine(std::string extraLine)
{
    // Holds a single line: a second call before the next reply replaces the first.
    std::lock_guard lock(m_mutex);
    m_mergeExtraLine = std::move(extraLine);
}

void HerdrStandIn::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_replyDelay = delay;
}

// --- records --------------------------------------------------------------------------------------

std::vector<std::string> HerdrStandIn::receivedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_receivedLines;
}

std::vector<HerdrStandIn::ReceivedRequest> HerdrStandIn::receivedRequests() const
{
    // Holds the requests that parsed and had a string method; refused input shows up at most in
    // receivedLines().
    std::lock_guard lock(m_mutex);
    return m_receivedRequests;
}

std::vector<HerdrStandIn::ReceivedRequest> HerdrStandIn::receivedRequests(std::string_view method) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ReceivedRequest> matching;
    for (const ReceivedRequest &request : m_receivedRequests)
        if (request.method == method)
            matching.push_back(request);
    return matching;
}

std::size_t HerdrStandIn::acceptedConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_acceptedUnix + m_acceptedTCP;
}

std::size_t HerdrStandIn::acceptedConnections(Transport transport) const
{
    std::lock_guard lock(m_mutex);
    return transport == Transport::unixSocket ? m_acceptedUnix : m_acceptedTCP;
}

std::size_t HerdrStandIn::subscriberCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                  [](const auto &connection) { return connection->subscribed; }));
}

// Checks the condition under the lock at the start and after each notification, and returns false
// if it still fails at the limit. The condition must read the members directly, since the public
// getters would take the lock again. Code that changes such a member has to notify m_changed, or
// the waiter notices just at the limit.
bool HerdrStandIn::waitUntil(std::chrono::milliseconds limit, const std::function<bool()> &reached)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, reached);
}

bool HerdrStandIn::waitForSubscribers(std::size_t count, std::chrono::milliseconds limit)
{
    return waitUntil(limit, [&] {
        return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                      [](const auto &connection) { return connection->subscribed; })) >=
               count;
    });
}

// Also true when nobody has subscribed yet, so wait for the subscriber first if its leaving is
// what matters.
bool HerdrStandIn::waitForNoSubscribers(std::chrono::milliseconds limit)
{
    return waitUntil(limit, [&] {
        return std::none_of(m_connections.begin(), m_connections.end(),
                            [](const auto &connection) { return connection->subscribed; });
    });
}

bool HerdrStandIn::waitForAcceptedConnections(std::size_t count, std::chrono::milliseconds limit)
{
    // Compares with the total since construction, so after a reconnect the expected count must
    // include the earlier connections.
    return waitUntil(limit, [&] { return m_acceptedUnix + m_acceptedTCP >= count; });
}

bool HerdrStandIn::waitForReceivedLines(std::size_t count, std::chrono::milliseconds limit)
{
    return waitUntil(limit, [&] { return m_receivedLines.size() >= count; });
}

// Takes no lock, so the caller must hold m_mutex. Finished connections that are still waiting to
// be joined are not counted.
std::size_t HerdrStandIn::countOpenConnections() const
{
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                  [](const auto &connection) { return !connection->finished; }));
}

std::size_t HerdrStandIn::openConnections() const
{
    std::lock_guard lock(m_mutex);
    return countOpenConnections();
}

// Adds the stored time of ended threads to the clocks of running ones. A thread stores its time
// and marks its end under this same lock, so it is not counted twice.
std::chrono::nanoseconds HerdrStandIn::threadCPUTime() const
{
    std::lock_guard lock(m_mutex);
    std::chrono::nanoseconds total = m_endedThreadsCPU;
    if (m_acceptRunning)
        total += cpuTimeOf(m_acceptHandle);
    for (const auto &connection : m_connections)
        if (!connection->finished)
            total += cpuTimeOf(connection->thread.native_handle());
    return total;
}

bool HerdrStandIn::waitForOpenConnectionsAtMost(std::size_t count, std::chrono::milliseconds limit)
{
    return waitUntil(limit, [&] { return countOpenConnections() <= count; });
}

// Waits until the subscribers' outboxes are empty and no batch is being sent. The result of the
// wait is dropped on purpose: after the limit the callers go on and close the connections anyway.
// Sent means handed to the socket, not read by the peer.
void HerdrStandIn::waitForQueuedEvents(std::chrono::milliseconds limit)
{
    waitUntil(limit, [&] {
        return std::all_of(m_connections.begin(), m_connections.end(), [](const auto &connection) {
            return !connection->subscribed || (connection->outbox.empty() && connection->sending == 0);
        });
    });
}

} // namespace velquin::test
