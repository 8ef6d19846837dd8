// The automation channel over a real Unix socket: one command per line, answered once the command
// has run; an over-long line ends its connection.
#include "VelquinApp/Shell/UITestChannel.h"
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "support/TemporaryFolder.h"

#include <QLocalSocket>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin {
namespace {

using Driver = test::UITestChannelDriver;

// Without a newline, because the driver strips it; the bare client below keeps it.
const QByteArray okReply = "{\"ok\":true}";

sockaddr_un addressOf(const std::filesystem::path &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is left out of the copy, so the path stays
    // terminated. A path that does not fit would be cut short, so socket paths here have to stay
    // short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A client on a bare socket, connected before the channel takes it: it waits in the backlog.
class WaitingClient {
public:
    // Connecting to a listening Unix stream socket succeeds as soon as the connection is queued,
    // so this returns before the event loop lets the channel accept. The socket does not block,
    // because a blocking read would stop the thread that the channel itself runs on.
    explicit WaitingClient(const std::filesystem::path &path)
        : m_descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        const sockaddr_un address = addressOf(path);
        EXPECT_EQ(::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }
    ~WaitingClient() { ::close(m_descriptor); }
    // The object owns its descriptor; a copy would close the same number twice.
    WaitingClient(const WaitingClient &) = delete;
    WaitingClient &operator=(const WaitingClient &) = delete;

    // Everything the channel sent until it closed the connection; the event loop runs meanwhile.
    QByteArray everythingUntilClosed()
    {
        QByteArray received;
        bool ended = false;
        (void)QTest::qWaitFor(
            [&] {
                char buffer[256];
                const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, 0);
                if (count > 0)
                    received.append(buffer, count);
                // Zero bytes mean that the channel closed the connection. A negative count with
                // EAGAIN or EWOULDBLOCK means that nothing has arrived yet, so the wait goes on;
                // another error ends it. Each pass reads at most 256 bytes, so a longer answer is
                // gathered over several passes.
                ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                return ended;
            },
            Driver::watchdogMilliseconds);
        // Tells a closed connection from a wait that ran out of time.
        EXPECT_TRUE(ended);
        return received;
    }

private:
    int m_descriptor;
};

// Takes every free descriptor of this process but `leaveFree`, under a lowered limit so that this is
// quick; gives them back, and the limit, when released. The ones left free are the highest, or with
// `freeLowest` the lowest, so that the next descriptor made lies below most of those taken.
class DescriptorExhaustion {
public:
    explicit DescriptorExhaustion(std::size_t leaveFree = 0, bool freeLowest = false)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        rlim_t highest = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
        rlimit lowered = m_saved;
        // Leaves room for a few descriptors above the highest one open: with 20 the highest, the
        // limit becomes 52 and numbers up to 51 can be handed out. The minimum keeps the limit
        // from rising above the saved one. The hard limit is untouched, so the old limit can be
        // put back.
        lowered.rlim_cur = std::min(m_saved.rlim_cur, highest + 32);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Room for every number below the limit is reserved first, so the vector need not grow
        // while descriptors run out.
        m_fillers.reserve(lowered.rlim_cur);
        // Each open gets the lowest free number, so gaps are filled first and the list comes out
        // in ascending order. The choice of lowest or highest below relies on that order.
        for (int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC); descriptor >= 0;
             descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_fillers.push_back(descriptor);
        // The loop must have stopped because the process reached its limit, not for some other
        // reason.
        EXPECT_EQ(errno, EMFILE);
        EXPECT_GT(m_fillers.size(), leaveFree);
        // The expectation above does not stop the constructor, so the count is held to the size of
        // the list to keep the iterators within it.
        const auto count = static_cast<std::ptrdiff_t>(std::min(leaveFree, m_fillers.size()));
        // With 21 to 51 taken and three to leave free, this picks 49, 50 and 51, or with
        // freeLowest 21, 22 and 23.
        const auto first = freeLowest ? m_fillers.begin() : m_fillers.end() - count;
        const auto last = first + count;
        std::for_each(first, last, [](int descriptor) { ::close(descriptor); });
        // Closed numbers must leave the list, or release would close them again after something
        // else had been given the same number.
        m_fillers.erase(first, last);
    }
    ~DescriptorExhaustion() { release(); }
    DescriptorExhaustion(const DescriptorExhaustion &) = delete;
    DescriptorExhaustion &operator=(const DescriptorExhaustion &) = delete;

