#include "HerdrClient/Protocol/HerdrClient.h"

#include "HerdrClient/Protocol/NonBlockingRequest.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Memory/FreedMemory.h"
#include "ProtocolTestSupport.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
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
using Reply = HerdrStandIn::Reply;

// One line per outcome, so tables compare and print whole outcomes: the result's JSON, or the
// error's case and payload.
std::string describe(const RequestOutcome &outcome)
{
    // The alternatives are tried one by one, so what is left at the end can only be a JSONError.
    // That one is reduced to its kind, which keeps the tables free of the parser's wording and
    // byte positions.
    if (const JSONValue *result = std::get_if<JSONValue>(&outcome))
        return "result " + result->serialized();
    if (const SocketError *error = std::get_if<SocketError>(&outcome))
        return error->what();
    if (const HerdrError *error = std::get_if<HerdrError>(&outcome))
        return error->what();
    return "JSONError kind " + std::to_string(static_cast<int>(std::get<JSONError>(outcome).kind));
}

// Awaits the task and turns the three expected exception types back into values, so a failed
// request can be compared like a successful one. An exception of another type passes through and
// fails the test. `hangLimit` guards against a request that never ends; it is not the request
// timeout under test.
RequestOutcome outcomeOf(Task<JSONValue> task, std::chrono::milliseconds hangLimit = 20s)
{
    try {
        return awaitTask(std::move(task), hangLimit);
    } catch (const SocketError &error) {
        return error;
    } catch (const HerdrError &error) {
        return error;
    } catch (const JSONError &error) {
        return error;
    }
}

// Runs the event loop until `reached` holds; false when `limit` passes first.
bool runEventsUntil(const std::function<bool()> &reached, std::chrono::milliseconds limit)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running any events, and one that comes true in the last slice still counts.
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Returns when nothing is pending or after about 5 ms, so a steady flow of events cannot
        // keep the condition and the deadline from being looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Must build the same text as the last branch of describe(), because tables compare the two as
// strings.
std::string jsonErrorOf(JSONError::Kind kind) { return "JSONError kind " + std::to_string(static_cast<int>(kind)); }

// Parameterised by transport: each TEST_P below runs once over the Unix socket and once over
// loopback TCP, so an expectation has to hold for both or branch on GetParam().
class HerdrClientTest : public testing::TestWithParam<Transport> {
protected:
    HerdrEndpoint endpoint() const { return test::endpointOf(standIn, GetParam()); }

    RequestOutcome send(HerdrClient &client, std::string method, JSONValue params = JSONValue::Object{})
    {
        return outcomeOf(client.request(std::move(method), std::move(params)));
    }

    // googletest builds a new fixture for each test, so the counts of connections and lines start
    // at zero and no handler is left over from another test.
    HerdrStandIn standIn;
};

INSTANTIATE_TEST_SUITE_P(Transports, HerdrClientTest, testing::Values(Transport::unixSocket, Transport::loopbackTCP),
                         test::transportName);

TEST_P(HerdrClientTest, WritesOneCompactLineThatBeginsWithTheId)
{
    standIn.setHandler("pane.read", [](const JSONValue &) { return Reply(JSONValue::object({{"ok", true}})); });
    HerdrClient client(endpoint());
    // No id is passed here, and the line expected below carries "1".
    EXPECT_EQ(describe(send(client, "session.snapshot")),
              describe(JSONValue::object({{"snapshot", standIn.snapshot()}})));
    // The keys are given as source, pane_id, lines but expected on the wire as lines, pane_id,
    // source: the output order is sorted and does not depend on how the caller built the object.
    const JSONValue params = JSONValue::object({{"source", "visible"}, {"pane_id", "p1"}, {"lines", 5}});
    EXPECT_EQ(describe(outcomeOf(client.request("pane.read", params, "7"))), R"(result {"ok":true})");
    EXPECT_EQ(standIn.receivedLines(),
              (std::vector<std::string>{
                  R"({"id":"1","method":"session.snapshot","params":{}})",
                  R"({"id":"7","method":"pane.read","params":{"lines":5,"pane_id":"p1","source":"visible"}})"}));
    // Two requests, two connections: one is not reused for the next request.
    EXPECT_EQ(standIn.acceptedConnections(), 2u);
}

