// The stand-in notification permission of UI automation: a request takes four seconds of the
// injected sleeper's time, then grants the switch's answer; a revoke is undone by the next request.
#include "VelquinApp/Alerts/FakeNotificationAuthorizer.h"

#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Authorization = AgentNotificationAuthorization;

// Keeps a request running on the event loop so the test can look at it before it ends.
struct Pending {
    // Empty while the request is still waiting, so testing the optional itself tells waiting from
    // finished.
    std::optional<Authorization> result;
};

// Both parameters are taken by value, so the coroutine keeps its own share of `pending` and can
// still write the result when a test ignores what `startRequest` returned.
Task<> drive(Task<Authorization> request, std::shared_ptr<Pending> pending)
{
    const Authorization result = co_await request;
    pending->result = result;
}

class FakeNotificationAuthorizerTest : public testing::Test {
protected:
    // Starts a request and lets every queued call run.
    std::shared_ptr<Pending> startRequest(FakeNotificationAuthorizer &authorizer)
    {
        auto pending = std::make_shared<Pending>();
        // The task returned here is not kept; the outcome is read only through `pending`.
        drive(authorizer.requestFromSetup(), pending);
        QCoreApplication::processEvents();
        return pending;
    }
    void advance(std::chrono::milliseconds by)
    {
        // Ending a sleep may only queue the next step, and that step may queue another, so the
        // event loop is turned three times to let the chain run out.
        sleeper->advance(by);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // Must stay above `sleeper`, whose initializer uses it.
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);
};

TEST_F(FakeNotificationAuthorizerTest, TheSwitchValueDenyAloneDenies)
{
    // The match is exact: another case, a trailing space or an empty value all grant.
    const struct {
        const char *value;
        Authorization expected;
    } cases[] = {
        {"deny", Authorization::denied},     {"", Authorization::authorized},      {"1", Authorization::authorized},
        {"Deny", Authorization::authorized}, {"deny ", Authorization::authorized}, {"allow", Authorization::authorized},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FakeNotificationAuthorizer::answerFor(c.value), c.expected) << '"' << c.value << '"';
}

TEST_F(FakeNotificationAuthorizerTest, ARequestGrantsTheAnswerAfterFourSecondsAndRefreshingChangesNothing)
{
    // Each answer gets a fresh authorizer, since the test has to begin at `notDetermined`.
    for (const Authorization answer : {Authorization::denied, Authorization::authorized}) {
        FakeNotificationAuthorizer authorizer(answer, sleeper);
        EXPECT_EQ(authorizer.authorization(), Authorization::notDetermined);
        EXPECT_EQ(test::awaitTask(authorizer.refreshStoredAuthorization()), Authorization::notDetermined);

        const std::shared_ptr<Pending> pending = startRequest(authorizer);
        // 3999 ms and then 1 ms pin the boundary: nothing may change before the full 4000 ms have
        // passed.
        advance(3999ms);
        EXPECT_FALSE(pending->result) << "still waiting just before four seconds";
        EXPECT_EQ(authorizer.authorization(), Authorization::notDetermined);

        advance(1ms);
        EXPECT_EQ(pending->result, answer);
        EXPECT_EQ(authorizer.authorization(), answer);
        EXPECT_EQ(test::awaitTask(authorizer.refreshStoredAuthorization()), answer);
    }
    // Both rounds share one sleeper, so two entries mean one sleep per request and none for the
    // refreshes.
    EXPECT_EQ(sleeper->requestedDurations(), (std::vector<std::chrono::nanoseconds>{4s, 4s}));
}

TEST_F(FakeNotificationAuthorizerTest, ARevokeHoldsUntilTheNextRequestTurnsItBack)
{
    FakeNotificationAuthorizer authorizer(Authorization::authorized, sleeper);
    startRequest(authorizer);
    advance(4s);
    ASSERT_EQ(authorizer.authorization(), Authorization::authorized);

    // Changes only the current state. The answer given at construction stays `authorized`, which
    // is why the next request turns the revoke back.
    authorizer.setAuthorization(Authorization::denied);
    EXPECT_EQ(authorizer.authorization(), Authorization::denied);
    EXPECT_EQ(test::awaitTask(authorizer.refreshStoredAuthorization()), Authorization::denied);

    const std::shared_ptr<Pending> again = startRequest(authorizer);
    EXPECT_EQ(authorizer.authorization(), Authorization::denied) << "the wait comes first";
    advance(4s);
    EXPECT_EQ(again->result, Authorization::authorized);
    EXPECT_EQ(authorizer.authorization(), Authorization::authorized);
}

TEST_F(FakeNotificationAuthorizerTest, AWaitEndedByTheAuthorizerGoingAwayStillFinishesWithTheAnswer)
{
    // Held by pointer so the test can destroy it while its request is still waiting.
    auto authorizer = std::make_unique<FakeNotificationAuthorizer>(Authorization::denied, sleeper);
    const std::shared_ptr<Pending> pending = startRequest(*authorizer);
    // The clock is not advanced here, so the result can only come from the wait being cut short,
    // not from four seconds passing.
    authorizer.reset();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(pending->result, Authorization::denied);
    // No sleep may be left behind on the sleeper, which outlives the authorizer.
    EXPECT_EQ(sleeper->pendingCount(), 0u);
}

} // namespace
} // namespace velquin