    // May be called more than once: the list is empty after the first call, and the limit is set
    // to the same saved value.
    void release()
    {
        for (const int descriptor : m_fillers)
            ::close(descriptor);
        m_fillers.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

class UITestChannelTest : public ::testing::Test {
protected:
    UITestChannelTest()
    {
        std::string error;
        // The handler's result decides the reply: no value is answered with ok, a sentence with an
        // error that carries it.
        channel = UITestChannel::listen(
            socketPath(),
            [this](const std::string &action, const std::string &argument) -> std::optional<std::string> {
                // Recorded before the decision, so a refused command is listed too.
                handled.emplace_back(action, argument);
                if (action == "refuse")
                    return "That cannot be done \"now\".";
                return std::nullopt;
            },
            error);
        EXPECT_NE(channel, nullptr) << error;
    }

    std::filesystem::path socketPath() const { return folder.path() / "c.sock"; }

    // Declared before the channel and so destroyed after it: the channel removes its socket file
    // while the folder still exists.
    test::TemporaryFolder folder;
    std::unique_ptr<UITestChannel> channel;
    std::vector<std::pair<std::string, std::string>> handled;
};

TEST_F(UITestChannelTest, EachLineRunsItsCommandThenIsAnsweredOk)
{
    Driver driver(socketPath());
    driver.send("{\"action\":\"choose\",\"argument\":\"0\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    // Two lines in one write run in order, each answered once.
    driver.send("{\"action\":\"select\",\"argument\":\"local:a  p1\"}\n{\"argument\":\"x\",\"action\":\"click\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    // The two spaces inside the argument survive, and the order of the keys in a line makes no
    // difference.
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{
                           {"choose", "0"}, {"select", "local:a  p1"}, {"click", "x"}}));
}

TEST_F(UITestChannelTest, ACommandThatCannotActIsAnsweredWithItsSentence)
{
    Driver driver(socketPath());
    driver.send("{\"action\":\"refuse\",\"argument\":\"\"}\n{\"action\":\"click\"}\n");
    // The quotes in the sentence come back escaped, so the reply stays valid JSON on one line. The
    // next command is still answered, so a refusal does not end the connection.
    EXPECT_EQ(driver.nextReply(), "{\"ok\":false,\"error\":\"That cannot be done \\\"now\\\".\"}");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
}

// One line to send, with the action and argument that the handler should receive; the name becomes
// the end of the test's name.
struct LineCase {
    const char *name;
    QByteArray line;
    std::string action;
    std::string argument;
};

class UITestChannelLineTest : public UITestChannelTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(UITestChannelLineTest, ALineThatIsNoCommandStillRunsAsAnUnknownOne)
{
    Driver driver(socketPath());
    driver.send(GetParam().line + "\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    // A field that is missing or not a string arrives as an empty one, and the other field is
    // kept: a numeric action with the argument "2" gives "" and "2".
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{GetParam().action, GetParam().argument}}));
}