TEST_P(HerdrClientTest, ReadsTheReplyLine)
{
    // The rules behind the table: the reply's id is not matched against the request's; an `error`
    // of null counts as absent, while false, 0 and an empty string count as errors; only a
    // top-level object can carry an error, so an array holding one gives a null result; a missing
    // result is null. An error without a usable code becomes "unknown", and without a text message
    // its own JSON serves as the message.
    const struct {
        const char *reply;
        std::string expected;
    } cases[] = {
        {R"({"id":"1","result":{"x":[1,2]}})", R"(result {"x":[1,2]})"},
        {R"({"id":"99","result":"other id"})", R"(result "other id")"},
        {R"({"id":"1","error":null,"result":5})", "result 5"},
        {R"({"id":"1","error":null})", "result null"},
        {R"({"id":"1","result":null})", "result null"},
        {R"({"id":"1"})", "result null"},
        {R"({})", "result null"},
        {R"([{"error":{"code":"c","message":"m"}}])", "result null"},
        {R"(42)", "result null"},
        {R"({"id":"1","error":{"code":"pane_not_found","message":"no pane p9"}})",
         HerdrError::api("pane_not_found", "no pane p9").what()},
        {R"({"error":{"message":"m"},"result":1})", HerdrError::api("unknown", "m").what()},
        {R"({"error":{"code":7,"message":false}})", HerdrError::api("unknown", R"({"code":7,"message":false})").what()},
        {R"({"error":"boom"})", HerdrError::api("unknown", R"("boom")").what()},
        {R"({"error":false})", HerdrError::api("unknown", "false").what()},
        {R"({"error":0})", HerdrError::api("unknown", "0").what()},
        {R"({"error":""})", HerdrError::api("unknown", R"("")").what()},
        {R"(not json)", jsonErrorOf(JSONError::Kind::invalidJSON)},
        {R"()", jsonErrorOf(JSONError::Kind::invalidJSON)},
        // Bytes that are not UTF-8, inside a string and outside any JSON.
        {"{\"id\":\"1\",\"result\":\"\xff\"}", HerdrError::malformedResponse("session.snapshot").what()},
        {"\xc3(", HerdrError::malformedResponse("session.snapshot").what()},
    };
    HerdrClient client(endpoint());
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.reply);
        const std::string reply = testCase.reply;
        // The handler owns a copy of the reply and replaces the one from the previous round, so
        // the same client meets a new reply each time.
        standIn.setHandler("session.snapshot", [reply](const JSONValue &) { return Reply::line(reply); });
        EXPECT_EQ(describe(send(client, "session.snapshot")), testCase.expected);
    }
}

TEST_P(HerdrClientTest, ReplyFaultsEndAsTheServerLeftThem)
{
    const JSONValue snapshot = JSONValue::object({{"snapshot", standIn.snapshot()}});
    // The faults are lambdas without captures, which convert to plain function pointers. The
    // oversize case is one past the limit, and its error names the limit rather than the length
    // received.
    const struct {
        const char *name;
        void (*fault)(HerdrStandIn &);
        std::string expected;
    } cases[] = {
        {"closed without a reply", [](HerdrStandIn &s) { s.closeWithoutReply(true); },
         HerdrError::noResponse("session.snapshot").what()},
        {"reply cut off by the close", [](HerdrStandIn &s) { s.replyWithoutNewline(true); }, describe(snapshot)},
        {"reply in pieces", [](HerdrStandIn &s) { s.splitReplies(true); }, describe(snapshot)},
        {"a second line after the reply",
         [](HerdrStandIn &s) { s.mergeNextReplyWithExtraLine(R"({"id":"1","error":{"code":"x","message":"y"}})"); },
         describe(snapshot)},
        {"a line over the limit",
         [](HerdrStandIn &s) { s.setOversizeReply("session.snapshot", SocketConnection::defaultMaxLineLength + 1); },
         SocketError::lineTooLong(SocketConnection::defaultMaxLineLength).what()},
    };
    HerdrClient client(endpoint());
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.fault(standIn);
        EXPECT_EQ(describe(send(client, "session.snapshot")), testCase.expected);
        // Every switch is turned back whichever case ran, so a fault cannot reach the next case.
        standIn.closeWithoutReply(false);
        standIn.replyWithoutNewline(false);
        standIn.splitReplies(false);
        standIn.clearHandler("session.snapshot");
    }
}

