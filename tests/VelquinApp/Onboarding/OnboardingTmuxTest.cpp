// The test alert end to end against the tmux-backed herdr stand-in: a real scratch tab running the
// velquin program's self-test prompt, answered at its picker; and the same prompt left unanswered
// until the give-up time, in virtual time.

#include "OnboardingFixture.h"

#include "HerdrClient/Support/Async/Sleeper.h"
#include "support/TmuxHerdr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::TmuxHerdr;

// Runs the event loop until `reached` holds or `limit` passes.
bool spinUntil(const std::function<bool()> &reached, std::chrono::milliseconds limit = 20s)
{
    QDeadlineTimer deadline(limit);
    while (!reached()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class OnboardingTmuxTest : public test::OnboardingFixture {
protected:
    void SetUp() override
    {
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        herdrServer.emplace(std::map<std::string, std::string>{{"PI_CODING_AGENT_DIR", folder.file("pi")}});
        SessionDescriptor session = test::localSession("default", true);
        session.serverSocketPath = herdrServer->socketPath();
        sessions->list = {test::sessionFacts(session)};
        services.makeClient = &OnboardingModel::defaultClient;
        services.makeResultPath = &SelfTest::makeResultPath;
        // The program under test, not this test runner.
        services.selfTestCommand = [](const std::string &resultPath) {
            return SelfTest::promptCommand(VELQUIN_EXECUTABLE_PATH, {"selftest", "--prompt"}, resultPath);
        };
    }

    bool tabIsOpen(const std::string &paneID) const { return herdrServer->snapshotPane(paneID).has_value(); }

    std::optional<TmuxHerdr> herdrServer;
};

TEST_F(OnboardingTmuxTest, ThePromptAnsweredAtItsPickerPassesTheTestAndClosesTheTab)
{
    services.clock = std::make_shared<SystemClock>();
    services.sleeper = std::make_shared<TimerSleeper>();
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::sendTestAlert);
    ASSERT_TRUE(spinUntil([&] { return onboarding.selfTest().kind != SelfTestPhase::Kind::opening; }));
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
    const SelfTest::Launch launch = *onboarding.selfTest().launch;
    ASSERT_TRUE(herdrServer->waitForScreen(launch.paneID, "Enter to select", 15s))
        << herdrServer->screen(launch.paneID);

    sessions->needsYou = {AgentRef{"local:default", launch.paneID}};
    ASSERT_TRUE(spinUntil([&] { return onboarding.selfTestAlertAfter().has_value(); }));
    herdrServer->sendKeys(launch.paneID, {"enter"});

    ASSERT_TRUE(spinUntil([&] { return onboarding.selfTest().kind == SelfTestPhase::Kind::answered; }))
        << herdrServer->screen(launch.paneID);
    EXPECT_EQ(onboarding.selfTest().result->index, 0);
    EXPECT_FALSE(onboarding.selfTest().result->keepOpen);
    EXPECT_EQ(onboarding.outcomes().at(SetupStep::test), StepMark::done);
    EXPECT_TRUE(spinUntil([&] { return !tabIsOpen(launch.paneID); }, 5s));
    EXPECT_FALSE(std::filesystem::exists(launch.resultPath));
}

TEST_F(OnboardingTmuxTest, AnUnansweredPromptTimesOutAfterFiveMinutesOfVirtualTime)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::sendTestAlert);
    ASSERT_TRUE(spinUntil([&] {
        sleeper->advance(OnboardingModel::selfTestShellSettle);
        return onboarding.selfTest().kind != SelfTestPhase::Kind::opening;
    }));
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
    const SelfTest::Launch launch = *onboarding.selfTest().launch;
    ASSERT_TRUE(herdrServer->waitForScreen(launch.paneID, "Enter to select", 15s));

    for (std::chrono::nanoseconds passed{}; passed <= OnboardingModel::selfTestGiveUp + 1s;
         passed += OnboardingModel::selfTestPollPeriod) {
        sleeper->advance(OnboardingModel::selfTestPollPeriod);
        test::processPendingEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return onboarding.selfTest().kind == SelfTestPhase::Kind::failed; }));
    EXPECT_EQ(onboarding.selfTest().failure, SelfTestFailure::timedOut());
    EXPECT_EQ(onboarding.selfTest().failure->lede(), "No answer arrived in 5 minutes. The scratch tab was closed.");
    EXPECT_EQ(onboarding.outcomes().at(SetupStep::test), StepMark::warn);
    EXPECT_TRUE(spinUntil([&] { return !tabIsOpen(launch.paneID); }, 5s));
}

} // namespace
} // namespace velquin
