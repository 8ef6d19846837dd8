#include "HerdrClient/Protocol/EventStream.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "ProtocolTestSupport.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::HerdrStandIn;
using test::Transport;

// Records every back-off sleep. The first `allowance` sleeps return at once; later ones block
// until allow() raises the allowance or the stream's stop ends them.
class RecordingSleeper final : public BackoffSleeping {
public:
    // With an allowance of 0 the very first sleep blocks, which parks the stream right after it
    // loses its connection.
    explicit RecordingSleeper(std::size_t allowance) : m_allowance(allowance) {}

    // Returns false once a stop was requested, even when the allowance would have let the sleep
    // finish.
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override
    {
        std::unique_lock lock(m_mutex);
        m_durations.push_back(duration);
        // Fixed before the wait, which releases the mutex, so this sleep is judged by its own
        // position in the sequence.
        const std::size_t number = m_durations.size();
        // Tells waitForSleeps() that a sleep has begun. Sleeper and test share one condition
        // variable, hence notify_all.
        m_changed.notify_all();
        // The overload taking a stop token wakes on a stop request without a separate
        // notification.
        m_changed.wait(lock, stop, [&] { return number <= m_allowance; });
        return !stop.stop_requested();
    }

    // Adds to the allowance instead of replacing it: after a start at 0, allow(6) releases sleeps
    // 1 to 6 and the seventh blocks.
    void allow(std::size_t more)
    {
        const std::lock_guard lock(m_mutex);
        m_allowance += more;
        m_changed.notify_all();
    }

    // Counts sleeps that have begun, including one still blocked, so a true result for the seventh
    // means the stream is held there if the allowance is 6.
    bool waitForSleeps(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_durations.size() >= count; });
    }

    std::vector<double> seconds() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<double> seconds;
        for (const auto duration : m_durations)
            seconds.push_back(std::chrono::duration<double>(duration).count());
        return seconds;
    }

private:
    mutable std::mutex m_mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any m_changed;
    std::vector<std::chrono::nanoseconds> m_durations;
    std::size_t m_allowance;
};

// The real sleeper, reporting when a sleep begins and how it ended.
class ObservedRealSleeper final : public BackoffSleeping {
public:
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override
    {
        {
            // The lock covers only the flag. Holding it through the real sleep would block
            // waitUntilSleeping() for the whole delay.
            const std::lock_guard lock(m_mutex);
            // Set just before the real sleep and never cleared, so a waiter may wake slightly
            // before the thread is asleep. A stop that arrives in that gap still ends the sleep.
            m_sleeping = true;
        }
        m_changed.notify_all();
        const bool completed = m_real.sleepFor(duration, stop);
        const std::lock_guard lock(m_mutex);
        m_results.push_back(completed);
        return completed;
    }

    bool waitUntilSleeping(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_sleeping; });
    }

    std::vector<bool> results() const
    {
        const std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    ThreadBackoffSleeper m_real;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_sleeping = false;
    std::vector<bool> m_results;
};

// The subscriptions function: callable from the stream's thread, changeable by the test.
class SubscriptionList {
public:
    explicit SubscriptionList(std::vector<Subscription> list) : m_list(std::move(list)) {}

    // The function captures this object, not a copy of the list, so later set() calls are seen by
    // a running stream and the object must outlive it.
    SubscriptionsProvider provider()
    {
        return [this] {
            const std::lock_guard lock(m_mutex);
            // Counted so that a test can tell a fresh request for the list from a reused copy.
            ++m_calls;
            return m_list;
        };
    }
    void set(std::vector<Subscription> list)
    {
        const std::lock_guard lock(m_mutex);
        m_list = std::move(list);
    }
    int calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Subscription> m_list;
    int m_calls = 0;
};