// The Unicode case mixes a JSON escape for U+2713 with the raw UTF-8 bytes of U+21A9; both must
// reach the handler as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Lines, UITestChannelLineTest,
    ::testing::Values(LineCase{"NotJSON", "click", "", ""}, LineCase{"Empty", "", "", ""},
                      LineCase{"Array", "[\"click\"]", "", ""},
                      LineCase{"MissingArgument", "{\"action\":\"click\"}", "click", ""},
                      LineCase{"NumberAction", "{\"action\":7,\"argument\":\"2\"}", "", "2"},
                      LineCase{"NullArgument", "{\"action\":\"choose\",\"argument\":null}", "choose", ""},
                      LineCase{"Unicode", "{\"action\":\"text\",\"argument\":\"ja \\u2713 \xE2\x86\xA9\"}", "text",
                               "ja \u2713 \u21A9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITestChannelTest, ALineOfTheCapRunsAndALongerOneEndsItsConnection)
{
    const QByteArray command = "{\"action\":\"text\",\"argument\":\"a\"}";
    // JSON allows the trailing blanks that bring the line to the cap.
    const QByteArray fits = command + QByteArray(UITestChannel::maxLineLength - command.size(), ' ');

    Driver driver(socketPath());
    driver.send(fits + "\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":true}");
    // One more blank makes the line a single byte too long. The valid command in the same write
    // must be dropped with the connection.
    driver.send(fits + " \n{\"action\":\"click\"}\n");
    EXPECT_EQ(driver.nextReply(), "{\"ok\":false,\"error\":\"line too long\"}");
    EXPECT_TRUE(driver.waitUntilClosed());
    // Nothing after the over-long line ran.
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{"text", "a"}}));

    // Other connections go on.
    Driver next(socketPath());
    next.send("{\"action\":\"click\"}\n");
    EXPECT_EQ(next.nextReply(), "{\"ok\":true}");
}

TEST_F(UITestChannelTest, AnOverLongLineIsRefusedBeforeItsEndArrives)
{
    Driver driver(socketPath());
    // No newline is sent: one byte over the cap already settles the matter, so the channel need
    // not go on collecting a line that may never end.
    driver.send(QByteArray(UITestChannel::maxLineLength + 1, 'x'));
    EXPECT_EQ(driver.nextReply(), "{\"ok\":false,\"error\":\"line too long\"}");
    EXPECT_TRUE(driver.waitUntilClosed());
    EXPECT_TRUE(handled.empty());
}

TEST_F(UITestChannelTest, LinesOfSeveralConnectionsRunOneAtATimeInArrivalOrder)
{
    Driver first(socketPath());
    Driver second(socketPath());
    first.send("{\"action\":\"one\"}\n");
    // Waiting for each reply before the next send fixes the order of arrival across the two
    // connections.
    EXPECT_EQ(first.nextReply(), "{\"ok\":true}");
    second.send("{\"action\":\"two\"}\n");
    EXPECT_EQ(second.nextReply(), "{\"ok\":true}");
    first.send("{\"action\":\"three\"}\n");
    EXPECT_EQ(first.nextReply(), "{\"ok\":true}");
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{"one", ""}, {"two", ""}, {"three", ""}}));
}

TEST_F(UITestChannelTest, ClientsOverTheCapAreTurnedAwayUntilOneLeaves)
{
    std::vector<std::unique_ptr<Driver>> served;
    for (std::size_t index = 0; index < UITestChannel::maxConnections; ++index) {
        served.push_back(std::make_unique<Driver>(socketPath()));
        // The reply proves that the channel has accepted this connection, so the count is exact
        // before the next one is made.
        ASSERT_EQ(served.back()->command("one"), okReply);
    }
    Driver extra(socketPath());
    // The extra client is told why without having sent anything.
    EXPECT_EQ(extra.nextReply(), "{\"ok\":false,\"error\":\"too many connections\"}");
    EXPECT_TRUE(extra.waitUntilClosed());

    served.front().reset();
    // The channel learns that a client has left while the event loop runs, so a new connection
    // made at once could still meet a full count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->connectionCount() < UITestChannel::maxConnections; },
                                Driver::watchdogMilliseconds));
    Driver next(socketPath());
    EXPECT_EQ(next.command("two"), okReply);
    EXPECT_EQ(served.back()->command("three"), okReply);
}