// What a person reads when a request fails: a sentence, never the error's case name; for typed keys
// or text without an answer it says they may have arrived anyway.
TEST_P(HerdrClientTest, FailuresReadAsSentences)
{
    // Well-formed, but more values than any snapshot holds.
    std::string manyZeros = R"({"id":"1","result":[0)";
    // The array already holds one 0 and the loop appends maxReplyValues more, so it ends with
    // maxReplyValues + 1 elements, just over what is accepted, though the JSON itself is valid.
    for (std::size_t index = 0; index < maxReplyValues; ++index)
        manyZeros += ",0";
    manyZeros += "]}";
    // The advice to check the pane depends on the method: it appears for pane.send_keys and
    // pane.send_text, not for pane.read or session.snapshot, whose failures leave nothing in
    // doubt. A server message that already ends in a full stop, such as "try later.", does not get
    // a second one.
    const struct {
        const char *method;
        Reply reply;
        std::string expected;
    } cases[] = {
        {"pane.send_keys", Reply::none(),
         "herdr closed the connection without answering, so the keys may or may not have arrived. Check the pane "
         "before sending them again."},
        {"pane.send_text", Reply::none(),
         "herdr closed the connection without answering, so the text may or may not have arrived. Check the pane "
         "before sending it again."},
        {"session.snapshot", Reply::none(), "herdr closed the connection without answering."},
        {"pane.send_keys", Reply::line("{\"result\":\"\xfe\"}"),
         "herdr answered with text that is not valid UTF-8, so the keys may or may not have arrived. Check the "
         "pane before sending them again."},
        {"session.snapshot", Reply::line("\xfe"), "herdr answered with text that is not valid UTF-8."},
        {"pane.read", Reply::error("pane_not_found", "no pane p9"),
         "herdr answered with an error (pane_not_found): no pane p9."},
        {"pane.read", Reply::error("busy", "try later."), "herdr answered with an error (busy): try later."},
        // The parser's detail ("Invalid JSON at byte ...") is for the log, never for the person.
        {"session.snapshot", Reply::line(R"({"id":"1","result":{"panes":[{"pane_id":"p1","title":"cut)"),
         "herdr sent an incomplete reply."},
        {"pane.send_keys", Reply::line(R"({"id":"1","result":{"ok":"sen)"),
         "herdr sent an incomplete reply, so the keys may or may not have arrived. Check the pane before sending "
         "them again."},
        // Cut inside a character: the bytes there are well-formed as far as they go.
        {"pane.read", Reply::line("{\"id\":\"1\",\"result\":{\"read\":{\"text\":\"caf\xC3"),
         "herdr sent an incomplete reply."},
        {"pane.send_text", Reply::line("{\"id\":\"1\",\"result\":{\"ok\":\"\xE2\x9D"),
         "herdr sent an incomplete reply, so the text may or may not have arrived. Check the pane before sending "
         "it again."},
        {"session.snapshot", Reply::line(R"({"id":"1","result":nope})"), "herdr sent a reply Velquin could not read."},
        {"session.snapshot", Reply::line(manyZeros), "herdr sent a reply that is not what Velquin expects."},
        {"session.snapshot",
         Reply::line("{\"result\":\"" + std::string(SocketConnection::defaultMaxLineLength, 'x') + "\"}"),
         "herdr sent a reply larger than 8 MB, so Velquin did not read it."},
    };
    HerdrClient client(endpoint());
    for (const auto &testCase : cases) {
        // The parentheses make the right side a std::string first; without them this would add two
        // char pointers, which does not compile.
        SCOPED_TRACE(testCase.method + (" " + testCase.expected));
        const Reply reply = testCase.reply;
        standIn.setHandler(testCase.method, [reply](const JSONValue &) { return reply; });
        Task<JSONValue> task = client.request(testCase.method, JSONValue::Object{});
        // outcomeOf() is not used here because userMessage() needs the exception itself, not the
        // text of what() that describe() compares.
        try {
            (void)awaitTask(std::move(task), 20s);
            ADD_FAILURE() << "the request succeeded";
        } catch (const std::exception &error) {
            EXPECT_EQ(userMessage(error), testCase.expected);
        }
        standIn.clearHandler(testCase.method);
    }
}

