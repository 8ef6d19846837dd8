// The onboarding windows: built once and reused, brought forward when asked again, hidden by
// Escape or the close button, and moved between by the model's actions.

#include "OnboardingFixture.h"

#include "VelquinApp/Onboarding/OnboardingWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace velquin {
namespace {

using namespace std::chrono_literals;

class OnboardingWindowControllerTest : public test::OnboardingFixture {
protected:
    void SetUp() override
    {
        sessions->list = {test::sessionFacts(test::localSession("default", true))};
        makeModel();
        controller = std::make_unique<OnboardingWindowController>(*model, [this] { ++settingsOpened; });
    }
    void TearDown() override { controller.reset(); }

    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }

    // The visible onboarding windows' titles.
    std::vector<std::string> visible() const
    {
        std::vector<std::string> titles;
        for (QWidget *window :
             {controller->setupWindow(), controller->permissionsWindow(), controller->upgradeWindow()}) {
            if (window && window->isVisible())
                titles.push_back(window->windowTitle().toStdString());
        }
        return titles;
    }

    std::unique_ptr<OnboardingWindowController> controller;
    int settingsOpened = 0;
};

TEST_F(OnboardingWindowControllerTest, AskingAgainReusesTheWindowWhereTheWizardWas)
{
    controller->showSetup();
    QWidget *first = controller->setupWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Set up Velquin"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);

    model->goTo(SetupStep::notifications);
    first->close();
    EXPECT_TRUE(visible().empty());
    controller->showSetup();
    EXPECT_EQ(controller->setupWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(model->step(), SetupStep::notifications);

    controller->showSetup();
    EXPECT_EQ(controller->setupWindow(), first);
    EXPECT_EQ(visible(), (std::vector<std::string>{"Set up Velquin"}));
}

TEST_F(OnboardingWindowControllerTest, EscapeHidesAWindowAndClosingTheWizardLeavesSetupUnfinished)
{
    settings->setSetupCompleted(false);
    for (const auto show : {&OnboardingWindowController::showSetup, &OnboardingWindowController::showPermissions,
                            &OnboardingWindowController::showUpgradeNotice}) {
        (controller.get()->*show)();
        pump();
        ASSERT_EQ(visible().size(), 1u);
        QWidget *window = controller->window(visible().front());
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_Escape);
        pump();
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    }
    EXPECT_FALSE(settings->setupCompleted());
}

TEST_F(OnboardingWindowControllerTest, FindsVisibleWindowsByAPartOfTheirTitle)
{
    controller->showSetup();
    controller->showPermissions();
    EXPECT_EQ(controller->window("Set up"), controller->setupWindow());
    // The wizard writes "Set up" as two words, so "Setup" is the page's.
    EXPECT_EQ(controller->window("Setup"), controller->permissionsWindow());
    EXPECT_EQ(controller->window("setup"), nullptr);
    controller->permissionsWindow()->close();
    EXPECT_EQ(controller->window("Setup"), nullptr);
    EXPECT_EQ(controller->window("Velquin updated"), nullptr);
}

TEST_F(OnboardingWindowControllerTest, ActionsMoveBetweenTheWindows)
{
    controller->showSetup();
    model->perform(OnboardingAction::finish);
    pump();
    EXPECT_TRUE(settings->setupCompleted());
    EXPECT_EQ(visible(), (std::vector<std::string>{"Velquin \u00b7 Setup & permissions"}));

    // "Change" opens the wizard at its herdr step over the page.
    model->perform(OnboardingAction::changeSessions);
    pump();
    EXPECT_EQ(model->step(), SetupStep::herdr);
    EXPECT_EQ(visible(), (std::vector<std::string>{"Set up Velquin", "Velquin \u00b7 Setup & permissions"}));

    model->perform(OnboardingAction::runSetupAgain);
    pump();
    EXPECT_EQ(model->step(), SetupStep::welcome);
    EXPECT_EQ(visible(), (std::vector<std::string>{"Set up Velquin"}));

    model->perform(OnboardingAction::openSettings);
    EXPECT_EQ(settingsOpened, 1);

    controller->showUpgradeNotice();
    model->perform(OnboardingAction::confirmRemoval);
    EXPECT_EQ(controller->window("Velquin updated"), controller->upgradeWindow());
    model->perform(OnboardingAction::done);
    EXPECT_EQ(controller->window("Velquin updated"), nullptr);
}

TEST_F(OnboardingWindowControllerTest, ClosingTheWizardStopsTheTestAlert)
{
    controller->showSetup();
    model->goTo(SetupStep::test);
    model->perform(OnboardingAction::sendTestAlert);
    settle();
    ASSERT_TRUE(model->isSelfTestRunning());
    controller->setupWindow()->close();
    EXPECT_FALSE(model->isSelfTestRunning());
    sleeper->advance(OnboardingModel::selfTestShellSettle);
    pump();
    EXPECT_FALSE(settings->setupCompleted());
}

TEST_F(OnboardingWindowControllerTest, CallbacksDoNothingOnceTheControllerIsGone)
{
    controller->showPermissions();
    controller.reset();
    model->perform(OnboardingAction::finish);
    model->perform(OnboardingAction::runSetupAgain);
    model->perform(OnboardingAction::later);
    model->perform(OnboardingAction::openSettings);
    EXPECT_EQ(settingsOpened, 0);
}

} // namespace
} // namespace velquin
