/*
 * Checks how the notification controller asks for permission, holds requests, skips duplicates,
 * withdraws notifications and passes on clicks. A fake scheduler plays the desktop's notification
 * centre: it keeps delivered and pending lists, counts calls and can refuse, fail or leave the
 * permission question open. Posts start asynchronous tasks, so a test sets up the fake, calls the
 * controller, runs settle() and only then looks at the results. Expected identifiers come from the
 * real payload builder, so these tests do not depend on how an identifier is spelled.
 */
#include "VelquinApp/Alerts/AgentNotificationController.h"

#include "HerdrClient/Support/Async/Wakeup.h"
#include "VelquinApp/Alerts/AgentNotificationPayloadBuilder.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Auth = AgentNotificationAuthorization;
namespace Builder = AgentNotificationPayloadBuilder;

// A notification centre in memory. The permission question can be held open until the test
// answers it, so overlapping posts can be driven step by step.
class FakeScheduler final : public AgentNotificationScheduling {
public:
    const ResponseHandler &responseHandler() const override { return handler; }
    void setResponseHandler(ResponseHandler value) override { handler = std::move(value); }
    void registerCategories() override { ++categoryRegistrations; }
    Task<AgentNotificationAuthorization> authorizationStatus() override
    {
        // Counted so that a test can show a path decided without reading the permission at all.
        ++statusReads;
        co_return status;
    }
    Task<bool> requestAuthorization() override
    {
        ++questions;
        if (holdQuestion) {
            // The coroutine waits on a local copy; answerQuestion() fires the member and so lets
            // it go on.
            const Wakeup answered = question;
            co_await answered;
        }
        // The answer is stored before a possible throw, so a controller that reads the status
        // again after a failed question sees this value.
        status = answer;
        if (questionFails)
            throw std::runtime_error("no answer");
        co_return answer == Auth::authorized;
    }
    Task<> add(AgentNotificationRequest request) override
    {
        // Recorded before the refusal, so added counts attempts, while delivered holds only what
        // was accepted.
        added.push_back(request);
        if (refuse)
            throw std::runtime_error("refused");
        // An accepted request replaces a shown notification with the same identifier, so the list
        // never holds two entries for one identifier through this path.
        std::erase_if(delivered, [&](const auto &shown) { return shown.identifier == request.identifier; });
        delivered.push_back({request.identifier, request.title, request.subtitle, request.body, request.metadata});
        co_return;
    }
    // Copies first: g++ 12 moves out of a data member named in a co_return.
    Task<std::vector<ScheduledAgentNotification>> deliveredNotifications() override
    {
        std::vector<ScheduledAgentNotification> copy = delivered;
        co_return copy;
    }
    Task<std::vector<ScheduledAgentNotification>> pendingNotifications() override
    {
        std::vector<ScheduledAgentNotification> copy = pending;
        co_return copy;
    }
    void removeDelivered(const std::vector<std::string> &identifiers) override
    {
        log.push_back("delivered");
        // Only the delivered removal records its identifiers. A withdrawal that calls both
        // removals therefore leaves one entry here and two in the log.
        withdrawn.push_back(identifiers);
        remove(delivered, identifiers);
    }
    void removePending(const std::vector<std::string> &identifiers) override
    {
        log.push_back("pending");
        remove(pending, identifiers);
    }
    void removeAll() override { ++removeAllCalls; }

    void answerQuestion() { question.fire(); }

    // By default permission is already granted, so a post goes straight to add() without a
    // question.
    Auth status = Auth::authorized;
    Auth answer = Auth::authorized;
    bool holdQuestion = false;
    bool questionFails = false;
    bool refuse = false;
    Wakeup question;
    ResponseHandler handler;
    int categoryRegistrations = 0;
    int statusReads = 0;
    int questions = 0;
    int removeAllCalls = 0;
    std::vector<AgentNotificationRequest> added;
    std::vector<ScheduledAgentNotification> delivered;
    std::vector<ScheduledAgentNotification> pending;
    // The identifiers of each withdrawal, and the order of the two removals.
    std::vector<std::vector<std::string>> withdrawn;
    std::vector<std::string> log;

private:
    static void remove(std::vector<ScheduledAgentNotification> &list, const std::vector<std::string> &identifiers)
    {
        std::erase_if(list, [&](const auto &shown) {
            return std::find(identifiers.begin(), identifiers.end(), shown.identifier) != identifiers.end();
        });
    }
};

