#include "support/HerdrStandIn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace velquin::test {
namespace {

using Transport = HerdrStandIn::Transport;

// Bounds waits that should end far sooner, so the full five seconds pass only when something
// expected does not arrive.
constexpr auto watchdog = 5s;

// A bare client over POSIX sockets, so the stand-in is checked without the project's own client.
class RawClient {
public:
    static RawClient connectTo(const HerdrStandIn &standIn, Transport transport)
    {
        return transport == Transport::unixSocket ? connectUnix(standIn.socketPath()) : connectTCP(standIn.tcpPort());
    }

    static RawClient connectUnix(const std::string &path)
    {
        // The client owns the descriptor from here on, so it is closed on every way out. A failed
        // connect is stored and not reported, since the restart test expects refusals.
        RawClient client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(client.m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            client.m_error = errno;
        return client;
    }

    static RawClient connectTCP(std::uint16_t port)
    {
        RawClient client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Address and port both go into the structure in network byte order.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(client.m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            client.m_error = errno;
        return client;
    }

    // Leaves -1 in the source so that only one of the two objects closes the descriptor. Declaring
    // this constructor also rules out copying and assignment, which is why optional clients are
    // filled with emplace().
    RawClient(RawClient &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_buffer(std::move(other.m_buffer))
    {
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connected() const { return m_error == 0; }
    int error() const { return m_error; }

    void send(const std::string &bytes)
    {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed peer into an EPIPE error; otherwise SIGPIPE would end the whole test
            // process.
            const ssize_t sent = ::send(m_fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            // A fatal assertion returns from send() only. The calling test carries on and usually
            // fails at its next read.
            ASSERT_GT(sent, 0) << std::strerror(errno);
            rest.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // One receive, waiting at most for the watchdog; empty at the end of the stream.
    std::optional<std::string> receiveChunk()
    {
        // The wait starts anew with each call, so the readers that loop over this method allow
        // five seconds per chunk, not in total.
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(watchdog).count())) <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t received = ::recv(m_fd, chunk, sizeof chunk, 0);
        // A receive error, such as a connection reset, is treated like an orderly end of the
        // stream.
        if (received <= 0)
            return std::string();
        return std::string(chunk, static_cast<std::size_t>(received));
    }

    // The next line without its newline; absent at the end of the stream or when the watchdog fires.
    std::optional<std::string> readLine()
    {
        for (;;) {
            // The buffer is searched before the socket is read, because one chunk can hold several
            // lines: after "a\nb\n" arrives, the first call returns "a" and keeps "b\n" for the
            // next.
            if (const auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const std::optional<std::string> chunk = receiveChunk();
            // An unfinished line stays in the buffer, where readToEnd() or readBytes() can still
            // fetch it.
            if (!chunk || chunk->empty())
                return std::nullopt;
            m_buffer += *chunk;
        }
    }

    // Everything until the peer closes; absent when the watchdog fires first.
    std::optional<std::string> readToEnd()
    {
        // Starts with what an earlier readLine() received but did not return, so no bytes are lost
        // when the two are mixed.
        std::string all = std::exchange(m_buffer, {});
        for (;;) {
            const std::optional<std::string> chunk = receiveChunk();
            if (!chunk)
                return std::nullopt;
            if (chunk->empty())
                return all;
            all += *chunk;
        }
    }

    // Reads until `count` bytes have come (or the stream ended or the watchdog fired).
    std::string readBytes(std::size_t count)
    {
        std::string all = std::exchange(m_buffer, {});
        while (all.size() < count) {
            const std::optional<std::string> chunk = receiveChunk();
            if (!chunk || chunk->empty())
                break;
            // Chunks are added whole, so the result can be longer than the count asked for. A test
            // that checks the size therefore also notices surplus bytes that came with the last
            // chunk.
            all += *chunk;
        }
        return all;
    }

    // Closes the sending direction only; the reply can still be read.
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }

    bool nothingPending() const
    {
        pollfd fd{m_fd, POLLIN, 0};
        // A timeout of 0 looks at this instant without waiting. A closed peer makes the socket
        // readable too, so true means that no data has come and that the connection is still open.
        return m_buffer.empty() && ::poll(&fd, 1, 0) == 0;
    }

private:
    explicit RawClient(int fd) : m_fd(fd) {}
    int m_fd = -1;
    int m_error = 0;
    std::string m_buffer;
};

// Both params and id are pasted in as JSON text. The default id carries its own quotes and is the
// string "1", while passing 7 without quotes makes it a number.
std::string request(const std::string &method, const std::string &params, const std::string &id = "\"1\"")
{
    return "{\"id\":" + id + ",\"method\":\"" + method + "\",\"params\":" + params + "}\n";
}

// Sends one request on a fresh connection and returns everything until the stand-in closes.
std::string exchange(const HerdrStandIn &standIn, Transport transport, const std::string &line)
{
    RawClient client = RawClient::connectTo(standIn, transport);
    EXPECT_TRUE(client.connected()) << std::strerror(client.error());
    client.send(line);
    const std::optional<std::string> all = client.readToEnd();
    // Falling back to an empty string after a timeout lets the caller go on, with the failure
    // already recorded.
    EXPECT_TRUE(all.has_value()) << "no end of stream within the watchdog";
    return all.value_or("");
}

RawClient subscribe(HerdrStandIn &standIn, const std::string &subscriptions,
                    Transport transport = Transport::unixSocket)
{
    // Counting from the present number lets a test hold several subscribers at once; none of them
    // may hang up during the call, or the expected total is not reached.
    const std::size_t before = standIn.subscriberCount();
    RawClient client = RawClient::connectTo(standIn, transport);
    client.send(request("events.subscribe", "{\"subscriptions\":" + subscriptions + "}", "\"sub\""));
    EXPECT_TRUE(standIn.waitForSubscribers(before + 1, watchdog));
    return client;
}

const char *paneP1 =
    R"({"agent_status":"blocked","focused":false,"pane_id":"p1","revision":3,"tab_id":"t1","terminal_id":"x1","workspace_id":"w1"})";

class HerdrStandInTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        standIn.setSnapshot(JSONValue::parse(std::string(R"({"focused_pane_id":"p1","panes":[)") + paneP1 +
                                             R"(],"tabs":[],"workspaces":[],"agents":[]})"));
        standIn.setPaneText("p1", "detection", "Allow edit?\n1. Yes\n2. No\n");
        // This source is scripted in the ansi format only, which lets a case ask for text and
        // receive the ansi version.
        standIn.setPaneText("p1", "visible", "\x1b[7m Yes \x1b[0m", "ansi");
        standIn.setPaneText("p1", "recent_unwrapped", "one\ntwo\nthree\n");
        // The snapshot has no pane p9. It is known by its text alone, and that must be enough for
        // pane.read.
        standIn.setPaneText("p9", "recent", "only text");
    }

    HerdrStandIn standIn;
};

// --- methods ---------------------------------------------------------------------------------------

struct MethodCase {
    const char *name;
    std::string line;
    // Holds the reply without its newline. A value ending in "not JSON: " is only the beginning of
    // the expected reply.
    std::string reply;
};

TEST_P(HerdrStandInTest, AnswersEveryMethodWithItsShape)
{
    // These 600 nested arrays are well-formed JSON, so it is the parser's depth limit that has to
    // turn them down.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::vector<MethodCase> cases = {
        {"ping", request("ping", "{}"), R"({"id":"1","result":{"protocol":16,"version":"0.7.4"}})"},
        {"snapshot", request("session.snapshot", "{}"),
         std::string(R"({"id":"1","result":{"snapshot":{"agents":[],"focused_pane_id":"p1","panes":[)") + paneP1 +
             R"(],"tabs":[],"workspaces":[]}}})"},
        {"pane.get", request("pane.get", R"({"pane_id":"p1"})"),
         std::string(R"({"id":"1","result":{"pane":)") + paneP1 + "}}"},
        {"pane.get unknown", request("pane.get", R"({"pane_id":"zz"})"),
         R"({"error":{"code":"pane_not_found","message":"pane not found: zz"},"id":"1"})"},
        {"pane.get without pane_id", request("pane.get", "{}"),
         R"({"error":{"code":"invalid_params","message":"\"pane_id\" must be a string"},"id":"1"})"},
        {"read detection", request("pane.read", R"({"pane_id":"p1","source":"detection"})"),
         R"({"id":"1","result":{"read":{"format":"text","pane_id":"p1","source":"detection","text":"Allow edit?\n1. Yes\n2. No\n"}}})"},
        {"read visible ansi",
         request("pane.read", R"({"format":"ansi","pane_id":"p1","source":"visible","strip_ansi":false})"),
         R"({"id":"1","result":{"read":{"format":"ansi","pane_id":"p1","source":"visible","text":"\u001b[7m Yes \u001b[0m"}}})"},
        {"read falls back to another format",
         request("pane.read", R"({"format":"text","pane_id":"p1","source":"visible"})"),
         R"({"id":"1","result":{"read":{"format":"ansi","pane_id":"p1","source":"visible","text":"\u001b[7m Yes \u001b[0m"}}})"},
        {"read keeps the last lines", request("pane.read", R"({"lines":2,"pane_id":"p1","source":"recent_unwrapped"})"),
         R"({"id":"1","result":{"read":{"format":"text","pane_id":"p1","source":"recent_unwrapped","text":"two\nthree\n"}}})"},
        {"read of an unscripted source", request("pane.read", R"({"pane_id":"p1","source":"recent"})"),
         R"({"id":"1","result":{"read":{"format":"text","pane_id":"p1","source":"recent","text":""}}})"},
        {"read of a pane known by its text", request("pane.read", R"({"pane_id":"p9","source":"recent"})"),
         R"({"id":"1","result":{"read":{"format":"text","pane_id":"p9","source":"recent","text":"only text"}}})"},
        {"read unknown pane", request("pane.read", R"({"pane_id":"zz","source":"visible"})"),
         R"({"error":{"code":"pane_not_found","message":"pane not found: zz"},"id":"1"})"},
        {"send_text", request("pane.send_text", R"({"pane_id":"p1","text":"yes\n"})"),
         R"({"id":"1","result":{"ok":true}})"},
        {"send_keys", request("pane.send_keys", R"({"keys":["down","enter"],"pane_id":"p1"})"),
         R"({"id":"1","result":{"ok":true}})"},
        {"send_keys with a bad key list", request("pane.send_keys", R"({"keys":"enter","pane_id":"p1"})"),
         R"({"error":{"code":"invalid_params","message":"\"pane_id\" must be a string and \"keys\" an array of strings"},"id":"1"})"},
        {"pane.focus", request("pane.focus", R"({"pane_id":"p1"})"), R"({"id":"1","result":{"ok":true}})"},
        {"tab.focus", request("tab.focus", R"({"tab_id":"t1"})"), R"({"id":"1","result":{"ok":true}})"},
        {"workspace.focus", request("workspace.focus", R"({"workspace_id":"w1"})"),
         R"({"id":"1","result":{"ok":true}})"},
        {"tab.close", request("tab.close", R"({"tab_id":"t1"})"), R"({"id":"1","result":{"ok":true}})"},
        {"tab.create", request("tab.create", R"({"focus":false,"label":"velquin-test"})"),
         R"({"id":"1","result":{"root_pane":{"pane_id":"standin-pane-1"},"tab":{"label":"velquin-test","tab_id":"standin-tab-1"}}})"},
        {"unknown method", request("pane.explode", "{}"),
         R"({"error":{"code":"unknown_method","message":"unknown method: pane.explode"},"id":"1"})"},
        {"id echoed as given", request("ping", "{}", "7"), R"({"id":7,"result":{"protocol":16,"version":"0.7.4"}})"},
        {"not JSON", "hello\n", R"({"error":{"code":"invalid_request","message":"not JSON: )"},
        {"not an object", "[1,2]\n",
         R"({"error":{"code":"invalid_request","message":"a request is an object with a string \"method\""},"id":null})"},
        {"nested too deep", deep + "\n", R"({"error":{"code":"invalid_request","message":"not JSON: )"},
    };
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string all = exchange(standIn, GetParam(), c.line);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), '\n');
        const std::string reply = all.substr(0, all.size() - 1);
        if (c.reply.ends_with("not JSON: "))
            EXPECT_TRUE(reply.starts_with(c.reply)) << reply; // the parser words the rest
        else
            EXPECT_EQ(reply, c.reply);
        // The final newline has been cut off, so another one would mean a second line was sent.
        EXPECT_EQ(reply.find('\n'), std::string::npos) << "one reply line only";
    }
    // With one connection per case, the count for this transport and the total over both have to
    // equal the number of cases.
    EXPECT_EQ(standIn.acceptedConnections(GetParam()), cases.size());
    EXPECT_EQ(standIn.acceptedConnections(), cases.size());
}

