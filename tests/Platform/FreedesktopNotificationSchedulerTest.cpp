/*
 * Drives the notification scheduler over a private session bus against a test server that records
 * each call and can send the signals of a real notification service. Requests go from the
 * scheduler to the server as Notify calls; the ids that come back tie later replacements,
 * withdrawals, clicks and dismissals to an agent. The server's records show what arrived, and the
 * scheduler's list of delivered notifications shows what it still remembers. Calls and signals
 * travel through the Qt event loop, so the tests await tasks or run the loop until a condition
 * holds. Fixtures share one bus per suite but use fresh connections per test.
 */
#include "Platform/Desktop/FreedesktopNotificationScheduler.h"

#include "support/AwaitTask.h"
#include "support/PrivateSessionBus.h"
#include "support/TestNotificationServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velquin {
namespace {

using test::TestNotificationServer;

// Runs the event loop until `reached` holds; the bound only keeps a broken build from hanging.
bool eventually(const std::function<bool()> &reached)
{
    QDeadlineTimer bound(std::chrono::seconds(10));
    // The condition is checked before the bound, so one that already holds succeeds without
    // running the loop. A timeout returns false, which the callers assert on.
    while (!reached()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

AgentNotificationRequest request(const AgentRef &agent, std::string body = "Allow edit?",
                                 AgentNotificationInterruption interruption = AgentNotificationInterruption::active)
{
    // Any text does as a token here; the controller's tests pin the real one.
    const std::string token = agent.sessionID + "." + agent.paneID;
    return {"velquin.agent." + token + ".blocked",
            "velquin.agent." + token,
            "claude needs input",
            "velquin · dev",
            std::move(body),
            interruption,
            {agent, AgentNotificationKind::blocked}};
}

class FreedesktopNotificationSchedulerTest : public testing::Test {
protected:
    // One bus serves all tests of a suite, which saves starting one for each. The parameterised
    // fixtures inherit the same pointer, so it is cleared at the end and set anew by the next
    // suite.
    static void SetUpTestSuite() { bus = new test::PrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        // Qt keeps connections by name for the whole process, so each test takes names that were
        // not used before.
        const QString suffix = QString::number(++connections);
        serverName = QStringLiteral("server-") + suffix;
        clientName = QStringLiteral("client-") + suffix;
        // The scheduler starts without a service on the bus; each test decides when, and whether,
        // one appears.
        scheduler = std::make_unique<FreedesktopNotificationScheduler>(bus->connect(clientName));
    }

    void TearDown() override
    {
        // Both objects go before their connections are closed, and the events still queued are
        // handled in between, so that nothing from this test runs on into the next.
        scheduler.reset();
        server.reset();
        test::processPendingEvents();
        bus->disconnect(serverName);
        bus->disconnect(clientName);
    }

    // The returned reference holds until the server is replaced or the test ends. Its capabilities
    // may still be changed before the first post.
    TestNotificationServer &startServer(bool exposeInhibited = false)
    {
        server = std::make_unique<TestNotificationServer>(bus->connect(serverName), exposeInhibited);
        return *server;
    }

    // The service ends and a new process takes its name, numbering its notifications from 1 again.
    TestNotificationServer &restartServer()
    {
        // The old server and its connection have to go first, so that the service name is free for
        // the new one. References to the old server are invalid from here on; the new one starts
        // with empty records.
        server.reset();
        bus->disconnect(serverName);
        serverName = QStringLiteral("server-") + QString::number(++connections);
        return startServer();
    }

    // Waits until the service has answered; a post that fails throws out of this call.
    void add(AgentNotificationRequest notification) { test::awaitTask(scheduler->add(std::move(notification))); }

    std::vector<ScheduledAgentNotification> delivered() { return test::awaitTask(scheduler->deliveredNotifications()); }

    static inline test::PrivateSessionBus *bus = nullptr;
    // Counts across tests and restarts and is not reset, which is what keeps the connection names
    // unique.
    static inline int connections = 0;
    QString serverName;
    QString clientName;
    std::unique_ptr<TestNotificationServer> server;
    std::unique_ptr<FreedesktopNotificationScheduler> scheduler;
    const AgentRef agent{"local", "p1"};
};

// Two posts that differ in agent and interruption level, checked first as the service received
// them and then as the scheduler remembers them.
TEST_F(FreedesktopNotificationSchedulerTest, NotifyCarriesTheRequest)
{
    startServer();
    add(request(agent, "Allow edit?", AgentNotificationInterruption::active));
    add(request({"local", "p2"}, "Run tests?", AgentNotificationInterruption::timeSensitive));

    ASSERT_EQ(server->notifications().size(), 2u);
    const TestNotificationServer::NotifyCall &first = server->notifications()[0];
    EXPECT_EQ(first.appName, QStringLiteral("Velquin"));
    // Zero asks the service for a new notification instead of replacing one.
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("claude needs input"));
    // Subtitle and body share the one body field, a line each.
    EXPECT_EQ(first.body, QStringLiteral("velquin · dev\nAllow edit?"));
    // The list alternates between a key and its label. The default key belongs to a click on the
    // notification itself, the other one to a button.
    EXPECT_EQ(first.actions, (QStringList{"default", "Open", "velquin.jump", "Jump"}));
    // Minus one leaves the time on screen to the service.
    EXPECT_EQ(first.expireTimeout, -1);
    // An active request is sent with normal urgency, 1, and a time-sensitive one with critical, 2.
    EXPECT_EQ(first.hints.value("urgency").toInt(), 1);
    EXPECT_EQ(first.hints.value("velquin.session-id").toString(), QStringLiteral("local"));
    EXPECT_EQ(first.hints.value("velquin.pane-id").toString(), QStringLiteral("p1"));
    EXPECT_EQ(first.hints.value("velquin.event-kind").toString(), QStringLiteral("blocked"));
    EXPECT_EQ(server->notifications()[1].hints.value("urgency").toInt(), 2);

    const std::vector<ScheduledAgentNotification> shown = delivered();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].identifier, request(agent).identifier);
    // The remembered body is that of the request, without the subtitle line that was added for the
    // service.
    EXPECT_EQ(shown[0].body, "Allow edit?");
    EXPECT_EQ(shown[0].metadata, (AgentNotificationMetadata{agent, AgentNotificationKind::blocked}));
    // A post goes straight to the service, so nothing is waiting once it was answered.
    EXPECT_TRUE(test::awaitTask(scheduler->pendingNotifications()).empty());
}

