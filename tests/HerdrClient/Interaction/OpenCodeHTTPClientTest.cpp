/*
 * Drives OpenCodeHTTPClient against a local fake server and checks both sides of each exchange:
 * what the server logged and what the caller got or caught. A test scripts the server's routes,
 * builds a descriptor that points at it, and runs the client's task to its end with awaitTask,
 * which hands failures on as exceptions. Three error types are told apart:
 * OpenCodeNativeProviderError for answers the client rejects, JSONError for bodies that do not
 * decode, and OpenCodeHTTPError for transport failures, refused path segments and hosts off the
 * loopback.
 */
#include "HerdrClient/Interaction/OpenCodeHTTPClient.h"
#include "HerdrClient/Interaction/OpenCodeHTTPError.h"
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"

#include "support/AwaitTask.h"
#include "support/FakeOpenCodeServer.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace velquin {
namespace {

using test::awaitTask;
using test::FakeOpenCodeServer;

class OpenCodeHTTPClientTest : public ::testing::Test {
protected:
    // Objects released with deleteLater() wait for a DeferredDelete event, which Qt delivers from
    // a running event loop. Sending those events here destroys them before the next test starts.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The path is appended to the server's base URL and goes through the real parser; value()
    // throws if the parser refuses the result, so a bad path ends the test at once.
    OpenCodePaneDescriptor descriptor(std::string path = "", std::string sessionID = "ses_1") const
    {
        return OpenCodePaneDescriptor{.endpoint = OpenCodeEndpoint::parseLoopback(server.baseURL(path)).value(),
                                      .sessionID = std::move(sessionID),
                                      .modelID = std::nullopt};
    }

