// The test alert's driver against a scripted herdr, in virtual time: which session it uses, how it
// watches the vadoz, when it gives up, and that the scratch tab is closed in every branch but the
// one that asks to keep it.

#include "OnboardingFixture.h"

#include "HerdrClient/Protocol/HerdrError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::OnboardingFixture;
using test::report;

// Drives the self-test from the button press to an answer, a failure or a cancellation. start()
// opens the tab and passes the shell's settle time; the test then plays the outside world by
// changing sessions->needsYou or sessions->selection, or by writing the result file with answer(),
// and poll() gives the driver the time to notice. Each advance of the sleeper is followed by
// settle(), so that the work it releases has run before any state is read. The clean-up checks
// compare closedTabs(), which is built from the recorded tab.close requests.
class OnboardingSelfTestTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        sessions->list = {test::sessionFacts(test::localSession("default", true))};
        // The model exists before the test body runs, so tests that replace sessions->list
        // afterwards rely on the list being read when the alert is sent.
        makeModel();
    }

    // Opens the scratch tab: past the shell's settle time.
    void start()
    {
        model->perform(OnboardingAction::sendTestAlert);
        // Lets the tab open and the driver reach its wait for the shell, so that the advance below
        // has a wait to release.
        settle();
        sleeper->advance(OnboardingModel::selfTestShellSettle);
        settle();
    }

    void answer(std::int64_t index, std::string label, bool keepOpen) const
    {
        // The last path belongs to the newest test, so after a second start() this answers that
        // one. The stream is a temporary, flushed and closed at the end of the statement, so the
        // file is complete before the driver polls again.
        std::ofstream(resultPaths.back()) << SelfTest::Result{index, std::move(label), keepOpen}.encode().serialized();
    }

    // Moves virtual time on by one poll at a time, so the driver sees every step.
    void poll(std::chrono::nanoseconds total)
    {
        // A total that is not a multiple of the poll period is rounded up to the next whole
        // period.
        for (std::chrono::nanoseconds passed{}; passed < total; passed += OnboardingModel::selfTestPollPeriod) {
            sleeper->advance(OnboardingModel::selfTestPollPeriod);
            settle();
        }
    }

    std::vector<std::string> closedTabs() const
    {
        std::vector<std::string> tabs;
        // Order and repeats are kept, so a tab closed twice shows up twice.
        for (const auto &request : herdr->requests("tab.close"))
            tabs.push_back(*request.params.member("tab_id")->stringValue());
        return tabs;
    }

    AgentRef testPane(const std::string &paneID = "p1") const { return AgentRef{"local:default", paneID}; }
};

TEST_F(OnboardingSelfTestTest, WithOnlyARemoteSessionTheTestFailsAtOnce)
{
    sessions->list = {test::sessionFacts(test::remoteSession("me@box", "default"))};
    model->perform(OnboardingAction::sendTestAlert);
    // There is no settle() before this check: perform() itself finds that no local session exists,
    // before any request goes out.
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::failed);
    EXPECT_EQ(model->selfTest().failure, SelfTestFailure::noLocalSession());
    EXPECT_EQ(model->selfTest().failure->lede(), "No herdr session is connected.");
    EXPECT_EQ(model->outcomes().at(SetupStep::test), StepMark::warn);
    EXPECT_TRUE(herdr->requests().empty());
}

TEST_F(OnboardingSelfTestTest, TheDefaultLocalSessionIsUsedEvenWhenListedSecond)
{
    sessions->list = {test::sessionFacts(test::localSession("work")),
                      test::sessionFacts(test::localSession("default", true))};
    start();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].first, HerdrEndpoint::unixSocket("/run/herdr/default.sock"));
    EXPECT_EQ(clients[0].second, OnboardingModel::selfTestRequestTimeoutSeconds);
    EXPECT_EQ(model->selfTest().sessionID, "local:default");
    const auto typed = herdr->requests("pane.send_text");
    ASSERT_EQ(typed.size(), 1u);
    // Each word is quoted by itself for the shell. The path is the same one that answer() writes
    // to, which ties the typed command to the file the driver watches.
    EXPECT_EQ(*typed[0].params.member("text")->stringValue(),
              "'velquin' 'selftest' '--prompt' '--result' '" + resultPaths.back() + "'");
}

TEST_F(OnboardingSelfTestTest, TheAlertDelayIsTakenOnceAndSurvivesTheAnswer)
{
    start();
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::waiting);
    poll(3400ms);
    sessions->needsYou = {testPane()};
    poll(200ms);
    ASSERT_TRUE(model->selfTestAlertAfter());
    // The pane starts to need the user after 3.4 seconds and is noticed during the next 200 ms, so
    // anything from 3.4 to 3.6 is right; 0.21 adds a little for rounding.
    EXPECT_NEAR(*model->selfTestAlertAfter(), 3.4, 0.21);
    const double alertAfter = *model->selfTestAlertAfter();

    // The alert clears and the pane is selected, which the driver reports as an open card. Polling
    // on for a second must not take the delay a second time.
    sessions->needsYou.clear();
    sessions->selection = testPane();
    poll(1s);
    EXPECT_TRUE(model->selfTest().cardOpen);
    EXPECT_EQ(model->selfTestAlertAfter(), alertAfter);

    answer(1, "Something looks wrong", true);
    poll(200ms);
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::answered);
    EXPECT_EQ(model->selfTestAlertAfter(), alertAfter);
    EXPECT_EQ(model->outcomes().at(SetupStep::test), StepMark::done) << "any answer passes the step";
}