TEST_P(HerdrStandInTest, RecordsEveryLineAndRequestExactly)
{
    const std::string line = R"({"id":"1","method":"pane.send_text","params":{"pane_id":"p1","text":"h\u00e9 \"q\""}})";
    exchange(standIn, GetParam(), line + "\n");
    // Only the newline ends a line, so the carriage return stays part of what is recorded.
    exchange(standIn, GetParam(), "junk\r\n");

    EXPECT_EQ(standIn.receivedLines(), (std::vector<std::string>{line, "junk\r"}));
    const auto requests = standIn.receivedRequests("pane.send_text");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, JSONValue("1"));
    EXPECT_EQ(requests[0].params, JSONValue::object({{"pane_id", "p1"}, {"text", "h\xc3\xa9 \"q\""}}));
    EXPECT_EQ(requests[0].transport, GetParam());
    EXPECT_EQ(standIn.receivedRequests().size(), 1u) << "a line that is not JSON is no request";
}

TEST_P(HerdrStandInTest, AnswersAnUnterminatedRequestOnceThePeerStopsSending)
{
    RawClient client = RawClient::connectTo(standIn, GetParam());
    client.send(R"({"id":"1","method":"ping","params":{}})");
    client.finishSending();
    EXPECT_EQ(client.readToEnd(), R"({"id":"1","result":{"protocol":16,"version":"0.7.4"}})"
                                  "\n");
}