// The capabilities the service announces and the body it must then receive for the same request.
struct MarkupCase {
    const char *name;
    QStringList capabilities;
    QString body;
};

class SchedulerMarkup : public FreedesktopNotificationSchedulerTest, public testing::WithParamInterface<MarkupCase> {};

TEST_P(SchedulerMarkup, EscapesAgentTextOnlyForMarkupReadingServices)
{
    // The capabilities are set before the first post, since they decide how its body is written.
    startServer().capabilities = GetParam().capabilities;
    AgentNotificationRequest notification = request(agent, "if a < b && c > d");
    notification.title = "<b>claude</b> needs input";
    add(std::move(notification));
    ASSERT_EQ(server->notifications().size(), 1u);
    // The summary goes out unescaped in both cases, tags included; the capability concerns the
    // body.
    EXPECT_EQ(server->notifications()[0].summary, QStringLiteral("<b>claude</b> needs input"));
    EXPECT_EQ(server->notifications()[0].body, GetParam().body);
}

// With body-markup the ampersands are escaped too, so && becomes &amp;&amp;, but those of the new
// &lt; and &gt; are not escaped again. Without it, escapes would show up as text, so the body
// stays as written.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerMarkup,
    testing::Values(MarkupCase{"BodyMarkup",
                               {"actions", "body", "body-markup"},
                               QStringLiteral("velquin · dev\nif a &lt; b &amp;&amp; c &gt; d")},
                    MarkupCase{"PlainBody", {"actions", "body"}, QStringLiteral("velquin · dev\nif a < b && c > d")}),
    [](const testing::TestParamInfo<MarkupCase> &info) { return info.param.name; });