TEST_P(HerdrClientTest, SilentServerTimesOutWithARequestTimeout)
{
    // The server takes the request and stays silent, so nothing but the client's own timeout of
    // 0.2 seconds can end it.
    standIn.neverReply(true);
    HerdrClient client(endpoint(), 0.2);
    EXPECT_EQ(client.requestTimeout(), 0.2);
    EXPECT_EQ(describe(send(client, "session.snapshot")), SocketError::timedOut().what());
}

// Never silent for as long as the timeout, yet never done: only the deadline on the whole exchange
// ends it. The reply would take ten seconds at this pace.
TEST_P(HerdrClientTest, TricklingReplyEndsAtTheRequestDeadline)
{
    // 200 characters at 50 ms each make the ten seconds. A timeout of 0.3 seconds that started
    // again with each byte would never fire, since the gaps are six times shorter.
    standIn.setHandler("ping", [](const JSONValue &) { return Reply(std::string(200, 'x')); });
    standIn.dripReplies(50ms);
    HerdrClient client(endpoint(), 0.3);
    EXPECT_EQ(describe(outcomeOf(client.request("ping", JSONValue::Object{}))), SocketError::timedOut().what());
    const std::string envelope = requestEnvelope("ping", JSONValue::Object{}, "1");
    // The same exchange without a client around it: exchangeRequest() takes an envelope that is
    // already built, and its deadline must cover the whole exchange too.
    EXPECT_EQ(describe(exchangeRequest(endpoint(), 0.3, "ping", envelope)), SocketError::timedOut().what());
}

TEST_P(HerdrClientTest, UnreachableServerFailsToConnect)
{
    standIn.stop();
    HerdrClient client(endpoint());
    // With the server gone the socket's path no longer exists, which gives ENOENT, while a TCP
    // port without a listener answers ECONNREFUSED.
    const int expectedErrno = GetParam() == Transport::unixSocket ? ENOENT : ECONNREFUSED;
    EXPECT_EQ(describe(send(client, "ping")),
              SocketError::connectFailed(endpoint().description(), expectedErrno).what());
}

TEST_P(HerdrClientTest, NumberThatIsNotFiniteFailsBeforeAnyConnection)
{
    HerdrClient client(endpoint());
    // JSON has no way to write NaN, so the request cannot be encoded.
    const JSONValue params = JSONValue::object({{"x", JSONValue::number(std::numeric_limits<double>::quiet_NaN())}});
    EXPECT_EQ(describe(send(client, "pane.send_text", params)), jsonErrorOf(JSONError::Kind::encoding));
    // No connection shows that the envelope is built before the socket is opened, so a request
    // that cannot be encoded never reaches the server.
    EXPECT_EQ(standIn.acceptedConnections(), 0u);
}

TEST_P(HerdrClientTest, PingReportsAnyResultAsTrueAndAnyFailureAsFalse)
{
    HerdrClient client(endpoint());
    EXPECT_TRUE(awaitTask(client.ping()));
    EXPECT_EQ(standIn.receivedLines().back(), R"({"id":"1","method":"ping","params":{}})");
    // A bare array has no result member and so means a null result, which still proves that the
    // server answered.
    standIn.setHandler("ping", [](const JSONValue &) { return Reply::line("[]"); });
    EXPECT_TRUE(awaitTask(client.ping()));
    standIn.setErrorReply("ping", "busy", "try later");
    // Both an error reply and a stopped server end as false: ping() does not pass the exception on
    // to its caller.
    EXPECT_FALSE(awaitTask(client.ping()));
    standIn.stop();
    EXPECT_FALSE(awaitTask(client.ping()));
}