TEST_F(UITestChannelTest, RunningOutOfDescriptorsTurnsClientsAwayAndTheChannelServesAgainOnceSomeAreFree)
{
    std::vector<std::unique_ptr<WaitingClient>> waiting;
    // These all stay in the backlog, since the event loop does not run here, and they open their
    // own descriptors before none are left. Being more than the connection cap, they also show
    // that the shortage is the reason given, not the number of clients.
    for (std::size_t index = 0; index < UITestChannel::maxConnections + 4; ++index)
        waiting.push_back(std::make_unique<WaitingClient>(socketPath()));
    {
        // Lives in a block of its own because the driver made afterwards needs free descriptors
        // too.
        DescriptorExhaustion exhaustion;
        for (const auto &client : waiting)
            EXPECT_EQ(client->everythingUntilClosed(), "{\"ok\":false,\"error\":\"out of file descriptors\"}\n");
        // Running short must not take the listening socket's file away, or later clients could not
        // find the channel.
        EXPECT_TRUE(std::filesystem::is_socket(socketPath()));
    }
    waiting.clear();

    Driver driver(socketPath());
    EXPECT_EQ(driver.command("click"), okReply);
    EXPECT_TRUE(std::filesystem::is_socket(socketPath()));
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, std::string>>{{"click", ""}}));
}

// A crowd of drivers never takes the descriptors the app needs for its own files, sockets and
// threads: a client whose connection would leave fewer than the reserve free is turned away at once.
// The free ones are counted, not guessed from the client's descriptor: one that lands in a gap left
// low by a closed file is no sign of room above it.
TEST_F(UITestChannelTest, AClientThatWouldLeaveTheAppShortOfDescriptorsIsTurnedAway)
{
    const std::size_t reserve = UITestChannel::reservedDescriptors;
    struct Case {
        std::size_t leftFree;
        bool freeLowest;
        bool served;
    };
    // An accepted connection uses up one descriptor. With exactly the reserve free, one too few
    // would remain and the client is refused; with one more, the reserve is still whole and it is
    // served. Both counts are tried with the free numbers at the top and at the bottom, and the
    // answer must not differ.
    for (const Case &scarce : {Case{reserve, false, false}, Case{reserve + 1, false, true}, Case{reserve, true, false},
                               Case{reserve + 1, true, true}}) {
        SCOPED_TRACE(testing::Message() << scarce.leftFree << (scarce.freeLowest ? " lowest" : " highest"));
        // The previous round's client closes at the end of its pass, but the channel notices that
        // only when events run. A connection still held would blur the count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return channel->connectionCount() == 0; }, Driver::watchdogMilliseconds));
        // The client's own end is made before the descriptors are taken, so only the channel's counts.
        WaitingClient client(socketPath());
        // Declared after the client, so at the end of the pass the descriptors and the limit are
        // given back before the client closes.
        DescriptorExhaustion scarcity(scarce.leftFree, scarce.freeLowest);
        if (scarce.served) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return channel->connectionCount() == 1; }, Driver::watchdogMilliseconds));
        } else {
            EXPECT_EQ(client.everythingUntilClosed(), "{\"ok\":false,\"error\":\"out of file descriptors\"}\n");
            EXPECT_EQ(channel->connectionCount(), 0u);
        }
    }
}

TEST_F(UITestChannelTest, ALeftoverSocketIsReplacedAndTheFileGoesWithTheChannel)
{
    channel.reset();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));

    // A socket file left behind by a run that did not end cleanly.
    const int leftover = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    // Binding creates the file, and closing the descriptor does not remove it, which leaves a
    // socket that nobody listens on.
    ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(leftover);
    ASSERT_TRUE(std::filesystem::is_socket(socketPath()));
    std::string error;
    channel = UITestChannel::listen(
        socketPath(), [](const std::string &, const std::string &) { return std::optional<std::string>(); }, error);
    ASSERT_NE(channel, nullptr) << error;
    // Removes the socket file, so that a directory can take the same path.
    channel.reset();

    // A leftover socket may be replaced, but anything else at the path must make listen fail with
    // a null channel and a reason.
    std::filesystem::create_directory(socketPath());
    channel = UITestChannel::listen(
        socketPath(), [](const std::string &, const std::string &) { return std::optional<std::string>(); }, error);
    EXPECT_EQ(channel, nullptr);
    EXPECT_NE(error.find("something other than a socket"), std::string::npos) << error;
}

} // namespace
} // namespace velquin