class DebugLines {
public:
    // Captures this object, which must therefore outlive the stream.
    EventDebugSink sink()
    {
        return [this](std::string_view line) {
            const std::lock_guard lock(m_mutex);
            // Stores an owned string, since the view need not stay valid after the call.
            m_lines.emplace_back(line);
        };
    }
    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Matches a whole line exactly, not a substring. It searches a copy from lines() and takes no
    // lock itself, because locking the mutex twice on one thread is undefined.
    bool contains(const std::string &line) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// No JSON text starts with "<", so the end marker cannot be mistaken for an element.
std::string elementText(const std::optional<JSONValue> &element) { return element ? element->serialized() : "<end>"; }

// The list and the debug sink are fixture members while streams are locals of the tests, so a
// stream goes first even when an assertion leaves a test early.
class EventStreamTest : public testing::TestWithParam<Transport> {
protected:
    HerdrEndpoint endpoint() const { return test::endpointOf(standIn, GetParam()); }

    std::unique_ptr<EventStream> start(std::shared_ptr<BackoffSleeping> sleeper,
                                       BackoffPolicy backoff = BackoffPolicy::defaultPolicy())
    {
        return std::make_unique<EventStream>(endpoint(), subscriptions.provider(), backoff, std::move(sleeper),
                                             debug.sink());
    }

    static std::string next(EventStream &stream) { return elementText(awaitTask(stream.next(), 10s)); }

    // The loop thread must end promptly: a stop frees it from any read or sleep.
    static void destroy(std::unique_ptr<EventStream> &stream)
    {
        const test::Watchdog watchdog(10s, "destroying an event stream");
        stream.reset();
    }

    HerdrStandIn standIn;
    SubscriptionList subscriptions{{Subscription{"pane.created"}}};
    DebugLines debug;
};

INSTANTIATE_TEST_SUITE_P(Transports, EventStreamTest, testing::Values(Transport::unixSocket, Transport::loopbackTCP),
                         test::transportName);

TEST_P(EventStreamTest, SubscribesWithOneLineOfTheCurrentList)
{
    // The second case shows that an empty list is still sent, as an empty array, and does not
    // suppress the subscription.
    const struct {
        std::vector<Subscription> list;
        std::string line;
    } cases[] = {
        {{Subscription{"pane.created"}, Subscription{"pane.agent_status_changed", "p1"}},
         R"({"id":"sub","method":"events.subscribe","params":{"subscriptions":[{"type":"pane.created"},)"
         R"({"pane_id":"p1","type":"pane.agent_status_changed"}]}})"},
        {{}, R"({"id":"sub","method":"events.subscribe","params":{"subscriptions":[]}})"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.line);
        subscriptions.set(testCase.list);
        auto stream = start(std::make_shared<RecordingSleeper>(0));
        ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
        EXPECT_EQ(standIn.receivedLines().back(), testCase.line);
        // The reply to the subscription is dropped; the first element is the first event.
        standIn.sendRawToSubscribers("{\"event\":\"x\"}\n");
        EXPECT_EQ(next(*stream), R"({"event":"x"})");
        EXPECT_TRUE(debug.contains("[events] subscribed with " + std::to_string(testCase.list.size()) + " subs"));
        destroy(stream);
        // Without this wait the next round's waitForSubscribers(1) could be satisfied by the
        // connection that is just closing.
        ASSERT_TRUE(standIn.waitForNoSubscribers(10s));
    }
}

TEST_P(EventStreamTest, DeliversEveryOtherLineInArrivalOrder)
{
    auto stream = start(std::make_shared<RecordingSleeper>(0));
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    // Of these four lines only the array and the object without an event are delivered. The text
    // that is not JSON and the reply carrying the subscription's own id are dropped.
    standIn.sendRawToSubscribers("not json\n[1,2]\n{\"data\":{}}\n{\"id\":\"sub\",\"result\":{}}\n");
    ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "p1"}})), 1u);
    // Another id is delivered like any element, and a null error does not count as a rejection.
    standIn.sendRawToSubscribers("{\"id\":\"other\",\"error\":null}\n\"text\"\n");
    ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "p2"}})), 1u);
    for (const char *expected :
         {R"([1,2])", R"({"data":{}})", R"({"data":{"pane_id":"p1"},"event":"pane_created"})",
          R"({"error":null,"id":"other"})", R"("text")", R"({"data":{"pane_id":"p2"},"event":"pane_created"})"})
        EXPECT_EQ(next(*stream), expected);
    destroy(stream);
}

