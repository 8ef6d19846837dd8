// The test alert end to end through the running vadoz: the onboarding model reads the real view
// model (watching the tmux-backed herdr stand-in) for the alert and the open card, the self-test
// prompt in the scratch tab is read by the real screen reader, and the answer goes through the
// view model's one answer path, as a click on the card would send it.

#include "OnboardingFixture.h"

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/TestAlertStep.h"
#include "VelquinApp/Onboarding/VadozOnboardingSessions.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "support/ScreenFixture.h"
#include "support/TmuxHerdr.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        // The vadoz's own time, so another agent's ask passes its grace without a wait.
        options.clock = vadozClock;
        options.registry.runtimeServices.clock = vadozClock;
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

    // A claude pane blocked on a permission, past its grace, so the vadoz counts it as needing the
    // person; the vadoz opens its card by itself.
    AgentRef blockedAgentNeedingThePerson()
    {
        const std::string screenFile = herdrServer->folder() + "/pane-1-screen.txt";
        std::ofstream(screenFile) << test::loadScreenFixture("screens/claude/bash-permission.txt");
        const TmuxHerdr::Pane pane =
            herdrServer->createPane({"/bin/sh", "-c", "cat \"$0\"; exec sleep 600", screenFile}, {}, "pane-1");
        EXPECT_TRUE(herdrServer->waitForScreen(pane.paneID, "Do you want to proceed?"));
        herdrServer->request(
            "pane.report_agent",
            JSONValue::object(
                {{"pane_id", pane.paneID}, {"source", "test"}, {"agent", "claude"}, {"state", "blocked"}}));
        const AgentRef agent{"local:default", pane.paneID};
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                vadozClock->advance(std::chrono::seconds(1));
                const std::vector<AgentRef> waiting = vadoz->needsYouRefs();
                return std::find(waiting.begin(), waiting.end(), agent) != waiting.end();
            },
            watchdogMilliseconds));
        return agent;
    }

    // The wizard's test step with the open vadoz panel beside it, as a person sees both.
    void picture(const std::string &name, OnboardingModel &onboarding)
    {
        QWidget wizard;
        QPalette colours = wizard.palette();
        colours.setColor(QPalette::Window, VadozPalette::surface());
        wizard.setPalette(colours);
        wizard.setAutoFillBackground(true);
        OB::setForeground(&wizard, OB::text());
        auto *column = new QVBoxLayout(&wizard);
        column->setContentsMargins(32, 26, 32, 10);
        column->addWidget(new TestAlertStep(onboarding));
        column->addStretch(1);
        wizard.setFixedWidth(663);
        wizard.show();
        // Fonts and styles apply once it is shown, and the rows wrap at the width they are given; the
        // column's estimate falls a few pixels short of the card's rows, so some room is added.
        for (int pass = 0; pass < 2; ++pass) {
            QTest::qWait(50);
            column->activate();
            wizard.setFixedHeight(column->totalHeightForWidth(663) + 12);
        }
        QApplication::processEvents();

        test::FakeViewTimers timers;
        VadozSurfaceState surface(VadozGeometry{190, 460, 900, 0}, true, CompactIndicatorMode::revealOnHover, timers);
        surface.setPresentation(vadoz->presentation());
        QImage panel;
        if (!vadoz->presentation().isCompact()) {
            test::CardFrame frame(new ExpandedVadozSurface(*vadoz, vadoz->commands(), surface, timers), 460, 0);
            QTest::qWait(100);
            panel = frame.picture();
        }

        const QImage form = wizard.grab().toImage();
        QImage shot(form.width() + 24 + 460, std::max(form.height(), panel.height()) + 24, QImage::Format_RGB32);
        shot.fill(QColor(70, 70, 76));
        QPainter painter(&shot);
        painter.drawImage(12, 12, form);
        if (!panel.isNull())
            painter.drawImage(form.width() + 12, 12, panel);
        painter.end();
        EXPECT_TRUE(
            shot.save(test::outputFolder(QStringLiteral("Onboarding")) + "/" + QString::fromStdString(name) + ".png"));
    }

    std::optional<TmuxHerdr> herdrServer;
    std::shared_ptr<test::FakeClock> vadozClock = std::make_shared<test::FakeClock>(
        std::chrono::time_point_cast<TimePoint::duration>(std::chrono::system_clock::now()));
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

// The setup's test alert answered from the card the person opened while another agent asks: once the
// scratch pane has gone, the vadoz shows that agent's card, never a card loading the pane.
TEST_F(OnboardingVadozTmuxTest, AnsweredWhileAnotherAgentAsksTheVadozMovesOnToThatAgent)
{
    const AgentRef other = blockedAgentNeedingThePerson();
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::sendTestAlert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTestAlertAfter().has_value(); }, watchdogMilliseconds));
    const SelfTest::Launch launch = *onboarding.selfTest().launch;
    const AgentRef testPane{"local:default", launch.paneID};
    vadoz->selectPane(testPane);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<PaneInteractionState> state = vadoz->selectedInteractionState();
            return vadoz->selected() == testPane && vadoz->presentation().isFocused() && state && state->interaction &&
                   !state->interaction->choices.empty() && vadoz->drawnPrompt() &&
                   vadoz->drawnPrompt()->fingerprint == state->interaction->fingerprint();
        },
        watchdogMilliseconds))
        << herdrServer->screen(launch.paneID);
    picture("test-alert-card-open-another-asking", onboarding);

    vadoz->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(0), *vadoz->drawnPrompt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding.selfTest().kind == SelfTestPhase::Kind::answered; },
                                watchdogMilliseconds));
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return !herdrServer->snapshotPane(launch.paneID).has_value(); }, 10s));

    const bool movedOn = QTest::qWaitFor(
        [&] {
            const std::shared_ptr<const VadozDisplayState> state = vadoz->state();
            return state->panel.presentation.isFocused() && state->card.selected == other &&
                   state->snapshot.selectedItem.has_value();
        },
        5000);
    picture("test-alert-answered-another-asking", onboarding);
    EXPECT_TRUE(movedOn) << "the vadoz does not show the other agent's card";
}

} // namespace
} // namespace velquin