TEST_P(HerdrStandInTest, PushesOnlyEventsThatMatchASubscription)
{
    // Subscriptions name types with dots, while pushed events use underscores: pane.created
    // matches pane_created. A pane_id in a subscription limits it to that pane; without one,
    // events of that type match for every pane.
    RawClient forP1 = subscribe(
        standIn, R"([{"type":"pane.created"},{"pane_id":"p1","type":"pane.agent_status_changed"}])", GetParam());
    RawClient forAll = subscribe(standIn, R"([{"type":"pane.agent_status_changed"}])", GetParam());
    // The number is that of the entries in the request, here two and then one.
    EXPECT_EQ(forP1.readLine(), R"({"id":"sub","result":{"subscribed":2}})");
    EXPECT_EQ(forAll.readLine(), R"({"id":"sub","result":{"subscribed":1}})");

    struct Push {
        const char *event;
        const char *data;
        // The number of subscribers pushEvent() reports, counted per connection.
        std::size_t reached;
        bool toP1;
        bool toAll;
    };
    const Push pushes[] = {
        {"pane_agent_status_changed", R"({"agent_status":"working","pane_id":"p2"})", 1, false, true},
        {"pane_agent_status_changed", R"({"agent_status":"blocked","pane_id":"p1"})", 2, true, true},
        {"pane_agent_status_changed", R"({"pane":{"pane_id":"p1"}})", 2, true, true}, // id found under "pane"
        {"pane_created", R"({"pane":{"pane_id":"p7"}})", 1, true, false},
        {"pane_exited", R"({"pane_id":"p1"})", 0, false, false},
        {"pane.created", R"({})", 0, false, false}, // event names use underscores, never dots
    };
    // All events are pushed before any is read, so the loop below also checks that they arrive in
    // the order they were pushed.
    for (const Push &push : pushes)
        EXPECT_EQ(standIn.pushEvent(push.event, JSONValue::parse(push.data)), push.reached) << push.event << push.data;

    // Reads only the events each client should have. One delivered by mistake would turn up in
    // place of the next expected line, or be left over for the final check.
    for (const Push &push : pushes) {
        const std::string line =
            JSONValue::object({{"data", JSONValue::parse(push.data)}, {"event", push.event}}).serialized();
        if (push.toP1) {
            EXPECT_EQ(forP1.readLine(), line);
        }
        if (push.toAll) {
            EXPECT_EQ(forAll.readLine(), line);
        }
    }
    EXPECT_TRUE(forP1.nothingPending());
    EXPECT_TRUE(forAll.nothingPending());
}