    // Declared before the client, so the client is destroyed first, while the server it talked to
    // still exists.
    FakeOpenCodeServer server;
    OpenCodeHTTPClient client;
};

TEST_F(OpenCodeHTTPClientTest, ListsPendingPermissionsWithJSONAccept)
{
    server.setPermissions(JSONValue::parse(R"([{"id":"r1","sessionID":"ses_1","permission":"bash"}])"));
    const auto requests = awaitTask(client.pendingPermissions(descriptor()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, "r1");
    // The log must hold exactly one entry: listing permissions costs a single request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/permission");
    EXPECT_EQ(server.requests()[0].headers.at("accept"), "application/json");
    // A GET carries no body, so it must not announce a content type.
    EXPECT_FALSE(server.requests()[0].headers.contains("content-type"));
}

TEST_F(OpenCodeHTTPClientTest, RequestPathsFollowTheEndpointPath)
{
    server.setRoute("GET", "/base/permission", {.status = 200, .body = "[]", .headers = {}, .delayMilliseconds = 0});
    server.setRoute("GET", "/base/session/ses_1/message?limit=100",
                    {.status = 200, .body = "[]", .headers = {}, .delayMilliseconds = 0});
    // One descriptor ends in a slash and the other does not, yet both must give a single slash at
    // the join: "/base/" and "/base" lead to "/base/permission" and "/base/session/...".
    awaitTask(client.pendingPermissions(descriptor("/base/")));
    awaitTask(client.lastUserPrompt(descriptor("/base")));
    EXPECT_EQ(server.requestLines(),
              (std::vector<std::string>{"GET /base/permission", "GET /base/session/ses_1/message?limit=100"}));
}

TEST_F(OpenCodeHTTPClientTest, SegmentsAreEncodedWholeAndDotSegmentsRefused)
{
    struct Case {
        std::vector<std::string> segments;
        std::string path;
    };
    // Only URLs are built in this test and nothing is sent, so it does not matter whether anything
    // listens on this port.
    const QUrl endpoint("http://127.0.0.1:9/base");
    // Encoding works on a whole segment, so a slash inside an ID becomes %2F and cannot start a
    // new segment, and a percent sign becomes %25 instead of being taken for an escape. "../x" is
    // therefore harmless as "..%2Fx", and ".hidden" passes because only a segment that is exactly
    // "." or ".." is refused.
    const std::vector<Case> cases{
        {{"session", "a/b", "message"}, "/base/session/a%2Fb/message"},
        {{"session", "../x"}, "/base/session/..%2Fx"},
        {{"permission", "r 1?#%"}, "/base/permission/r%201%3F%23%25"},
        {{"session", "ünï"}, "/base/session/%C3%BCn%C3%AF"},
        {{"session", ".hidden"}, "/base/session/.hidden"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenCodeHTTPClient::requestURL(endpoint, c.segments).path(QUrl::FullyEncoded).toStdString(), c.path);
    // Encoding cannot help with these two, as dots are unreserved characters. URL normalization
    // would resolve "/base/session/../message" to "/base/message", a different resource, so the
    // client has to throw.
    for (const std::string segment : {".", ".."})
        EXPECT_THROW(OpenCodeHTTPClient::requestURL(endpoint, {"session", segment, "message"}), OpenCodeHTTPError);
}

TEST_F(OpenCodeHTTPClientTest, SessionIDWithASlashStaysOneSegmentOnTheWire)
{
    server.setMessages("a%2Fb",
                       JSONValue::parse(R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"go"}]}])"));
    EXPECT_EQ(awaitTask(client.lastUserPrompt(descriptor("", "a/b"))), std::optional<std::string>("go"));
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /session/a%2Fb/message?limit=100"});
    // The refusal comes before anything is sent, which the unchanged request count below confirms.
    EXPECT_THROW(awaitTask(client.lastUserPrompt(descriptor("", ".."))), OpenCodeHTTPError);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OpenCodeHTTPClientTest, LastUserPromptIsTheLastMessageThatHasOne)
{
    // The newest user message has only synthetic text and the one before it is the assistant's, so
    // the search has to go back to the first message.
    server.setMessages("ses_1", JSONValue::parse(R"([
        {"info":{"role":"user"},"parts":[{"type":"text","text":"first ask"}]},
        {"info":{"role":"assistant"},"parts":[{"type":"text","text":"answer"}]},
        {"info":{"role":"user"},"parts":[{"type":"text","text":"auto","synthetic":true}]}])"));
    EXPECT_EQ(awaitTask(client.lastUserPrompt(descriptor())), std::optional<std::string>("first ask"));
    // A list without any user message is a normal state and gives an empty optional, not an error.
    server.setMessages("ses_1", JSONValue::parse(R"([{"info":{"role":"assistant"},"parts":[]}])"));
    EXPECT_EQ(awaitTask(client.lastUserPrompt(descriptor())), std::nullopt);
}

TEST_F(OpenCodeHTTPClientTest, ReplyUsesTheFirstRouteWithACompactBody)
{
    awaitTask(client.reply(descriptor(), "per_1", OpenCodePermissionReply::always));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto &request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/permission/per_1/reply");
    // Compared as text and not as parsed JSON, so added whitespace or another key would fail the
    // test.
    EXPECT_EQ(request.body, R"({"reply":"always"})");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("accept"), "application/json");
}

TEST_F(OpenCodeHTTPClientTest, ReplyFallsBackToTheSessionRouteOnlyOn404)
{
    // With the first route gone the client gets a 404 and moves on to the second. That route takes
    // the session ID from the descriptor and names its body key "response" where the first uses
    // "reply".
    server.setFirstReplyRouteAvailable(false);
    awaitTask(client.reply(descriptor(), "per_1", OpenCodePermissionReply::reject));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/session/ses_1/permissions/per_1");
    EXPECT_EQ(server.requests()[1].body, R"({"response":"reject"})");
}

TEST_F(OpenCodeHTTPClientTest, ReplyWithNeitherRouteFailsWith404AndNoThirdTry)
{
    server.setFirstReplyRouteAvailable(false);
    server.setSecondReplyRouteAvailable(false);
    // The status that surfaces is that of the second route's answer, and the count of two
    // afterwards shows that the client then gives up.
    try {
        awaitTask(client.reply(descriptor(), "per_1", OpenCodePermissionReply::once));
        FAIL() << "expected rejectedStatus(404)";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::rejectedStatus(404));
    }
    EXPECT_EQ(server.requests().size(), 2u);
}