// Builds a blocked row for an agent. The summary is set after construction, so it replaces
// whatever the model made from its input and a test can control the body text directly.
InteractionAttentionDisplayModel row(const AgentRef &agent, std::string summary = "Allow edit?")
{
    InteractionAttentionDisplayModel::Input input;
    input.paneID = agent.paneID;
    input.sessionID = agent.sessionID;
    input.agentName = "claude-" + agent.paneID;
    input.workspaceLabel = "velquin";
    input.status = RollupStatus::blocked;
    InteractionAttentionDisplayModel item(input);
    item.summary = std::move(summary);
    return item;
}

// What the centre would list after a post for this agent: the real request, reduced to the fields
// a listed notification has. The interruption level is not among them, so the two flags passed
// here leave no trace in the result.
ScheduledAgentNotification shown(const AgentRef &agent, AgentNotificationKind kind)
{
    const AgentNotificationRequest request = Builder::request(row(agent), kind, true, false);
    return {request.identifier, request.title, request.subtitle, request.body, request.metadata};
}

// A notification of some other program: its metadata is empty, so it names no agent.
ScheduledAgentNotification foreign(std::string identifier) { return {std::move(identifier), "Mail", "", "Hi", {}}; }

class AgentNotificationControllerTest : public testing::Test {
protected:
    // Runs tasks that are still queued while the controller, scheduler and settings exist; the
    // members are destroyed only after this.
    void TearDown() override { test::processPendingEvents(); }

    // Lets every started task run to its next real suspension.
    void settle() { test::processPendingEvents(); }

    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    // Declared after the settings and the scheduler it is built from, so it is destroyed before
    // them.
    AgentNotificationController controller{&settings, scheduler};
    const AgentRef a{"local", "p1"};
    const AgentRef b{"local", "p2"};
    // Has the same pane id as the first agent but another session, which exposes any match made on
    // the pane alone.
    const AgentRef remote{"ssh:dev", "p1"};
};

TEST_F(AgentNotificationControllerTest, TheFirstPostAsksAndTheAnswerDecidesEveryHeldRequest)
{
    // Each round uses a new fake and a new controller, so counters start from zero and the first
    // answer cannot leak into the second round.
    for (const Auth answer : {Auth::authorized, Auth::denied}) {
        SCOPED_TRACE(static_cast<int>(answer));
        scheduler = std::make_shared<FakeScheduler>();
        AgentNotificationController asking{&settings, scheduler};
        scheduler->status = Auth::notDetermined;
        scheduler->answer = answer;
        // Keeps the first post suspended inside the question, which opens the window for the
        // overlapping posts below.
        scheduler->holdQuestion = true;

        asking.post(row(a, "first"), AgentNotificationKind::blocked);
        settle();
        ASSERT_TRUE(asking.authorizationRequestInFlight());
        // A second post while the question is open waits too, and asks nothing.
        asking.post(row(a, "second"), AgentNotificationKind::blocked);
        asking.post(row(b), AgentNotificationKind::blocked);
        settle();
        EXPECT_EQ(scheduler->questions, 1);
        // Three posts leave two held requests: "second" took the place of "first" under the same
        // identifier, and the other agent has its own.
        EXPECT_EQ(asking.deferredRequests().size(), 2u);
        EXPECT_EQ(asking.authorization(), Auth::notDetermined);

        // Lets the suspended question finish; the settle() after it runs both the answer and the
        // delivery or dropping of what was held.
        scheduler->answerQuestion();
        settle();
        EXPECT_FALSE(asking.authorizationRequestInFlight());
        EXPECT_EQ(asking.authorization(), answer);
        EXPECT_TRUE(asking.deferredRequests().empty());
        if (answer == Auth::authorized) {
            ASSERT_EQ(scheduler->added.size(), 2u);
            // The latest request per identifier.
            const auto addedA = std::find_if(scheduler->added.begin(), scheduler->added.end(),
                                             [&](const auto &r) { return r.metadata.ref == a; });
            ASSERT_NE(addedA, scheduler->added.end());
            EXPECT_EQ(addedA->body, "second");
        } else {
            // A denial drops the held requests, and a later post is neither added, held nor
            // followed by another question.
            EXPECT_TRUE(scheduler->added.empty());
            asking.post(row(a), AgentNotificationKind::blocked);
            settle();
            EXPECT_TRUE(scheduler->added.empty());
            EXPECT_TRUE(asking.deferredRequests().empty());
            EXPECT_EQ(scheduler->questions, 1);
        }
    }
}