TEST_P(EventStreamTest, RejectionIsReportedOnceAndEndsTheStream)
{
    const struct {
        const char *name;
        void (*reject)(HerdrStandIn &);
        std::string element;
        // The text after the colon is the error object's message. An error that is a bare string
        // has none, so that line ends after the colon and space.
        std::string debugLine;
    } cases[] = {
        {"the subscription's reply",
         [](HerdrStandIn &s) {
             s.rejectSubscriptions(JSONValue::object({{"code", "bad_type"}, {"message", "unknown event type"}}));
         },
         R"({"data":{"code":"bad_type","message":"unknown event type"},"event":"__subscribe_error"})",
         "[events] subscribe rejected: unknown event type"},
        {"a later line",
         [](HerdrStandIn &s) {
             // An assertion in here leaves only the lambda; the test itself goes on to the checks
             // below.
             ASSERT_TRUE(s.waitForSubscribers(1, 10s));
             s.sendRawToSubscribers("{\"error\":\"gone\"}\n");
         },
         R"({"data":"gone","event":"__subscribe_error"})", "[events] subscribe rejected: "},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A generous allowance keeps a mistaken retry from blocking, so it would show up in the
        // recorded sleeps and the connection count.
        const auto sleeper = std::make_shared<RecordingSleeper>(100);
        auto stream = start(sleeper);
        testCase.reject(standIn);
        EXPECT_EQ(next(*stream), testCase.element);
        EXPECT_EQ(next(*stream), "<end>");
        EXPECT_TRUE(debug.contains(testCase.debugLine));
        destroy(stream);
        // Ended, not retried.
        EXPECT_EQ(sleeper->seconds(), std::vector<double>{});
        standIn.acceptSubscriptions();
    }
    // One connection for each of the two cases, so neither rejection led to a reconnect.
    EXPECT_EQ(standIn.acceptedConnections(), 2u);
}

TEST_P(EventStreamTest, BacksOffWhileTheServerIsAwayAndResubscribesWithTheFreshList)
{
    const auto sleeper = std::make_shared<RecordingSleeper>(0);
    auto stream = start(sleeper);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "before"}})), 1u);
    EXPECT_EQ(next(*stream), R"({"data":{"pane_id":"before"},"event":"pane_created"})");

    standIn.stop();
    // The loss of the session itself causes the first sleep. It blocks, so no retry happens until
    // the allowance is raised.
    ASSERT_TRUE(sleeper->waitForSleeps(1, 10s));
    sleeper->allow(6);
    // The seventh sleep is the one left blocked. Its delay is already recorded, giving two values
    // at the 5 second cap.
    ASSERT_TRUE(sleeper->waitForSleeps(7, 10s));
    EXPECT_EQ(sleeper->seconds(), (std::vector<double>{0.25, 0.5, 1, 2, 4, 5, 5}));
    EXPECT_EQ(subscriptions.calls(), 1); // failed connects do not ask for the list

    // Changed while the stream is parked in its seventh sleep, so the new list can reach the
    // server only if the stream asks for it again when it reconnects.
    subscriptions.set({Subscription{"pane.closed"}, Subscription{"pane.focused", "p7"}});
    standIn.restart();
    sleeper->allow(1);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    EXPECT_EQ(standIn.receivedLines().back(),
              R"({"id":"sub","method":"events.subscribe","params":{"subscriptions":[{"type":"pane.closed"},)"
              R"({"pane_id":"p7","type":"pane.focused"}]}})");
    EXPECT_EQ(subscriptions.calls(), 2);
    ASSERT_EQ(standIn.pushEvent("pane_closed", JSONValue::object({{"pane_id", "after"}})), 1u);
    EXPECT_EQ(next(*stream), R"({"data":{"pane_id":"after"},"event":"pane_closed"})");

    // A session that ended starts again from the shortest delay.
    standIn.dropAllConnections();
    // The allowance is now 7, so this eighth sleep blocks and its delay can be read without a
    // further retry adding to the list.
    ASSERT_TRUE(sleeper->waitForSleeps(8, 10s));
    EXPECT_EQ(sleeper->seconds().back(), 0.25);
    destroy(stream);
}