// How each broken answer of the first reply route surfaces; none of them tries the second route.
TEST_F(OpenCodeHTTPClientTest, BrokenAnswersFailWithoutTheSecondRoute)
{
    struct Case {
        std::string name;
        FakeOpenCodeServer::Response response;
        std::optional<int> rejectedStatus; // else a JSON error
    };
    // Only a 404 means that a route does not exist. After any other answer the reply may already
    // have taken effect, so trying the second route could answer the request twice. A 200 counts
    // as success only if its body is JSON, which is why the empty and the HTML bodies fail too.
    const std::vector<Case> cases{
        {"500", {.status = 500, .body = "{}", .headers = {}, .delayMilliseconds = 0}, 500},
        {"302 not followed",
         {.status = 302,
          .body = "",
          .headers = {{"Location", "/session/ses_1/permissions/r"}}, // the second route, which would succeed
          .delayMilliseconds = 0},
         302},
        {"empty 200", {.status = 200, .body = "", .headers = {}, .delayMilliseconds = 0}, std::nullopt},
        {"non-JSON 200",
         {.status = 200, .body = "<html>ok</html>", .headers = {}, .delayMilliseconds = 0},
         std::nullopt},
    };
    for (const Case &c : cases) {
        // A server of its own gives each case an empty request log, so the check at the end of the
        // loop sees this case alone.
        FakeOpenCodeServer local;
        local.setRoute("POST", "/permission/r/reply", c.response);
        const OpenCodePaneDescriptor target{.endpoint = OpenCodeEndpoint::parseLoopback(local.baseURL()).value(),
                                            .sessionID = "ses_1",
                                            .modelID = std::nullopt};
        try {
            awaitTask(client.reply(target, "r", OpenCodePermissionReply::once));
            // ADD_FAILURE records the problem and goes on, where FAIL would return from the test
            // and skip the remaining cases.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const OpenCodeNativeProviderError &error) {
            // In a case that expects a JSON error the right side is empty, so arriving in this
            // handler fails the comparison.
            EXPECT_EQ(std::optional<int>(error.status), c.rejectedStatus) << c.name;
            EXPECT_EQ(error.kind, OpenCodeNativeProviderError::Kind::rejectedStatus) << c.name;
        } catch (const JSONError &error) {
            EXPECT_FALSE(c.rejectedStatus) << c.name << ": " << error.what();
        }
        EXPECT_EQ(local.requestLines(), std::vector<std::string>{"POST /permission/r/reply"}) << c.name;
        // TearDown runs once after the whole loop; this clears the deferred deletions of one case
        // before the next begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OpenCodeHTTPClientTest, EmptyListBodyIsADecodingError)
{
    server.setRoute("GET", "/permission", {.status = 200, .body = "", .headers = {}, .delayMilliseconds = 0});
    EXPECT_THROW(awaitTask(client.pendingPermissions(descriptor())), JSONError);
    // Valid JSON of the wrong shape, an object where a list is expected, fails in the same way as
    // no JSON at all.
    server.setRoute("GET", "/permission", {.status = 200, .body = "{\"id\":1}", .headers = {}, .delayMilliseconds = 0});
    EXPECT_THROW(awaitTask(client.pendingPermissions(descriptor())), JSONError);
}

TEST_F(OpenCodeHTTPClientTest, BodyOverTheLimitIsAnInvalidResponse)
{
    // A valid JSON string, so only the limit can refuse it.
    QByteArray big(OpenCodeHTTPClient::maxBodyBytes + 1, 'a');
    // The quotes replace the first and last byte, so the length stays at maxBodyBytes + 1.
    big[0] = '"';
    big[big.size() - 1] = '"';
    server.setRoute("POST", "/permission/r/reply", {.status = 200, .body = big, .headers = {}, .delayMilliseconds = 0});
    try {
        awaitTask(client.reply(descriptor(), "r", OpenCodePermissionReply::once));
        FAIL() << "expected invalidResponse";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::invalidResponse());
    }
    // Exactly maxBodyBytes must still pass: the limit is inclusive, and one byte more is the first
    // size refused.
    QByteArray fits(OpenCodeHTTPClient::maxBodyBytes, 'a');
    fits[0] = '"';
    fits[fits.size() - 1] = '"';
    server.setRoute("POST", "/permission/r/reply",
                    {.status = 200, .body = fits, .headers = {}, .delayMilliseconds = 0});
    EXPECT_NO_THROW(awaitTask(client.reply(descriptor(), "r", OpenCodePermissionReply::once)));
}

TEST_F(OpenCodeHTTPClientTest, SlowAnswerWithinTheTimeLimitSucceeds)
{
    server.setRoute("GET", "/permission", {.status = 200, .body = "[]", .headers = {}, .delayMilliseconds = 50});
    EXPECT_TRUE(awaitTask(client.pendingPermissions(descriptor())).empty());
}

TEST_F(OpenCodeHTTPClientTest, NoAnswerWithinTheTimeLimitIsATransportError)
{
    // A short limit of its own keeps the test quick; the fixture's client uses its default.
    OpenCodeHTTPClient impatient(std::chrono::milliseconds(200));
    // The answer has to be held back for longer than the 200 ms, or the call would succeed with an
    // empty list.
    server.setRoute("GET", "/permission", {.status = 200, .body = "[]", .headers = {}, .delayMilliseconds = -1});
    try {
        awaitTask(impatient.pendingPermissions(descriptor()));
        FAIL() << "expected a transport error";
    } catch (const OpenCodeHTTPError &error) {
        EXPECT_EQ(error.kind, OpenCodeHTTPError::Kind::transport);
    }
}

TEST_F(OpenCodeHTTPClientTest, NoServerListeningIsATransportError)
{
    OpenCodePaneDescriptor closed = descriptor();
    {
        // This server lives only until the end of the block. Its address is taken while it runs,
        // and once it is destroyed nothing listens on that port, so the connection attempt fails.
        FakeOpenCodeServer gone;
        closed.endpoint = OpenCodeEndpoint::parseLoopback(gone.baseURL()).value();
    }
    try {
        awaitTask(client.pendingPermissions(closed));
        FAIL() << "expected a transport error";
    } catch (const OpenCodeHTTPError &error) {
        EXPECT_EQ(error.kind, OpenCodeHTTPError::Kind::transport);
    }
}

// A hostile local server: each way of misbehaving ends in the usual failure instead of holding
// the client or its memory.
TEST_F(OpenCodeHTTPClientTest, EndlessBodyIsRefusedCloseToTheLimit)
{
    server.setMisbehavingRoute("GET", "/permission", FakeOpenCodeServer::Misbehaviour::endlessChunkedBody);
    try {
        awaitTask(client.pendingPermissions(descriptor()));
        FAIL() << "expected invalidResponse";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::invalidResponse());
    }
    // The client stops taking bytes at the limit; what the server got rid of beyond it is what
    // socket buffers hold, not the hundreds of megabytes an unthrottled reader would swallow.
    EXPECT_GT(server.misbehavingBodyBytesWritten(), OpenCodeHTTPClient::maxBodyBytes);
    // The 48 MiB on top of the limit leave room for data already in flight when the client stops.
    // The lower bound above shows that the client did read up to its limit and did not fail early
    // for another reason.
    EXPECT_LT(server.misbehavingBodyBytesWritten(), OpenCodeHTTPClient::maxBodyBytes + 48 * 1024 * 1024);
}