TEST_F(AgentNotificationControllerTest, AFailedQuestionReadsTheStateAgainAndKeepsWhatWaits)
{
    scheduler->status = Auth::notDetermined;
    // The status becomes this value before the fake throws, so the controller's second read still
    // finds the permission undecided.
    scheduler->answer = Auth::notDetermined;
    scheduler->questionFails = true;
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    EXPECT_EQ(controller.authorization(), Auth::notDetermined);
    // An undecided state keeps the request for a later answer, and the in-flight flag is cleared
    // although the question threw. A flag left standing would make later posts wait for a question
    // that is no longer open.
    EXPECT_EQ(controller.deferredRequests().size(), 1u);
    EXPECT_FALSE(controller.authorizationRequestInFlight());
}

// One row of switch and permission with its expected result. A statusReads of 0 means the switch
// was checked before the permission was even read.
struct PostCase {
    const char *name;
    bool notificationsEnabled;
    Auth status;
    std::size_t added;
    int statusReads;
};

class ControllerPosts : public AgentNotificationControllerTest, public testing::WithParamInterface<PostCase> {};

TEST_P(ControllerPosts, DeliverOnlyWhenSwitchedOnAndAllowed)
{
    settings.setNotificationsEnabled(GetParam().notificationsEnabled);
    scheduler->status = GetParam().status;
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    EXPECT_EQ(scheduler->added.size(), GetParam().added);
    EXPECT_EQ(scheduler->statusReads, GetParam().statusReads);
    // None of the rows is notDetermined, the state in which a post asks. An unknown permission in
    // particular neither asks nor holds the request.
    EXPECT_EQ(scheduler->questions, 0);
    EXPECT_TRUE(controller.deferredRequests().empty());
}

// The last argument turns each row's name into the test name suffix, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, ControllerPosts,
                         testing::Values(PostCase{"Allowed", true, Auth::authorized, 1, 1},
                                         PostCase{"SwitchedOffReadsNothing", false, Auth::authorized, 0, 0},
                                         PostCase{"Refused", true, Auth::denied, 0, 1},
                                         PostCase{"Unknown", true, Auth::unknown, 0, 1}),
                         [](const testing::TestParamInfo<PostCase> &info) { return info.param.name; });

TEST_F(AgentNotificationControllerTest, ARepeatedPostIsAddedOnceAndANewSummaryReplacesIt)
{
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    ASSERT_EQ(scheduler->added.size(), 1u);

    // The same identifier in the pending list also counts as shown.
    scheduler->pending = std::exchange(scheduler->delivered, {});
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    ASSERT_EQ(scheduler->added.size(), 1u);

    controller.post(row(a, "Allow a different edit?"), AgentNotificationKind::blocked);
    settle();
    ASSERT_EQ(scheduler->added.size(), 2u);
    // The identifier comes from agent and kind, not from the text, so the new summary replaces the
    // old notification instead of standing beside it.
    EXPECT_EQ(scheduler->added[1].identifier, scheduler->added[0].identifier);
}