INSTANTIATE_TEST_SUITE_P(BothTransports, HerdrStandInTest,
                         ::testing::Values(Transport::unixSocket, Transport::loopbackTCP),
                         [](const auto &info) { return info.param == Transport::unixSocket ? "Unix" : "TCP"; });

// --- scripting -----------------------------------------------------------------------------------

TEST(HerdrStandIn, HandlersAndErrorRepliesOverrideTheBuiltInAnswer)
{
    HerdrStandIn standIn;
    auto ping = [&] { return exchange(standIn, Transport::unixSocket, request("ping", R"({"x":1})")); };

    // Filled by the handler while the request is being served, so it is read only after ping() has
    // returned.
    JSONValue seenParams;
    standIn.setHandler("ping", [&](const JSONValue &params) {
        seenParams = params;
        return JSONValue::object({{"custom", true}});
    });
    EXPECT_EQ(ping(), "{\"id\":\"1\",\"result\":{\"custom\":true}}\n");
    EXPECT_EQ(seenParams, JSONValue::object({{"x", 1}}));

    // An error reply wins over a handler for the same method but does not remove it: once the
    // error is cleared, the handler answers again.
    standIn.setErrorReply("ping", "busy", "try later");
    EXPECT_EQ(ping(), "{\"error\":{\"code\":\"busy\",\"message\":\"try later\"},\"id\":\"1\"}\n");
    standIn.clearErrorReply("ping");
    EXPECT_EQ(ping(), "{\"id\":\"1\",\"result\":{\"custom\":true}}\n");
    standIn.clearHandler("ping");
    EXPECT_EQ(ping(), "{\"id\":\"1\",\"result\":{\"protocol\":16,\"version\":\"0.7.4\"}}\n");
}

TEST(HerdrStandIn, HandlerRepliesAreWrittenAsTheirKindSays)
{
    using Reply = HerdrStandIn::Reply;
    struct Case {
        const char *name;
        HerdrStandIn::Handler handler;
        std::string written;
    };
    // A raw result is pasted in without parsing, so it can carry 1e400, a number beyond the range
    // of a double. A line brings its own id and gets a newline, bytes are written as they are, and
    // none closes the connection without a word. An exception from a handler is reported to the
    // client as handler_failed.
    const Case cases[] = {
        {"result", [](const JSONValue &) { return Reply::result(nullptr); }, "{\"id\":\"1\",\"result\":null}\n"},
        {"error object", [](const JSONValue &) { return Reply::error("c", "m"); },
         "{\"error\":{\"code\":\"c\",\"message\":\"m\"},\"id\":\"1\"}\n"},
        {"bare error", [](const JSONValue &) { return Reply::errorValue("nope"); },
         "{\"error\":\"nope\",\"id\":\"1\"}\n"},
        {"raw result", [](const JSONValue &) { return Reply::rawResult("1e400"); },
         "{\"id\":\"1\",\"result\":1e400}\n"},
        {"line", [](const JSONValue &) { return Reply::line("{\"id\":\"other\",\"result\":[1]}"); },
         "{\"id\":\"other\",\"result\":[1]}\n"},
        {"bytes", [](const JSONValue &) { return Reply::bytes("{\"id\""); }, "{\"id\""},
        {"none", [](const JSONValue &) { return Reply::none(); }, ""},
        {"throwing", [](const JSONValue &) -> Reply { throw std::runtime_error("boom"); },
         "{\"error\":{\"code\":\"handler_failed\",\"message\":\"boom\"},\"id\":\"1\"}\n"},
    };
    HerdrStandIn standIn;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setHandler("pane.get", c.handler);
        EXPECT_EQ(exchange(standIn, Transport::unixSocket, request("pane.get", "{}")), c.written);
    }
}