TEST_F(FreedesktopNotificationSchedulerTest, ARepostReplacesTheShownNotificationEvenWhenRacing)
{
    startServer();
    add(request(agent, "first"));
    add(request(agent, "second"));
    ASSERT_EQ(server->notifications().size(), 2u);
    const uint id = server->notifications()[0].id;
    // The repost names the id of the first, so a single notification remains on the screen.
    EXPECT_EQ(server->notifications()[1].replacesID, id);
    EXPECT_EQ(server->shown(), (std::set<uint>{id}));

    // Two posts of a new identifier before the service answered the first.
    const AgentRef other{"local", "p2"};
    // Neither post is awaited before the other is made, so the second one starts while the id of
    // the first is still unknown.
    Task<> firstPost = scheduler->add(request(other, "one"));
    Task<> secondPost = scheduler->add(request(other, "two"));
    test::awaitTask(std::move(firstPost));
    test::awaitTask(std::move(secondPost));
    ASSERT_EQ(server->notifications().size(), 4u);
    EXPECT_EQ(server->notifications()[2].replacesID, 0u);
    // The second post has to hold back until the first has its id. Sent at once it would carry 0,
    // and two notifications would be shown for one agent.
    EXPECT_EQ(server->notifications()[3].replacesID, server->notifications()[2].id);
    EXPECT_EQ(server->notifications()[3].body, QStringLiteral("velquin · dev\ntwo"));
    // One for each agent: the four calls leave two notifications.
    EXPECT_EQ(server->shown().size(), 2u);
    const std::vector<ScheduledAgentNotification> shown = delivered();
    ASSERT_EQ(shown.size(), 2u);
}

TEST_F(FreedesktopNotificationSchedulerTest, WithdrawingClosesOnTheService)
{
    startServer();
    add(request(agent));
    add(request({"local", "p2"}));
    add(request({"local", "p3"}));
    const uint first = server->notifications()[0].id;

    // Pending and delivered are withdrawn separately. The first call and the unknown identifier
    // must not close anything, so a single close reaches the service.
    scheduler->removePending({request(agent).identifier});
    scheduler->removeDelivered({request(agent).identifier, "velquin.agent.unknown.blocked"});
    // Withdrawing returns before the service has closed anything, so the loop has to run until the
    // call arrives.
    ASSERT_TRUE(eventually([&] { return server->closed().size() == 1; }));
    EXPECT_EQ(server->closed()[0], first);
    EXPECT_EQ(delivered().size(), 2u);

    scheduler->removeAll();
    // One close from before and one for each of the two that were left make three; the one already
    // withdrawn is not closed again.
    ASSERT_TRUE(eventually([&] { return server->closed().size() == 3; }));
    EXPECT_TRUE(server->shown().empty());
    EXPECT_TRUE(delivered().empty());
}

// The service can be told to close a notification only by its id, which is not known until Notify
// is answered. The scheduler forgets the notification at once, which the empty list shows, and
// sends the close when the id arrives.
TEST_F(FreedesktopNotificationSchedulerTest, AWithdrawalDuringNotifyClosesOnceTheServiceAnswers)
{
    startServer();
    Task<> posting = scheduler->add(request(agent));
    scheduler->removeDelivered({request(agent).identifier});
    EXPECT_TRUE(delivered().empty());
    test::awaitTask(std::move(posting));
    ASSERT_TRUE(eventually([&] { return server->closed().size() == 1; }));
    EXPECT_TRUE(server->shown().empty());
}

TEST_F(FreedesktopNotificationSchedulerTest, GoingAwayWhileNotifyIsOnItsWayEndsThePostQuietly)
{
    startServer();
    add(request({"local", "p0"}));
    Task<> posting = scheduler->add(request(agent));
    // The scheduler goes away with the call still open. The task must then end without an
    // exception and without touching the destroyed scheduler.
    scheduler.reset();
    test::awaitTask(std::move(posting));
    // The second call was already on its way, so the service has both posts.
    EXPECT_EQ(server->notifications().size(), 2u);
}

// An action key as the service sends it, and the response it has to become.
struct ClickCase {
    const char *name;
    QString actionKey;
    AgentNotificationResponseAction action;
};