TEST_F(AgentNotificationControllerTest, AnEntryWithoutOurUserInfoNeverCountsAsADuplicate)
{
    const AgentNotificationRequest request = Builder::request(row(a), AgentNotificationKind::blocked, true, false);
    // Identifier and texts match the coming post exactly; only the metadata is empty. The
    // comparison must include the metadata, or this post would be skipped.
    scheduler->delivered.push_back({request.identifier, request.title, request.subtitle, request.body, {}});
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    EXPECT_EQ(scheduler->added.size(), 1u);
}

TEST_F(AgentNotificationControllerTest, ADoneRequestWithdrawsTheBlockedOneFirstEvenAsADuplicate)
{
    // The done notification is already shown, so the post adds nothing, yet the agent's blocked
    // one still has to go.
    scheduler->delivered = {shown(a, AgentNotificationKind::blocked), shown(a, AgentNotificationKind::done)};
    controller.post(row(a), AgentNotificationKind::done);
    settle();
    EXPECT_TRUE(scheduler->added.empty());
    ASSERT_EQ(scheduler->withdrawn.size(), 1u);
    EXPECT_EQ(scheduler->withdrawn[0],
              (std::vector<std::string>{Builder::identifier(a, AgentNotificationKind::blocked)}));
    // Pending entries are removed before delivered ones, and the order is part of what the test
    // fixes.
    EXPECT_EQ(scheduler->log, (std::vector<std::string>{"pending", "delivered"}));
    EXPECT_EQ(scheduler->delivered, (std::vector{shown(a, AgentNotificationKind::done)}));
}

TEST_F(AgentNotificationControllerTest, AFailedAddIsSwallowed)
{
    scheduler->refuse = true;
    // The exception from add() must end inside the controller's task. The single entry in added
    // shows that the attempt was made and not repeated.
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    EXPECT_EQ(scheduler->added.size(), 1u);
    EXPECT_TRUE(scheduler->delivered.empty());
}

// The agents still blocked in the session, and the identifiers expected to be withdrawn, in this
// order.
struct ReconcileCase {
    const char *name;
    std::unordered_set<AgentRef> active;
    std::vector<std::string> withdrawn;
};

class ControllerReconciles : public AgentNotificationControllerTest,
                             public testing::WithParamInterface<ReconcileCase> {};

TEST_P(ControllerReconciles, WithdrawOnlyThatSessionsBlockedNotificationsOfAgentsNoLongerBlocked)
{
    // The lists mix what may go with what must stay: a done notification, another session's
    // blocked one and a foreign one. The first agent's blocked notification stands in both lists
    // but is expected only once in the withdrawal.
    scheduler->delivered = {shown(a, AgentNotificationKind::blocked), shown(a, AgentNotificationKind::done),
                            shown(remote, AgentNotificationKind::blocked), foreign("mail.1")};
    scheduler->pending = {shown(b, AgentNotificationKind::blocked), shown(a, AgentNotificationKind::blocked)};
    controller.reconcileBlocked("local", GetParam().active);
    settle();
    // With nothing to withdraw, the removal is not called at all, not even with an empty list.
    if (GetParam().withdrawn.empty()) {
        EXPECT_TRUE(scheduler->withdrawn.empty());
        return;
    }
    ASSERT_EQ(scheduler->withdrawn.size(), 1u);
    EXPECT_EQ(scheduler->withdrawn[0], GetParam().withdrawn);
    EXPECT_EQ(scheduler->log, (std::vector<std::string>{"pending", "delivered"}));
}