TEST(HerdrStandIn, RejectsSubscriptionsWithTheScriptedErrorAndCloses)
{
    HerdrStandIn standIn;
    standIn.rejectSubscriptions(JSONValue::object({{"code", "bad_subscription"}, {"message", "no such type"}}));
    RawClient rejected = RawClient::connectUnix(standIn.socketPath());
    rejected.send(request("events.subscribe", R"({"subscriptions":[{"type":"pane.created"}]})", "\"sub\""));
    EXPECT_EQ(rejected.readToEnd(),
              "{\"error\":{\"code\":\"bad_subscription\",\"message\":\"no such type\"},\"id\":\"sub\"}\n");
    // A rejected connection never becomes a subscriber, and so the push that follows reaches
    // nobody.
    EXPECT_EQ(standIn.subscriberCount(), 0u);
    EXPECT_EQ(standIn.pushEvent("pane_created", JSONValue::object({})), 0u);

    standIn.acceptSubscriptions();
    // An empty list is a valid subscription: the connection counts as a subscriber although no
    // event type matches it.
    RawClient accepted = subscribe(standIn, "[]");
    EXPECT_EQ(accepted.readLine(), R"({"id":"sub","result":{"subscribed":0}})");

    standIn.setErrorReply("events.subscribe", "down", "later");
    RawClient refused = RawClient::connectUnix(standIn.socketPath());
    refused.send(request("events.subscribe", R"({"subscriptions":[]})", "\"sub\""));
    EXPECT_EQ(refused.readToEnd(), "{\"error\":{\"code\":\"down\",\"message\":\"later\"},\"id\":\"sub\"}\n");
    // The accepted client is still connected and makes up the one; the refused request has added
    // nothing.
    EXPECT_EQ(standIn.subscriberCount(), 1u);
}

TEST(HerdrStandIn, SubscriberThatHangsUpIsNoLongerCounted)
{
    HerdrStandIn standIn;
    {
        // The client closes its socket at the end of this block.
        RawClient client = subscribe(standIn, R"([{"type":"pane.created"}])");
        EXPECT_EQ(standIn.subscriberCount(), 1u);
    }
    EXPECT_TRUE(standIn.waitForNoSubscribers(watchdog));
    EXPECT_EQ(standIn.pushEvent("pane_created", JSONValue::object({})), 0u);
}

// --- faults --------------------------------------------------------------------------------------

TEST(HerdrStandIn, CloseWithoutReplyReadsTheRequestAndWritesNothing)
{
    HerdrStandIn standIn;
    standIn.closeWithoutReply(true);
    EXPECT_EQ(exchange(standIn, Transport::unixSocket, request("ping", "{}")), "");
    // The line is recorded, which tells a request that was read and left unanswered from a
    // connection closed before reading.
    EXPECT_EQ(standIn.receivedLines().size(), 1u);
    standIn.closeWithoutReply(false);
    EXPECT_NE(exchange(standIn, Transport::unixSocket, request("ping", "{}")), "");
}

TEST(HerdrStandIn, NeverReplyHoldsManyParallelConnectionsUntilTheyAreDropped)
{
    HerdrStandIn standIn;
    standIn.neverReply(true);
    constexpr std::size_t count = 24;
    std::vector<RawClient> clients;
    for (std::size_t index = 0; index < count; ++index) {
        // Odd indexes use TCP and even ones the Unix socket, so 24 clients make 12 of each.
        clients.push_back(RawClient::connectTo(standIn, index % 2 ? Transport::loopbackTCP : Transport::unixSocket));
        clients.back().send(request("ping", "{}"));
    }
    // Every request was read while all the others were still held: one thread per connection.
    ASSERT_TRUE(standIn.waitForReceivedLines(count, watchdog));
    // Neither a reply nor a close may have come by now, as both would make the socket readable.
    for (RawClient &client : clients)
        EXPECT_TRUE(client.nothingPending());
    standIn.dropAllConnections();
    for (RawClient &client : clients)
        EXPECT_EQ(client.readToEnd(), "") << "closed without a reply";
    standIn.neverReply(false);
    EXPECT_NE(exchange(standIn, Transport::unixSocket, request("ping", "{}")), "") << "still listening";
}