class SchedulerClicks : public FreedesktopNotificationSchedulerTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(SchedulerClicks, BecomeResponsesForTheirAgent)
{
    startServer();
    std::vector<AgentNotificationResponse> responses;
    scheduler->setResponseHandler([&](const AgentNotificationResponse &response) { responses.push_back(response); });
    // Registered twice on purpose: were the signals connected a second time, one click would come
    // in as two responses.
    scheduler->registerCategories();
    scheduler->registerCategories();
    add(request(agent));
    const uint id = server->notifications()[0].id;

    // Another program's notification: the signal reaches every client.
    server->emitActionInvoked(id + 100, QStringLiteral("default"));
    // Sent after the foreign click, so a response to that one would have come first and failed the
    // comparison below.
    server->emitActionInvoked(id, GetParam().actionKey);
    ASSERT_TRUE(eventually([&] { return !responses.empty(); }));
    // Handles what is still queued after the first response, so that a duplicate would be counted.
    test::processPendingEvents();
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0], (AgentNotificationResponse{GetParam().action, agent}));
}

// A key that is not known still reaches the handler, as other, with the agent it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerClicks,
    testing::Values(ClickCase{"Body", QStringLiteral("default"), AgentNotificationResponseAction::open},
                    ClickCase{"JumpButton", QStringLiteral("velquin.jump"), AgentNotificationResponseAction::jump},
                    ClickCase{"OtherAction", QStringLiteral("snooze"), AgentNotificationResponseAction::other}),
    [](const testing::TestParamInfo<ClickCase> &info) { return info.param.name; });

TEST_F(FreedesktopNotificationSchedulerTest, ADismissalForgetsTheNotification)
{
    startServer();
    std::vector<AgentNotificationResponse> responses;
    scheduler->setResponseHandler([&](const AgentNotificationResponse &response) { responses.push_back(response); });
    scheduler->registerCategories();
    add(request(agent));
    add(request({"local", "p2"}));

    // Reason 2 means that the person dismissed it, reason 1 that its time ran out. Both make the
    // scheduler forget the notification, but just the first one is reported as a response.
    server->emitNotificationClosed(server->notifications()[0].id, 2);
    server->emitNotificationClosed(server->notifications()[1].id, 1); // expired
    ASSERT_TRUE(eventually([&] { return delivered().empty(); }));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0], (AgentNotificationResponse{AgentNotificationResponseAction::dismiss, agent}));
}

TEST_F(FreedesktopNotificationSchedulerTest, ARestartedServiceSharesNoIdsAndNoCapabilitiesWithTheOldOne)
{
    startServer();
    std::vector<AgentNotificationResponse> responses;
    scheduler->setResponseHandler([&](const AgentNotificationResponse &response) { responses.push_back(response); });
    scheduler->registerCategories();
    add(request(agent));
    add(request({"local", "p2"}));
    // Pins the number on which the rest of the test depends: the new service hands out 1 again.
    ASSERT_EQ(server->notifications()[0].id, 1u);

    TestNotificationServer &restarted = restartServer();
    // The old service did not announce this, so escaping in the next body shows that the
    // capabilities were read again.
    restarted.capabilities << QStringLiteral("body-markup");
    // Another application's notification gets the id our first one had, and is clicked.
    const uint foreign = restarted.Notify(QStringLiteral("Mail"), 0, {}, QStringLiteral("New mail"), {}, {}, {}, -1);
    ASSERT_EQ(foreign, 1u);
    // Taken by its number alone, this click would belong to our first agent; it must not produce a
    // response.
    restarted.emitActionInvoked(foreign, QStringLiteral("default"));

    // Our next post shows with the new service's capabilities, beside the other application's
    // notification, and its click is ours.
    const AgentRef third{"local", "p3"};
    add(request(third, "a < b"));
    ASSERT_GE(restarted.notifications().size(), 2u);
    const TestNotificationServer::NotifyCall &post = restarted.notifications().back();
    EXPECT_EQ(post.body, QStringLiteral("velquin · dev\na &lt; b"));
    // Our post got an id of its own instead of replacing the other application's notification.
    EXPECT_EQ(restarted.shown(), (std::set<uint>{foreign, post.id}));
    restarted.emitActionInvoked(post.id, QStringLiteral("velquin.jump"));
    ASSERT_TRUE(eventually([&] { return !responses.empty(); }));
    test::processPendingEvents();
    // Exactly one response, for the third agent: the foreign click on id 1 left no trace.
    EXPECT_EQ(responses, (std::vector<AgentNotificationResponse>{{AgentNotificationResponseAction::jump, third}}));

    // The old service's notifications went with it: withdrawing them closes nothing of the new one's.
    const std::vector<ScheduledAgentNotification> shown = delivered();
    // The two posts made to the old service are forgotten, although no close signal came for them.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].identifier, request(third).identifier);
    scheduler->removeDelivered({request(agent).identifier, request({"local", "p2"}).identifier});
    scheduler->removeAll();
    ASSERT_TRUE(eventually([&] { return !restarted.closed().empty(); }));
    test::processPendingEvents();
    // A single close, for our own post. Had the old ids been kept, withdrawing the first agent's
    // notification would have closed the other application's.
    EXPECT_EQ(restarted.closed(), std::vector<uint>{post.id});
    EXPECT_TRUE(restarted.shown().contains(foreign));
}