// With one of the two agents active, say p1, only p2's identifier is withdrawn; with none active
// both go, p1 before p2.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerReconciles,
    testing::Values(ReconcileCase{"NoneActive",
                                  {},
                                  {Builder::identifier({"local", "p1"}, AgentNotificationKind::blocked),
                                   Builder::identifier({"local", "p2"}, AgentNotificationKind::blocked)}},
                    ReconcileCase{"OneActive",
                                  {AgentRef{"local", "p1"}},
                                  {Builder::identifier({"local", "p2"}, AgentNotificationKind::blocked)}},
                    ReconcileCase{"AllActive", {AgentRef{"local", "p1"}, AgentRef{"local", "p2"}}, {}}),
    [](const testing::TestParamInfo<ReconcileCase> &info) { return info.param.name; });

TEST_F(AgentNotificationControllerTest, RemovingASessionTakesBothKindsOfItsOwnAndNothingElse)
{
    scheduler->delivered = {shown(a, AgentNotificationKind::blocked), shown(a, AgentNotificationKind::done),
                            shown(remote, AgentNotificationKind::blocked), foreign("mail.1")};
    // A string removes by session. The remote agent shares the pane id p1 and still keeps its
    // notification.
    controller.removeNotifications(std::string("local"));
    settle();
    ASSERT_EQ(scheduler->withdrawn.size(), 1u);
    EXPECT_EQ(scheduler->withdrawn[0], (std::vector<std::string>{Builder::identifier(a, AgentNotificationKind::blocked),
                                                                 Builder::identifier(a, AgentNotificationKind::done)}));

    // A session without notifications causes no removal call, so the count stays at 1.
    controller.removeNotifications(std::string("nobody"));
    settle();
    EXPECT_EQ(scheduler->withdrawn.size(), 1u);
}

TEST_F(AgentNotificationControllerTest, RemovingAnAgentWithdrawsBothIdentifiersWithoutReading)
{
    // There is no settle() here: both identifiers follow from the agent alone, so the removal
    // happens within the call. The lists are empty too, which shows that the identifiers are not
    // looked up there.
    controller.removeNotifications(a);
    EXPECT_EQ(scheduler->log, (std::vector<std::string>{"pending", "delivered"}));
    ASSERT_EQ(scheduler->withdrawn.size(), 1u);
    EXPECT_EQ(scheduler->withdrawn[0], (std::vector<std::string>{Builder::identifier(a, AgentNotificationKind::blocked),
                                                                 Builder::identifier(a, AgentNotificationKind::done)}));
}

TEST_F(AgentNotificationControllerTest, ClicksWaitForTheHandlerOncePerAgent)
{
    // Installs the response handler in the scheduler and registers the categories once; without it
    // a click would have nowhere to go.
    controller.start();
    ASSERT_TRUE(scheduler->handler);
    EXPECT_EQ(scheduler->categoryRegistrations, 1);
    scheduler->handler({AgentNotificationResponseAction::open, a});
    scheduler->handler({AgentNotificationResponseAction::jump, a});
    scheduler->handler({AgentNotificationResponseAction::jump, b});
    // Neither a dismissal nor a notification that is not ours opens anything.
    scheduler->handler({AgentNotificationResponseAction::dismiss, remote});
    scheduler->handler({AgentNotificationResponseAction::other, remote});
    scheduler->handler({AgentNotificationResponseAction::open, std::nullopt});
    // Open and jump on the same agent queue it once, and the queue keeps the order of the first
    // clicks.
    EXPECT_EQ(controller.queuedActions(), (std::vector{a, b}));

    std::vector<AgentRef> opened;
    // Setting the handler delivers the waiting clicks at once, within the call, and empties the
    // queue.
    controller.setActionHandler([&](const AgentRef &agent) { opened.push_back(agent); });
    EXPECT_EQ(opened, (std::vector{a, b}));
    EXPECT_TRUE(controller.queuedActions().empty());

    // With a handler in place a click goes straight to it and is not queued.
    scheduler->handler({AgentNotificationResponseAction::jump, remote});
    EXPECT_EQ(opened, (std::vector{a, b, remote}));
}