// Each handler waits until all requests are inside the server at once; requests sent one after
// another would never all arrive, and the handlers would answer with an error.
TEST_P(HerdrClientTest, RequestsRunInParallelEachOnItsOwnConnection)
{
    constexpr int count = 20;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        int present = 0;
    };
    // Shared ownership keeps the mutex and the count alive for as long as a copy of the handler
    // exists, even after this function has moved on.
    auto meeting = std::make_shared<Meeting>();
    standIn.setHandler("ping", [meeting](const JSONValue &) {
        // A unique_lock because wait_for() has to release the mutex while it waits; otherwise the
        // other handlers could not get in to be counted.
        std::unique_lock lock(meeting->mutex);
        ++meeting->present;
        meeting->arrived.notify_all();
        // The last arrival finds the count at 20 and goes straight on, and its notify wakes the
        // others. If fewer come, each gives up after 10 seconds and answers with an error instead
        // of hanging.
        if (!meeting->arrived.wait_for(lock, 10s, [&] { return meeting->present >= count; }))
            return Reply::error("alone", "the requests did not run side by side");
        // The count is never lowered, so each handler reports 20 however late it wakes.
        return Reply(JSONValue::object({{"together", meeting->present}}));
    });

    struct Results {
        std::vector<std::string> outcomes;
        bool allOnMainThread = true;
    };
    // The client comes in as a parameter because a coroutine copies its parameters into its frame,
    // while captures stay in the lambda object. `count` needs no capture, being a constant
    // expression.
    auto sendAll = [](HerdrClient *client) -> Task<Results> {
        std::vector<Task<JSONValue>> pending;
        for (int index = 0; index < count; ++index) {
            std::string method = "ping";
            JSONValue params = JSONValue::object({{"n", index}});
            // All the requests are started before the first is awaited; awaiting inside this loop
            // would send them one after another and the handlers would never meet.
            pending.push_back(client->request(std::move(method), std::move(params)));
        }
        Results results;
        for (Task<JSONValue> &task : pending) {
            try {
                const JSONValue result = co_await task;
                results.outcomes.push_back(result.serialized());
            } catch (const std::exception &error) {
                results.outcomes.push_back(error.what());
            }
            // Checked after each await, on success and failure alike, because this is the thread
            // on which the reply resumed the caller.
            const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            results.allOnMainThread = results.allOnMainThread && onMainThread;
        }
        co_return results;
    };
    HerdrClient client(endpoint());
    // Longer than the handlers' wait of 10 seconds, so a missed meeting shows up as the "alone"
    // error rather than as a hang here.
    const Results results = awaitTask(sendAll(&client), 30s);
    ASSERT_EQ(results.outcomes.size(), std::size_t(count));
    for (const std::string &outcome : results.outcomes)
        EXPECT_EQ(outcome, R"({"together":20})");
    EXPECT_TRUE(results.allOnMainThread);
    EXPECT_EQ(standIn.acceptedConnections(), std::size_t(count));
}

// A waiting request holds no thread, so however many herdr leaves unanswered, the next still goes
// out and comes back.
TEST_P(HerdrClientTest, UnansweredRequestsDoNotHoldUpTheNext)
{
    constexpr std::size_t count = 100;
    // Only this method is silenced; the ping further down still gets its answer from the same
    // server.
    standIn.neverReply("session.snapshot", true);
    HerdrClient client(endpoint());
    std::vector<Task<JSONValue>> unanswered;
    for (std::size_t index = 0; index < count; ++index)
        unanswered.push_back(client.request("session.snapshot", JSONValue::Object{}));
    // Tasks make progress without being awaited, as long as the event loop runs. Waiting for the
    // lines at the server makes sure that all 100 requests are really outstanding before the ping
    // goes out.
    ASSERT_TRUE(runEventsUntil([&] { return standIn.receivedLines().size() >= count; }, 20s));

    EXPECT_TRUE(awaitTask(client.ping(), 20s));
    for (const Task<JSONValue> &task : unanswered)
        EXPECT_FALSE(task.isReady());

    // Ends the waiting requests from the server's side, which has to look the same to each of them
    // as a close without a reply.
    standIn.dropAllConnections();
    for (Task<JSONValue> &task : unanswered)
        EXPECT_EQ(describe(outcomeOf(std::move(task))), HerdrError::noResponse("session.snapshot").what());
}