TEST(HerdrStandIn, ReplyWithoutNewlineEndsTheStreamAfterTheBareReply)
{
    HerdrStandIn standIn;
    standIn.replyWithoutNewline(true);
    // The stream has to end right after the closing brace, since that is all that tells a client
    // the reply is complete.
    EXPECT_EQ(exchange(standIn, Transport::loopbackTCP, request("ping", "{}")),
              "{\"id\":\"1\",\"result\":{\"protocol\":16,\"version\":\"0.7.4\"}}");
}

TEST(HerdrStandIn, SplitRepliesArriveInSeveralPieces)
{
    HerdrStandIn standIn;
    standIn.splitReplies(true);
    for (Transport transport : {Transport::unixSocket, Transport::loopbackTCP}) {
        RawClient client = RawClient::connectTo(standIn, transport);
        client.send(request("ping", "{}"));
        std::vector<std::string> pieces;
        // An empty chunk is the end of the stream and an absent one means the watchdog fired;
        // either ends the loop.
        for (std::optional<std::string> chunk = client.receiveChunk(); chunk && !chunk->empty();
             chunk = client.receiveChunk())
            pieces.push_back(*chunk);
        // A receive need not match a write one to one, so only a lower bound is checked here and
        // the joined text below.
        EXPECT_GE(pieces.size(), 2u);
        std::string joined;
        for (const std::string &piece : pieces)
            joined += piece;
        EXPECT_EQ(joined, "{\"id\":\"1\",\"result\":{\"protocol\":16,\"version\":\"0.7.4\"}}\n");
    }
}

TEST(HerdrStandIn, MergedReplyCarriesTheExtraLineInTheSameWriteOnce)
{
    HerdrStandIn standIn;
    standIn.mergeNextReplyWithExtraLine("{\"event\":\"pane_created\",\"data\":{}}");
    RawClient client = RawClient::connectUnix(standIn.socketPath());
    client.send(request("ping", "{}"));
    // A single receive has to return both lines; with two writes the second could arrive later and
    // be missed.
    EXPECT_EQ(client.receiveChunk(), "{\"id\":\"1\",\"result\":{\"protocol\":16,\"version\":\"0.7.4\"}}\n"
                                     "{\"event\":\"pane_created\",\"data\":{}}\n");
    // The extra line is used up by the first reply, so the next one is plain again.
    EXPECT_EQ(exchange(standIn, Transport::unixSocket, request("ping", "{}")),
              "{\"id\":\"1\",\"result\":{\"protocol\":16,\"version\":\"0.7.4\"}}\n");
}

TEST(HerdrStandIn, ReplyDelayHoldsTheReplyBackAndADropEndsTheWait)
{
    HerdrStandIn standIn;
    standIn.setReplyDelay(150ms);
    // Taken before connecting. The time measured also includes the connection, so only a lower
    // bound can be asserted.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(exchange(standIn, Transport::unixSocket, request("ping", "{}")), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

    // An hour is far beyond the watchdog: readToEnd() can succeed below only if the drop
    // interrupts the wait.
    standIn.setReplyDelay(std::chrono::hours(1));
    RawClient held = RawClient::connectUnix(standIn.socketPath());
    held.send(request("ping", "{}"));
    ASSERT_TRUE(standIn.waitForReceivedLines(2, watchdog));
    standIn.dropAllConnections();
    EXPECT_EQ(held.readToEnd(), "");
}

TEST(HerdrStandIn, RawBytesReachEverySubscriberVerbatim)
{
    HerdrStandIn standIn;
    RawClient first = subscribe(standIn, R"([{"type":"pane.created"}])");
    // This client asked for no event type at all and still has to get the raw bytes, because they
    // bypass the matching of subscriptions.
    RawClient second = subscribe(standIn, "[]", Transport::loopbackTCP);
    standIn.sendRawToSubscribers("not json\n");
    standIn.sendRawToSubscribers("[1,2]\n");
    for (RawClient *client : {&first, &second}) {
        EXPECT_TRUE(client->readLine().has_value()); // the subscribe reply
        EXPECT_EQ(client->readLine(), "not json");
        EXPECT_EQ(client->readLine(), "[1,2]");
    }
}

TEST(HerdrStandIn, OversizeLinesGoToSubscribersAndAsRepliesWithoutNewline)
{
    // Three MiB are 3145728 bytes, at least 48 receives of 65536 bytes each, so reading has to go
    // on across many chunks.
    constexpr std::size_t size = 3 * 1024 * 1024;
    HerdrStandIn standIn;
    RawClient subscriber = subscribe(standIn, "[]");
    // The subscribe reply has to be taken first, or its bytes would count towards the size read
    // below.
    ASSERT_TRUE(subscriber.readLine().has_value());
    standIn.sendOversizeToSubscribers(size);
    // The data holds no newline, so readLine() would wait for one in vain; the byte count decides
    // when to stop.
    const std::string received = subscriber.readBytes(size);
    EXPECT_EQ(received.size(), size);
    EXPECT_EQ(received.find_first_not_of('x'), std::string::npos);

    standIn.setOversizeReply("session.snapshot", size);
    const std::string reply = exchange(standIn, Transport::loopbackTCP, request("session.snapshot", "{}"));
    // An exact match shows that no newline was added after the oversize reply.
    EXPECT_EQ(reply.size(), size);
    EXPECT_EQ(reply.find_first_not_of('x'), std::string::npos);
}