TEST_F(FreedesktopNotificationSchedulerTest, WithoutAServiceNothingIsDeterminedAndPostsFail)
{
    // With no service there is nobody to ask, which counts as not determined rather than as a
    // refusal.
    EXPECT_EQ(test::awaitTask(scheduler->authorizationStatus()), AgentNotificationAuthorization::notDetermined);
    EXPECT_FALSE(test::awaitTask(scheduler->requestAuthorization()));
    EXPECT_THROW(add(request(agent)), NotificationServiceError);
    // A failed post leaves nothing behind that would look delivered or could be withdrawn later.
    EXPECT_TRUE(delivered().empty());

    // The same scheduler has to notice a service that appears after its first attempts failed.
    startServer();
    EXPECT_EQ(test::awaitTask(scheduler->authorizationStatus()), AgentNotificationAuthorization::authorized);
    // Now the service is there but turns the post down, which must end in the same error and leave
    // just as little behind.
    server->refuse = true;
    EXPECT_THROW(add(request(agent)), NotificationServiceError);
    EXPECT_TRUE(delivered().empty());
}

// The hints as they might come back, and the metadata read from them, or none if they are not
// usable.
struct UserInfoCase {
    const char *name;
    QVariantMap userInfo;
    std::optional<AgentNotificationMetadata> metadata;
};

// Needs neither bus nor server, because the function under test is static and works on the map
// alone.
class SchedulerUserInfo : public testing::TestWithParam<UserInfoCase> {};

TEST_P(SchedulerUserInfo, ReadsBackOnlyOurThreeStrings)
{
    EXPECT_EQ(FreedesktopNotificationScheduler::metadata(GetParam().userInfo), GetParam().metadata);
}

// Additional keys such as x do no harm, but each of our three has to be present and be a string.
// The number 7 is refused although QVariant could convert it, and the kind is compared with its
// case, so Blocked is not blocked.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerUserInfo,
    testing::Values(
        UserInfoCase{"Ours",
                     {{"velquin.session-id", "s"}, {"velquin.pane-id", "p"}, {"velquin.event-kind", "done"}, {"x", 1}},
                     AgentNotificationMetadata{{"s", "p"}, AgentNotificationKind::done}},
        UserInfoCase{"CapitalKind",
                     {{"velquin.session-id", "s"}, {"velquin.pane-id", "p"}, {"velquin.event-kind", "Blocked"}},
                     std::nullopt},
        UserInfoCase{"MissingPane", {{"velquin.session-id", "s"}, {"velquin.event-kind", "blocked"}}, std::nullopt},
        UserInfoCase{"NumericSession",
                     {{"velquin.session-id", 7}, {"velquin.pane-id", "p"}, {"velquin.event-kind", "blocked"}},
                     std::nullopt},
        UserInfoCase{"Empty", {}, std::nullopt}),
    [](const testing::TestParamInfo<UserInfoCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