TEST_P(HerdrClientTest, DestroyingTheClientClosesItsConnectionsAndFailsItsRequests)
{
    constexpr std::size_t count = 3;
    standIn.neverReply("session.snapshot", true);
    auto client = std::make_unique<HerdrClient>(endpoint());
    std::vector<Task<JSONValue>> pending;
    for (std::size_t index = 0; index < count; ++index)
        pending.push_back(client->request("session.snapshot", JSONValue::Object{}));
    ASSERT_TRUE(runEventsUntil([&] { return standIn.receivedLines().size() >= count; }, 20s));
    // Without this the check for zero connections after the reset could pass merely because none
    // had been open.
    ASSERT_EQ(standIn.openConnections(), count);

    client.reset();
    // Closed by the destructor itself, without the event loop.
    EXPECT_TRUE(standIn.waitForOpenConnectionsAtMost(0, 10s));
    // This must come before anything that runs events. The tasks are failed later through the
    // event loop, so a caller's code never runs while the client is half destroyed.
    for (const Task<JSONValue> &task : pending)
        EXPECT_FALSE(task.isReady()) << "resumed inside the destructor";
    // The tasks outlive the client; awaiting them now runs the loop and delivers the closed error
    // to each.
    for (Task<JSONValue> &task : pending)
        EXPECT_EQ(describe(outcomeOf(std::move(task))), SocketError::closed().what());
}

// A long reply is parsed on the client's pool rather than on the main thread; what it means is the
// same either way, on both sides of the length where parsing moves.
TEST_P(HerdrClientTest, LongRepliesMeanWhatShortOnesMean)
{
    const std::size_t threshold = NonBlockingRequest::largestReplyParsedInline;
    // Fills with x so that the whole reply is exactly `size` bytes. The first one below has 28
    // bytes in front and 3 behind, which leaves threshold - 31 for the filling. `size` must be at
    // least as large as the two ends together, because the subtraction is unsigned.
    const auto padded = [](std::string before, std::size_t size, std::string after) {
        return before + std::string(size - before.size() - after.size(), 'x') + after;
    };
    // The first reply is the longest still parsed inline and the second, one byte more, the
    // shortest that goes to the pool. The others are well past it: a result, an error, a reply cut
    // inside its string, and one with a byte that is not UTF-8.
    const std::vector<std::string> replies = {
        padded(R"({"id":"1","result":{"text":")", threshold, R"("}})"),
        padded(R"({"id":"1","result":{"text":")", threshold + 1, R"("}})"),
        padded(R"({"id":"1","result":{"text":")", 3 * threshold, R"("}})"),
        padded(R"({"id":"1","error":{"code":"big","message":")", 3 * threshold, R"("}})"),
        padded(R"({"id":"1","result":{"text":")", 3 * threshold, R"()"),
        padded(R"({"id":"1","result":{"text":")", 3 * threshold, "\xff\"}}"),
    };
    HerdrClient client(endpoint());
    for (const std::string &reply : replies) {
        // Several replies have the same size, so the last eight bytes tell them apart in a failure
        // message.
        SCOPED_TRACE(std::to_string(reply.size()) + " bytes ending " + reply.substr(reply.size() - 8));
        standIn.setHandler("session.snapshot", [reply](const JSONValue &) { return Reply::line(reply); });
        // The expected value comes from replyOutcome() called right here on the test's thread, so
        // the comparison is between the two places of parsing.
        EXPECT_EQ(describe(send(client, "session.snapshot")), describe(replyOutcome(reply, "session.snapshot")));
    }
    // The sentence survives the trip back from the pool.
    standIn.setHandler("session.snapshot", [&](const JSONValue &) { return Reply::line(replies[4]); });
    // The handler now gives the fifth reply, the one whose string is never closed.
    Task<JSONValue> cut = client.request("session.snapshot", JSONValue::Object{});
    try {
        (void)awaitTask(std::move(cut), 20s);
        ADD_FAILURE() << "the request succeeded";
    } catch (const std::exception &error) {
        EXPECT_EQ(userMessage(error), "herdr sent an incomplete reply.");
    }
}