TEST_P(EventStreamTest, ServerDownFromTheStartIsRetriedWithGrowingDelays)
{
    // Stopped before the stream exists, so even the first connect fails and the delays grow
    // without any session having started.
    standIn.stop();
    const auto sleeper = std::make_shared<RecordingSleeper>(6);
    auto stream = start(sleeper);
    ASSERT_TRUE(sleeper->waitForSleeps(7, 10s));
    EXPECT_EQ(sleeper->seconds(), (std::vector<double>{0.25, 0.5, 1, 2, 4, 5, 5}));
    // The expected error depends on the transport: a missing socket path gives ENOENT, a closed
    // loopback port gives ECONNREFUSED.
    const std::string refused = SocketError::connectFailed(endpoint().description(),
                                                           GetParam() == Transport::unixSocket ? ENOENT : ECONNREFUSED)
                                    .what();
    EXPECT_TRUE(debug.contains("[events] error: " + refused)) << refused;
    // The stream is blocked in its seventh sleep at this point, and the stop has to release it
    // before the end can be delivered.
    stream->stop();
    EXPECT_EQ(next(*stream), "<end>");
    destroy(stream);
}

TEST_P(EventStreamTest, StoppingWhileTheConsumerWaitsEndsTheReadAtOnce)
{
    for (const bool destroyInstead : {false, true}) {
        SCOPED_TRACE(destroyInstead ? "destroyed" : "stopped");
        const auto sleeper = std::make_shared<RecordingSleeper>(100);
        auto stream = start(sleeper);
        ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
        // Taken before the stop and awaited after it. In the destroyed case the task outlives the
        // stream object and must still finish, with the end marker.
        Task<std::optional<JSONValue>> waiting = stream->next();
        if (destroyInstead)
            destroy(stream);
        else
            stream->stop();
        EXPECT_EQ(elementText(awaitTask(std::move(waiting), 10s)), "<end>");
        // The socket was shut down under the blocked read: herdr sees the subscriber go.
        EXPECT_TRUE(standIn.waitForNoSubscribers(10s));
        // Ends the stream of the stopped case; in the destroyed case the pointer is already empty
        // and nothing happens.
        destroy(stream);
        // A requested stop is not treated as a lost connection, so no back-off begins.
        EXPECT_EQ(sleeper->seconds(), std::vector<double>{});
    }
}

TEST_P(EventStreamTest, LineOverTheLimitDropsTheConnectionNotTheStream)
{
    const auto sleeper = std::make_shared<RecordingSleeper>(0);
    // Built directly because start() has no parameter for the line limit, here 4096 and well below
    // the 10000 asked for next.
    auto stream = std::make_unique<EventStream>(endpoint(), subscriptions.provider(), BackoffPolicy::defaultPolicy(),
                                                sleeper, debug.sink(), 4096);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    standIn.sendOversizeToSubscribers(10000);
    ASSERT_TRUE(sleeper->waitForSleeps(1, 10s));
    EXPECT_EQ(sleeper->seconds(), std::vector<double>{0.25});
    EXPECT_TRUE(debug.contains(std::string("[events] error: ") + SocketError::lineTooLong(4096).what()));
    // The connection was closed before the sleep; once herdr has noticed, let the retry go.
    ASSERT_TRUE(standIn.waitForNoSubscribers(10s));
    sleeper->allow(1);
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "p1"}})), 1u);
    EXPECT_EQ(next(*stream), R"({"data":{"pane_id":"p1"},"event":"pane_created"})");
    // The original connection plus one reconnect: the overlong line cost the connection but not
    // the consumer's stream.
    EXPECT_EQ(standIn.acceptedConnections(), 2u);
    destroy(stream);
}

TEST_P(EventStreamTest, StopWakesARealBackoffSleepAtOnce)
{
    standIn.stop();
    const auto sleeper = std::make_shared<ObservedRealSleeper>();
    // A constant delay of 600 seconds is far beyond the 10 second limit on destruction, so only a
    // stop that interrupts the sleep lets the test pass.
    auto stream = start(sleeper, BackoffPolicy{.base = 600, .max = 600, .multiplier = 1});
    ASSERT_TRUE(sleeper->waitUntilSleeping(10s));
    destroy(stream);
    // A single false means the sleep was cut short and no second one followed. Reading it is
    // reliable only because the stream has already been destroyed.
    EXPECT_EQ(sleeper->results(), std::vector<bool>{false});
}