TEST_F(OpenCodeHTTPClientTest, BodyDrippingInEndsAtTheDeadline)
{
    // Each byte comes well within the limit, so only a deadline over the whole exchange ends it.
    OpenCodeHTTPClient impatient(std::chrono::milliseconds(300));
    server.setMisbehavingRoute("GET", "/permission", FakeOpenCodeServer::Misbehaviour::drippedBody);
    try {
        awaitTask(impatient.pendingPermissions(descriptor()));
        FAIL() << "expected a transport error";
    } catch (const OpenCodeHTTPError &error) {
        EXPECT_EQ(error.kind, OpenCodeHTTPError::Kind::transport);
    }
    // Some of the body went out, so the failure came in the middle of an answer and not while
    // connecting.
    EXPECT_GT(server.misbehavingBodyBytesWritten(), 0);
}

TEST_F(OpenCodeHTTPClientTest, ConnectionClosedWithoutAnswerIsNeverResent)
{
    struct Case {
        std::string method;
        std::string target;
    };
    // Both methods are covered because HTTP stacks may repeat a request on their own when a
    // connection drops, above all an idempotent GET. A repeated POST could answer a permission
    // twice.
    const std::vector<Case> cases{{"POST", "/permission/r/reply"}, {"GET", "/permission"}};
    for (const Case &c : cases) {
        FakeOpenCodeServer local;
        local.setMisbehavingRoute(c.method, c.target, FakeOpenCodeServer::Misbehaviour::closeWithoutAnswer);
        const OpenCodePaneDescriptor target{.endpoint = OpenCodeEndpoint::parseLoopback(local.baseURL()).value(),
                                            .sessionID = "ses_1",
                                            .modelID = std::nullopt};
        try {
            if (c.method == "POST")
                awaitTask(client.reply(target, "r", OpenCodePermissionReply::once));
            else
                awaitTask(client.pendingPermissions(target));
            ADD_FAILURE() << c.target << ": no failure";
        } catch (const OpenCodeHTTPError &error) {
            EXPECT_EQ(error.kind, OpenCodeHTTPError::Kind::transport) << c.target << ": " << error.what();
        }
        EXPECT_EQ(local.requestLines(), std::vector<std::string>{c.method + " " + c.target});
        // The connection count also catches a second attempt that broke off before a request line
        // was logged.
        EXPECT_EQ(local.connectionCount(), 1) << c.target;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OpenCodeHTTPClientTest, EndpointsOffTheLoopbackAreRefusedBeforeAnyConnection)
{
    // The hand-made endpoints use the real server's port, so a host that wrongly got through could
    // reach it and show up in the connection count.
    const auto port = static_cast<std::uint16_t>(server.port());
    // An endpoint record made by hand skips the parser's check; the client checks again.
    // 0.0.0.0 reaches local listeners on Linux, so it would have found the server.
    const std::vector<std::string> refused{"0.0.0.0", "192.0.2.1", "::2", "localhost.example", "127.0.0.1.example"};
    for (const std::string &host : refused) {
        const OpenCodePaneDescriptor target{.endpoint = OpenCodeEndpoint{.host = host, .port = port, .path = ""},
                                            .sessionID = "ses_1",
                                            .modelID = std::nullopt};
        try {
            awaitTask(client.reply(target, "r", OpenCodePermissionReply::once));
            ADD_FAILURE() << host << ": not refused";
        } catch (const OpenCodeHTTPError &error) {
            EXPECT_EQ(error.kind, OpenCodeHTTPError::Kind::notLoopback) << host << ": " << error.what();
        }
    }
    // Checked before the accepted hosts run, since those do connect. Counting connections is
    // stricter than counting requests: the client may not even open a socket to a refused host.
    EXPECT_EQ(server.connectionCount(), 0);

    // The parser would have lowered "LocalHost"; made by hand it keeps its capitals, so the
    // client's own check must ignore case.
    const std::vector<std::string> accepted{"LocalHost", "127.0.0.1"};
    for (const std::string &url : accepted) {
        const OpenCodePaneDescriptor target{.endpoint = OpenCodeEndpoint{.host = url, .port = port, .path = ""},
                                            .sessionID = "ses_1",
                                            .modelID = std::nullopt};
        EXPECT_TRUE(awaitTask(client.pendingPermissions(target)).empty()) << url;
    }
    EXPECT_EQ(server.requests().size(), accepted.size());
}

} // namespace
} // namespace velquin