// The client may go while its long reply is still being parsed: the caller gets the reply anyway.
TEST_P(HerdrClientTest, DestroyingTheClientWhileALongReplyIsParsedStillAnswers)
{
    // Four times the inline limit, so the parse takes place on the pool and can outlast the
    // client.
    const std::string text(4 * NonBlockingRequest::largestReplyParsedInline, 'y');
    standIn.setHandler("pane.read", [text](const JSONValue &) {
        return Reply(JSONValue::object({{"read", JSONValue::object({{"text", text}})}}));
    });
    auto client = std::make_unique<HerdrClient>(endpoint());
    Task<JSONValue> pending = client->request("pane.read", JSONValue::Object{});
    // No open connection means that the exchange is over and only the parse can remain. The count
    // is also zero before the client connects, so the received line is needed to rule out that
    // moment.
    ASSERT_TRUE(
        runEventsUntil([&] { return standIn.receivedLines().size() >= 1 && standIn.openConnections() == 0; }, 20s));
    client.reset();
    const RequestOutcome outcome = outcomeOf(std::move(pending));
    ASSERT_TRUE(std::holds_alternative<JSONValue>(outcome)) << describe(outcome);
    EXPECT_EQ(paneReadText(std::get<JSONValue>(outcome)), text);
}

// Resident memory of this process, in megabytes.
double residentMegabytes()
{
    // The kernel gives the figure in kB after the label: "VmRSS:   20480 kB" becomes 20.0. The
    // label is six characters long, and stod skips the blanks and stops at the unit. The result is
    // 0 when there is no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A herdr answering with replies of nearly the limit that Velquin cannot use, or of more: once they
// are dropped, the memory they took goes back to the system instead of staying with the app.
TEST(HerdrClientMemoryTest, MemoryOfLargeRepliesGoesBackOnceTheyAreDropped)
{
    const auto nearlyTheLimit = [](const std::string &before, const std::string &element, const std::string &after) {
        std::string reply = before + "[";
        // The 2 stands for a comma and the closing bracket, so the finished reply stays below the
        // limit less 100,000 bytes. A comma goes in only once something follows the opening
        // bracket, so the first element has none before it.
        while (reply.size() + element.size() + after.size() + 2 < SocketConnection::defaultMaxLineLength - 100'000)
            reply += (reply.size() > before.size() + 1 ? "," : "") + element;
        return reply + "]" + after;
    };
    const std::string text = '"' + std::string(1000, 't') + '"';
    const struct {
        const char *name;
        std::string reply;
    } cases[] = {
        {"texts", nearlyTheLimit("", text, "")},
        {"more values than are read", nearlyTheLimit("", "0", "")},
        {"a result that is no snapshot", nearlyTheLimit(R"({"id":"1","result":)", text, "}")},
        {"over the limit", std::string(SocketConnection::defaultMaxLineLength + 1, 'x')},
    };
    // Each reply is parsed under the sanitizers, which on a busy machine takes ten times as long as
    // alone: the watchdogs only catch a hang.
    constexpr std::chrono::milliseconds hangLimit = 300s;
    returnLargeBlocksWhenFreed(); // as the app does when it starts
    // The server runs in this process, so what it holds of a reply counts towards resident memory
    // as well as what the client holds.
    HerdrStandIn standIn;
    HerdrClient client(HerdrEndpoint::unixSocket(standIn.socketPath()));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string &reply = testCase.reply;
        // Capturing by reference is enough because the table outlives the loop, and it spares
        // another copy of several megabytes.
        standIn.setHandler("session.snapshot", [&reply](const JSONValue &) { return Reply::line(reply); });
        // Measured after the table is built, so the prepared replies are part of the baseline and
        // do not count as growth.
        const double before = residentMegabytes();
        // The first reply may take fresh memory that goes straight back; the allocator keeps the next.
        for (int round = 0; round < 2; ++round)
            (void)outcomeOf(client.request("session.snapshot", JSONValue::Object{}), hangLimit);
        const double after = residentMegabytes();
        // Polled rather than checked once, because memory may be released only after further
        // events have run. The 16 MB above the baseline leave room for growth that has nothing to
        // do with the replies.
        EXPECT_TRUE(runEventsUntil([&] { return residentMegabytes() < before + 16; }, hangLimit))
            << "resident " << before << " MB before the replies, " << after << " MB after them, " << residentMegabytes()
            << " MB now";
    }
}

// A Unix listener whose backlog is full refuses a connect that does not wait; the request waits for
// room as a blocking connect would, bounded by the request timeout.
TEST(HerdrClientBusyListenerTest, ConnectWaitsForRoomUntilTheRequestTimeout)
{
    // A writable array, because mkdtemp() replaces the six X characters in place.
    char folder[] = "/tmp/vq-busy-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/h.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is 26 characters long, 19 for the folder and 7 for the name, which fits in sun_path
    // with its ending zero.
    std::strcpy(address.sun_path, path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // On Linux a Unix listener with a backlog of 0 still holds one pending connection, so a single
    // filler is enough to make the next connect find no room.
    ASSERT_EQ(::listen(listener, 0), 0);
    // Never accepted: it fills the backlog of one.
    const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // The wait ends after 0.2 seconds as a failed connect carrying EAGAIN, not as a timed-out
    // request, because the connection never came about.
    HerdrClient client(HerdrEndpoint::unixSocket(path), 0.2);
    EXPECT_EQ(describe(outcomeOf(client.request("ping", JSONValue::Object{}))),
              SocketError::connectFailed(path, EAGAIN).what());

    ::close(filler);
    ::close(listener);
    ::unlink(path.c_str());
    ::rmdir(folder);
}

TEST(HerdrClientConstructionTest, SocketPathComesFromTheArgumentOrTheEnvironment)
{
    HerdrStandIn standIn;
    {
        // The explicit optional selects the constructor that takes a path rather than an endpoint.
        HerdrClient client(std::optional<std::string>(standIn.socketPath()));
        EXPECT_EQ(client.endpoint(), HerdrEndpoint::unixSocket(standIn.socketPath()));
        EXPECT_EQ(client.socketPath(), standIn.socketPath());
        EXPECT_TRUE(awaitTask(client.ping()));
    }
    {
        // Each pair of variables lives in its own block, so its scope objects are gone before the
        // next pair is set. Here both are present and the socket path wins over the session.
        const test::EnvironmentScope socketPath("HERDR_SOCKET_PATH", standIn.socketPath().c_str());
        const test::EnvironmentScope session("HERDR_SESSION", "work");
        HerdrClient client;
        EXPECT_EQ(client.socketPath(), standIn.socketPath());
        EXPECT_EQ(client.requestTimeout(), std::nullopt);
        EXPECT_TRUE(awaitTask(client.ping()));
    }
    {
        const test::EnvironmentScope socketPath("HERDR_SOCKET_PATH", "");
        const test::EnvironmentScope session("HERDR_SESSION", "work");
        EXPECT_EQ(HerdrClient(std::nullopt, 2.0).socketPath(), *SocketPath::forSession("work"));
    }
    {
        const test::EnvironmentScope socketPath("HERDR_SOCKET_PATH", nullptr);
        const test::EnvironmentScope session("HERDR_SESSION", "../../run/other");
        // A session name that would climb out of its folder is refused in the constructor, before
        // there is a client that could connect anywhere.
        EXPECT_THROW(HerdrClient(std::nullopt), SocketPathError);
    }
    // For a TCP endpoint socketPath() gives host and port as text. Nothing has to listen on the
    // port, since constructing a client does not connect.
    EXPECT_EQ(HerdrClient(HerdrEndpoint::loopbackTCP(47000)).socketPath(), "127.0.0.1:47000");
}

TEST(PerformRequestTest, RunsTheWholeExchangeOnTheCallingThread)
{
    HerdrStandIn standIn;
    const HerdrEndpoint endpoint = HerdrEndpoint::unixSocket(standIn.socketPath());
    EXPECT_EQ(performRequest(endpoint, std::nullopt, "ping", JSONValue::Object{}),
              JSONValue::parse(R"({"protocol":16,"version":"0.7.4"})"));
    standIn.setErrorReply("ping", "busy", "try later");
    try {
        // A failure is thrown straight from the call, and the catch below compares the whole error
        // rather than its text.
        performRequest(endpoint, 1.0, "ping", JSONValue::Object{});
        ADD_FAILURE() << "no error";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("busy", "try later"));
    }
}

} // namespace
} // namespace velquin
