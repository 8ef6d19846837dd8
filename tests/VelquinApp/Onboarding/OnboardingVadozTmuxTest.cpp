// The test alert end to end through the running vadoz: the onboarding model reads the real view
// model (watching the tmux-backed herdr stand-in) for the alert and the open card, the self-test
// prompt in the scratch tab is read by the real screen reader, and the answer goes through the
// view model's one answer path, as a click on the card would send it.

#include "OnboardingFixture.h"

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/Onboarding/VadozOnboardingSessions.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/TmuxHerdr.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::TmuxHerdr;

constexpr int watchdogMilliseconds = 30'000;

class OnboardingVadozTmuxTest : public test::OnboardingFixture {
protected:
    void SetUp() override
    {
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        const std::filesystem::path home = folder.path() / "home";
        // The prompt publishes its ask in pi's folder under `home`, where the vadoz reads asks.
        herdrServer.emplace(
            std::map<std::string, std::string>{{"PI_CODING_AGENT_DIR", (home / ".pi" / "agent").string()}});

        VadozViewModel::Options options;
        options.registry.privateFolder = RuntimeFolder::ensure(folder.file("rt"));
        options.registry.runtimeServices.homeDirectory = home;
        options.registry.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        options.clipboard = std::make_shared<viewmodeltest::FakeClipboard>();
        options.urlOpener = std::make_shared<viewmodeltest::FakeURLOpener>();
        options.notificationSettingsOpener = std::make_shared<viewmodeltest::FakeNotificationSettingsOpener>();
        auto presenter = std::make_shared<viewmodeltest::ScriptedPresenter>();
        options.makeTerminalPresenter = [presenter](TerminalActivator::Selection) {
            return std::static_pointer_cast<TerminalPresenting>(presenter);
        };
        SessionDescriptor session = test::localSession("default", true);
        session.serverSocketPath = herdrServer->socketPath();
        vadoz = std::make_unique<VadozViewModel>(
            ResolvedSession{session, HerdrEndpoint::unixSocket(session.serverSocketPath)}, std::move(options));
        vadoz->setSettings(settings.get());
        vadoz->setSoundEngine(std::make_shared<viewmodeltest::FakeSoundEngine>(settings.get()));
        vadoz->setNotificationController(&vadozNotifications);
        vadoz->setUpdateChecker(&updates);
        vadoz->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return vadoz->registry().runtimes().size() == 1; }, watchdogMilliseconds));

        services.sessions = std::make_shared<VadozOnboardingSessions>(vadoz.get());
        services.makeClient = &OnboardingModel::defaultClient;
        services.makeResultPath = &SelfTest::makeResultPath;
        services.clock = std::make_shared<SystemClock>();
        services.sleeper = std::make_shared<TimerSleeper>();
        // The program under test, not this test runner.
        services.selfTestCommand = [](const std::string &resultPath) {
            return SelfTest::promptCommand(VELQUIN_EXECUTABLE_PATH, {"selftest", "--prompt"}, resultPath);
        };
    }

    void TearDown() override
    {
        model.reset();
        if (vadoz) {
            vadoz->stop();
            // The stopped loops and the test's closing of its tab end through queued calls.
            EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, watchdogMilliseconds));
            vadoz.reset();
        }
    }

    std::optional<TmuxHerdr> herdrServer;
    viewmodeltest::FakeNotificationController vadozNotifications;
    viewmodeltest::FakeUpdateChecker updates;
    std::unique_ptr<VadozViewModel> vadoz;
};

TEST_F(OnboardingVadozTmuxTest, TheTestPromptAnsweredFromItsCardPassesTheTest)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::sendTestAlert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTest().kind == SelfTestPhase::Kind::waiting; },
                                watchdogMilliseconds))
        << static_cast<int>(onboarding.selfTest().kind);
    const SelfTest::Launch launch = *onboarding.selfTest().launch;
    const AgentRef testPane{"local:default", launch.paneID};

    // The vadoz lists the test pane on its own, and the test step sees it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTestAlertAfter().has_value(); }, watchdogMilliseconds))
        << herdrServer->screen(launch.paneID);

    // The card opens at the alert (the vadoz opens the first new alert's card itself, or the person
    // does); the vadoz reads the prompt from the pane until the picker is drawn, and the card shows
    // what was read.
    if (vadoz->selected() != std::optional<AgentRef>(testPane))
        vadoz->selectPane(testPane);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<PaneInteractionState> state = vadoz->selectedInteractionState();
            return state && state->interaction && !state->interaction->choices.empty() && vadoz->drawnPrompt() &&
                   vadoz->drawnPrompt()->fingerprint == state->interaction->fingerprint();
        },
        watchdogMilliseconds))
        << herdrServer->screen(launch.paneID);
    const PendingInteraction prompt = *vadoz->selectedInteractionState()->interaction;
    EXPECT_EQ(prompt.title, std::string(SelfTest::question));
    ASSERT_GE(prompt.choices.size(), 2u);
    EXPECT_EQ(prompt.choices[0].label, SelfTest::options[0].label);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTest().cardOpen; }, watchdogMilliseconds));
    const std::optional<double> alertAfter = onboarding.selfTestAlertAfter();

    vadoz->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(0), *vadoz->drawnPrompt());

    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTest().kind == SelfTestPhase::Kind::answered; },
                                watchdogMilliseconds))
        << herdrServer->screen(launch.paneID);
    EXPECT_EQ(onboarding.selfTest().result, (SelfTest::Result{0, "It works", false}));
    EXPECT_EQ(onboarding.selfTestAlertAfter(), alertAfter) << "the alert's delay stays what it was";
    EXPECT_EQ(onboarding.outcomes().at(SetupStep::test), StepMark::done);
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return !herdrServer->snapshotPane(launch.paneID).has_value(); }, 10s));
    EXPECT_FALSE(std::filesystem::exists(launch.resultPath));
}

} // namespace
} // namespace velquin