TEST_F(AgentNotificationControllerTest, StopForgetsClicksAndHeldRequestsAndWithdrawsEverything)
{
    controller.start();
    settle();
    // Changed only after start() has settled, so its own status read is over and the post below is
    // the one that finds the permission undecided.
    scheduler->status = Auth::notDetermined;
    scheduler->answer = Auth::notDetermined;
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    // Makes sure something is really held, since otherwise the empty list after stop() would prove
    // nothing.
    ASSERT_EQ(controller.deferredRequests().size(), 1u);
    const auto handler = scheduler->handler;
    handler({AgentNotificationResponseAction::open, a});
    ASSERT_EQ(controller.queuedActions().size(), 1u);

    controller.stop();
    EXPECT_FALSE(scheduler->handler);
    EXPECT_TRUE(controller.deferredRequests().empty());
    EXPECT_TRUE(controller.queuedActions().empty());
    EXPECT_EQ(scheduler->removeAllCalls, 1);

    std::vector<AgentRef> opened;
    // A handler set after stop() receives none of the earlier clicks, because the queue was
    // emptied and not just paused.
    controller.setActionHandler([&](const AgentRef &agent) { opened.push_back(agent); });
    EXPECT_TRUE(opened.empty());
}

TEST_F(AgentNotificationControllerTest, TheSwitchDropsOrAsks)
{
    scheduler->status = Auth::notDetermined;
    scheduler->answer = Auth::notDetermined;
    controller.post(row(a), AgentNotificationKind::blocked);
    settle();
    // Later checks compare with this count, so they do not depend on how many questions the post
    // itself asked.
    const int questionsAfterPost = scheduler->questions;
    ASSERT_EQ(controller.deferredRequests().size(), 1u);

    // Switching off drops the held request and asks nothing. The setting is changed first, because
    // settingsDidChange() acts on the value it finds.
    settings.setNotificationsEnabled(false);
    controller.settingsDidChange();
    settle();
    EXPECT_TRUE(controller.deferredRequests().empty());
    EXPECT_EQ(scheduler->questions, questionsAfterPost);

    // Switching on while the permission is undecided asks once more, and this time the fake grants
    // it.
    scheduler->answer = Auth::authorized;
    settings.setNotificationsEnabled(true);
    controller.settingsDidChange();
    settle();
    EXPECT_EQ(scheduler->questions, questionsAfterPost + 1);
    EXPECT_EQ(controller.authorization(), Auth::authorized);
}

TEST_F(AgentNotificationControllerTest, StartAndTheStoredReadNeverAsk)
{
    scheduler->status = Auth::notDetermined;
    controller.start();
    settle();
    EXPECT_EQ(controller.authorization(), Auth::notDetermined);
    // Reading the stored permission reports notDetermined as it is and does not turn into a
    // question.
    EXPECT_EQ(test::awaitTask(controller.refreshStoredAuthorization()), Auth::notDetermined);
    EXPECT_EQ(scheduler->questions, 0);

    settings.setNotificationsEnabled(false);
    // Setup is the path that does ask. It also turns the notifications switch back on, and it
    // returns the permission that results from the answer.
    EXPECT_EQ(test::awaitTask(controller.requestFromSetup()), Auth::authorized);
    EXPECT_TRUE(settings.notificationsEnabled());
    EXPECT_EQ(scheduler->questions, 1);
}

TEST_F(AgentNotificationControllerTest, OnlyARealChangeOfThePermissionNotifies)
{
    QSignalSpy changes(&controller, &AgentNotificationControlling::authorizationChanged);
    // The first read moves the state to denied and signals; the second finds denied again and
    // stays silent, so two reads give one signal.
    scheduler->status = Auth::denied;
    (void)test::awaitTask(controller.refreshStoredAuthorization());
    (void)test::awaitTask(controller.refreshStoredAuthorization());
    EXPECT_EQ(changes.count(), 1);
    scheduler->status = Auth::authorized;
    (void)test::awaitTask(controller.refreshStoredAuthorization());
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace velquin