TEST(HerdrStandIn, DeeplyNestedReplyGoesBeyondTheParserDepth)
{
    HerdrStandIn standIn;
    // Ten levels past the limit, before the enclosing reply object adds one more.
    const std::size_t depth = JSONValue::maxDepth + 10;
    standIn.setDeeplyNestedReply("session.snapshot", depth);
    const std::string reply = exchange(standIn, Transport::unixSocket, request("session.snapshot", "{}", "\"9\""));
    EXPECT_EQ(reply, "{\"id\":\"9\",\"result\":" + HerdrStandIn::deeplyNestedJSON(depth) + "}\n");
    EXPECT_THROW(JSONValue::parse(reply), JSONError);
}

TEST(HerdrStandIn, RefusesARequestLineBeyondTheLimit)
{
    HerdrStandIn standIn;
    RawClient client = RawClient::connectUnix(standIn.socketPath());
    // Writing more than the socket can buffer blocks until the other side reads, so it has a
    // thread of its own while this one waits for the reply. The two share the client, but send()
    // does not touch the receive buffer. No newline is sent: the length alone must bring the
    // refusal.
    std::thread writer([&] { client.send(std::string(HerdrStandIn::maxLineLength + 1, 'a')); });
    const std::optional<std::string> reply = client.readLine();
    // Joined before any check, because the thread refers to the local client and destroying a
    // joinable thread ends the process.
    writer.join();
    EXPECT_EQ(reply, "{\"error\":{\"code\":\"line_too_long\",\"message\":\"request line longer than 1048576 bytes\"},"
                     "\"id\":null}");
    // A line that was refused for its length is not recorded.
    EXPECT_TRUE(standIn.receivedLines().empty());
}

// --- connections ---------------------------------------------------------------------------------

TEST(HerdrStandIn, DropWritesQueuedEventsThenClosesEveryConnectionAndKeepsListening)
{
    HerdrStandIn standIn;
    RawClient subscriber = subscribe(standIn, R"([{"type":"pane.created"}])", Transport::loopbackTCP);
    // Switched on only after subscribing, so that the subscription itself is still answered.
    standIn.neverReply(true);
    RawClient waiting = RawClient::connectUnix(standIn.socketPath());
    waiting.send(request("ping", "{}"));
    ASSERT_TRUE(standIn.waitForReceivedLines(2, watchdog));

    ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "p3"}})), 1u);
    standIn.dropAllConnections();
    // Checked without a wait: the subscribers must be gone from the count by the time
    // dropAllConnections() returns.
    EXPECT_EQ(standIn.subscriberCount(), 0u);
    // The event was only queued when the drop came, and it still has to arrive after the subscribe
    // reply and before the end of the stream.
    EXPECT_EQ(subscriber.readToEnd(), "{\"id\":\"sub\",\"result\":{\"subscribed\":1}}\n"
                                      "{\"data\":{\"pane_id\":\"p3\"},\"event\":\"pane_created\"}\n");
    EXPECT_EQ(waiting.readToEnd(), "");

    standIn.neverReply(false);
    RawClient again = subscribe(standIn, R"([{"type":"pane.created"}])");
    EXPECT_EQ(standIn.subscriberCount(), 1u);
}

TEST(HerdrStandIn, RestartListensAgainOnTheSamePathAndPort)
{
    HerdrStandIn standIn;
    const std::string path = standIn.socketPath();
    const std::uint16_t port = standIn.tcpPort();
    // Strictly less, as the terminating NUL needs a place in sun_path too.
    EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    standIn.setHandler("ping", [](const JSONValue &) { return JSONValue("kept"); });
    RawClient subscriber = subscribe(standIn, "[]", Transport::loopbackTCP);
    // A closed TCP connection lingers in TIME_WAIT; the restart must still get the port back.
    EXPECT_NE(exchange(standIn, Transport::loopbackTCP, request("ping", "{}")), "");

    standIn.stop();
    // A stop still delivers the reply that the client has not read yet, then ends the stream.
    EXPECT_EQ(subscriber.readToEnd(), "{\"id\":\"sub\",\"result\":{\"subscribed\":0}}\n");
    struct stat info {};
    EXPECT_NE(::stat(path.c_str(), &info), 0) << "the socket file goes away";
    // With its file gone the Unix connect fails, whatever the error. For TCP the exact error is
    // checked, as it shows that nothing listens on the port any more.
    RawClient refusedUnix = RawClient::connectUnix(path);
    EXPECT_FALSE(refusedUnix.connected());
    RawClient refusedTCP = RawClient::connectTCP(port);
    EXPECT_EQ(refusedTCP.error(), ECONNREFUSED);

    standIn.restart();
    EXPECT_EQ(standIn.socketPath(), path);
    EXPECT_EQ(standIn.tcpPort(), port);
    // The handler set before the stop has to answer here, so a restart keeps the scripting.
    for (Transport transport : {Transport::unixSocket, Transport::loopbackTCP})
        EXPECT_EQ(exchange(standIn, transport, request("ping", "{}")), "{\"id\":\"1\",\"result\":\"kept\"}\n");
    RawClient resubscribed = subscribe(standIn, "[]");
    // Two connections came before the stop, the subscriber and one exchange; two exchanges and a
    // subscriber followed the restart. The refused ones do not count, and the restart does not
    // reset the total.
    EXPECT_EQ(standIn.acceptedConnections(), 5u);
}