struct AnswerCase {
    const char *name;
    bool keepOpen;
    std::vector<std::string> closed;
};

// GoogleTest finds this function by its argument type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const AnswerCase &value, std::ostream *out) { *out << value.name; }

class SelfTestAnswerTest : public OnboardingSelfTestTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(SelfTestAnswerTest, AnAnswerClosesTheTabUnlessItAsksToKeepItAndTheResultFileGoes)
{
    start();
    answer(GetParam().keepOpen ? 1 : 0, "answer", GetParam().keepOpen);
    poll(200ms);
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::answered);
    EXPECT_EQ(model->selfTest().result, (SelfTest::Result{GetParam().keepOpen ? 1 : 0, "answer", GetParam().keepOpen}));
    EXPECT_EQ(closedTabs(), GetParam().closed);
    EXPECT_FALSE(std::filesystem::exists(resultPaths.back()));
    EXPECT_FALSE(model->isSelfTestRunning());
}

// The case names become part of the test names, where GoogleTest does not accept spaces, hence the
// joined words.
INSTANTIATE_TEST_SUITE_P(Answers, SelfTestAnswerTest,
                         testing::Values(AnswerCase{"ItWorks", false, {"t1"}}, AnswerCase{"KeepOpen", true, {}}),
                         [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingSelfTestTest, NoAnswerClosesTheTabOnceJustAfterFiveMinutes)
{
    start();
    // start() has already used up the shell's settle time, so the limit is counted from after it:
    // the whole period can pass here without the test ending.
    poll(OnboardingModel::selfTestGiveUp);
    EXPECT_TRUE(closedTabs().empty()) << "exactly 300 seconds is not yet too late";
    poll(200ms);
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::failed);
    EXPECT_EQ(model->selfTest().failure, SelfTestFailure::timedOut());
    EXPECT_EQ(model->selfTest().failure->title(), "No answer within 5 minutes");
    EXPECT_EQ(model->selfTest().failure->lede(), "No answer arrived in 5 minutes. The scratch tab was closed.");
    EXPECT_EQ(closedTabs(), std::vector<std::string>{"t1"});
    EXPECT_EQ(model->outcomes().at(SetupStep::test), StepMark::warn);
    // Polling on after the failure must not close the tab again, and the empty sleeper shows that
    // the driver's loop has ended and is not still waiting.
    poll(1s);
    EXPECT_EQ(closedTabs().size(), 1u);
    EXPECT_EQ(sleeper->pendingCount(), 0u);
}

TEST_F(OnboardingSelfTestTest, SendingAgainCancelsTheWaitingTestAndOpensANewTab)
{
    start();
    const std::string firstResult = resultPaths.back();
    start();
    EXPECT_EQ(closedTabs(), std::vector<std::string>{"t1"});
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::waiting);
    EXPECT_EQ(model->selfTest().launch->tabID, "t2");
    EXPECT_NE(resultPaths.back(), firstResult);
    // The parent directory has to go as well as the file, so a test must not share its directory
    // with the next one.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(firstResult).parent_path()));
}

TEST_F(OnboardingSelfTestTest, CancellingClosesTheTabAndLeavesThePhaseAndMark)
{
    start();
    const SelfTestPhase waiting = model->selfTest();
    model->cancelSelfTest();
    settle();
    EXPECT_EQ(closedTabs(), std::vector<std::string>{"t1"});
    EXPECT_EQ(model->selfTest(), waiting);
    EXPECT_FALSE(model->outcomes().contains(SetupStep::test));
}

TEST_F(OnboardingSelfTestTest, TheModelGoingAwayClosesTheTab)
{
    start();
    model.reset();
    // The remaining work runs only now, after the model is gone, so closing the tab must not need
    // the model to be alive.
    settle();
    EXPECT_EQ(closedTabs(), std::vector<std::string>{"t1"});
}

TEST_F(OnboardingSelfTestTest, AFailedTabOpeningFailsWithTheRequestAndItsReason)
{
    // start() is not used, because the driver never gets as far as waiting for the shell.
    herdr->fail("tab.create", HerdrError::api("busy", "server is busy"));
    model->perform(OnboardingAction::sendTestAlert);
    settle();
    ASSERT_EQ(model->selfTest().kind, SelfTestPhase::Kind::failed);
    EXPECT_EQ(model->selfTest().failure->reason, SelfTestFailure::Reason::openFailed);
    // rfind from position 0 can match only at the very start, so this tests for a prefix: the
    // request's name and an arrow. The wording of the reason after it is left open.
    EXPECT_EQ(model->selfTest().failure->text.rfind("tab.create \u2192 ", 0), 0u) << model->selfTest().failure->text;
    EXPECT_EQ(model->outcomes().at(SetupStep::test), StepMark::warn);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(resultPaths.back()).parent_path()));
}

TEST_F(OnboardingSelfTestTest, FinishingTheWizardStopsARunningTest)
{
    start();
    model->perform(OnboardingAction::finish);
    settle();
    EXPECT_EQ(closedTabs(), std::vector<std::string>{"t1"});
    EXPECT_TRUE(settings->setupCompleted());
}

} // namespace
} // namespace velquin