TEST_P(EventStreamTest, DebugLinesShowAtMostEightyCharactersOfEachLine)
{
    auto stream = start(std::make_shared<RecordingSleeper>(0));
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "e\xCC\x81"; // e + combining acute: one character of three bytes
    const std::string longLine = R"({"data":")" + accents + R"(","event":"x"})";
    // The first two bytes are not valid UTF-8. That line is dropped as an element but still
    // logged, with empty text after the prefix.
    standIn.sendRawToSubscribers("\xff\xfe\n" + longLine + "\n");
    EXPECT_EQ(next(*stream), longLine);
    std::string shown = R"({"data":")";
    // The opening {"data":" takes 9 of the 80 characters, which leaves 71 accented ones. Counting
    // bytes or code points would cut the line much earlier.
    for (int i = 0; i < 71; ++i)
        shown += "e\xCC\x81";
    EXPECT_TRUE(debug.contains("[events] line: " + shown));
    EXPECT_TRUE(debug.contains("[events] line: "));
    EXPECT_TRUE(debug.contains(R"([events] line: {"id":"sub","result":{"subscribed":1}})"));
    destroy(stream);
}

// Captures what this process writes to standard error (descriptor 2) while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_file(::memfd_create("stderr", MFD_CLOEXEC))
    {
        // Pushes out text buffered earlier, so that it goes to the real standard error and not
        // into the capture.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file, STDERR_FILENO);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;
    ~StandardErrorCapture() { restore(); }

    // Restores standard error first, which flushes the last output into the file. The rewind is
    // needed because the duplicated descriptor shares its offset with m_file, leaving it at the
    // end of what was written.
    std::string finish()
    {
        restore();
        std::string text;
        char chunk[4096];
        ssize_t size;
        ::lseek(m_file, 0, SEEK_SET);
        while ((size = ::read(m_file, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<std::size_t>(size));
        return text;
    }

private:
    void restore()
    {
        // Already restored: the destructor runs after finish() and must not close the descriptor
        // again.
        if (m_saved < 0)
            return;
        // Has to come before the switch back, or text still buffered would miss the capture.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_file;
    int m_saved = -1;
};

TEST_P(EventStreamTest, OnlyExactlyOneTurnsDebugLinesOnThroughTheEnvironment)
{
    // A null value stands for the variable being unset, as distinct from set but empty.
    const struct {
        const char *value;
        bool shown;
    } cases[] = {{"1", true}, {"true", false}, {"01", false}, {"", false}, {nullptr, false}};
    // One client serves every case, so the variable has to be read when a stream is made or later,
    // not when the client is constructed.
    HerdrClient client(endpoint());
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.value ? testCase.value : "unset");
        // Declared outside the inner block so that the stream is gone before the capture is read.
        StandardErrorCapture capture;
        {
            const test::EnvironmentScope scope("HERDR_DEBUG_EVENTS", testCase.value);
            auto stream = client.events(subscriptions.provider());
            ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
            ASSERT_EQ(standIn.pushEvent("pane_created", JSONValue::object({{"pane_id", "p1"}})), 1u);
            EXPECT_EQ(next(*stream), R"({"data":{"pane_id":"p1"},"event":"pane_created"})");
            // Ends the stream while the variable is still set and before finish(), so no debug
            // line can arrive late.
            destroy(stream);
            ASSERT_TRUE(standIn.waitForNoSubscribers(10s));
        }
        const std::string written = capture.finish();
        const std::string expected = "[events] subscribed with 1 subs\n"
                                     "[events] line: {\"id\":\"sub\",\"result\":{\"subscribed\":1}}\n"
                                     "[events] line: {\"data\":{\"pane_id\":\"p1\"},\"event\":\"pane_created\"}\n";
        if (testCase.shown) {
            // The three lines must appear together and in order, though other output may surround
            // them. In the silent cases even the prefix must be absent.
            EXPECT_NE(written.find(expected), std::string::npos) << written;
        } else {
            EXPECT_EQ(written.find("[events]"), std::string::npos) << written;
        }
    }
}

} // namespace
} // namespace velquin