TEST(HerdrStandIn, WaitHelpersReportWhetherTheCountWasReached)
{
    HerdrStandIn standIn;
    // Nothing has connected yet, so each of these waits runs out; the timeouts are short to keep
    // the test quick.
    EXPECT_FALSE(standIn.waitForAcceptedConnections(1, 20ms));
    EXPECT_FALSE(standIn.waitForSubscribers(1, 20ms));
    EXPECT_FALSE(standIn.waitForReceivedLines(1, 20ms));
    // The request comes from another thread, so the waits below can begin before there is anything
    // to count.
    std::thread client([&] { exchange(standIn, Transport::loopbackTCP, request("ping", "{}")); });
    EXPECT_TRUE(standIn.waitForAcceptedConnections(1, watchdog));
    EXPECT_TRUE(standIn.waitForReceivedLines(1, watchdog));
    client.join();
    // There has been no subscriber, so the condition already holds and a timeout of 0 is enough.
    EXPECT_TRUE(standIn.waitForNoSubscribers(0ms));
}

// Keeps the calling thread on the CPU for `amount` of its own CPU time.
void spinFor(std::chrono::nanoseconds amount)
{
    // This clock stands still while the thread sleeps or is preempted. The loop may last longer
    // than the amount in real time, but it uses up at least that much CPU time.
    const auto spent = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto until = spent() + amount;
    while (spent() < until) {
    }
}

// Benchmarks subtract the stand-in's own CPU time from the process's: threads still serving count,
// and ended ones keep counting.
TEST(HerdrStandIn, ThreadCPUTimeCountsServingAndEndedThreads)
{
    HerdrStandIn standIn;
    standIn.setHandler("ping", [](const JSONValue &) {
        spinFor(30ms);
        return JSONValue("spun");
    });
    // Replaces the content of the subscribe reply only; the connection still becomes a subscriber,
    // as subscribe() waits for that below.
    standIn.setHandler("events.subscribe", [](const JSONValue &) {
        spinFor(30ms);
        return JSONValue::object({{"subscribed", 0}});
    });
    const auto before = standIn.threadCPUTime();
    EXPECT_EQ(exchange(standIn, Transport::unixSocket, request("ping", "{}")), "{\"id\":\"1\",\"result\":\"spun\"}\n");
    // Waits until no connection is open, so that the next reading covers a thread that has ended.
    ASSERT_TRUE(standIn.waitForOpenConnectionsAtMost(0, watchdog));
    const auto afterEnded = standIn.threadCPUTime();
    EXPECT_GE(afterEnded - before, 30ms);

    {
        RawClient subscriber = subscribe(standIn, "[]");
        // The subscriber is still connected, so this time can come only from a thread that is
        // running.
        EXPECT_GE(standIn.threadCPUTime() - afterEnded, 30ms) << "a live subscriber's thread counts";
    }
    ASSERT_TRUE(standIn.waitForNoSubscribers(watchdog));
    ASSERT_TRUE(standIn.waitForOpenConnectionsAtMost(0, watchdog));
    // Measured from the same starting point as before: the time must not drop out of the sum when
    // the thread ends.
    EXPECT_GE(standIn.threadCPUTime() - afterEnded, 30ms) << "and keeps counting once it ended";
}

TEST(HerdrStandIn, DestructionEndsHeldConnectionsAndRemovesItsFolder)
{
    std::string folder;
    std::optional<RawClient> subscriber;
    std::optional<RawClient> waiting;
    {
        HerdrStandIn standIn;
        // Everything before the last slash: "/tmp/a/b" would give "/tmp/a".
        folder = standIn.socketPath().substr(0, standIn.socketPath().rfind('/'));
        subscriber.emplace(subscribe(standIn, "[]"));
        standIn.neverReply(true);
        waiting.emplace(RawClient::connectUnix(standIn.socketPath()));
        waiting->send(request("ping", "{}"));
        // The two lines are the subscribe request and the ping, so both connections are known to
        // be held when the block ends.
        ASSERT_TRUE(standIn.waitForReceivedLines(2, watchdog));
    }
    struct stat info {};
    EXPECT_NE(::stat(folder.c_str(), &info), 0);
    // The unread subscribe reply may come first; what matters is that the stream ends before the
    // watchdog fires.
    EXPECT_TRUE(subscriber->readToEnd().has_value());
    // The held request gets no late answer, just the end of the stream.
    EXPECT_EQ(waiting->readToEnd(), "");
}

} // namespace
} // namespace velquin::test
