// The onboarding windows: built once and reused, brought forward when asked again, hidden by
// Escape or the close button, and moved between by the model's actions.

#include "OnboardingFixture.h"

#include "Platform/X11/OpenboxSession.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/Onboarding/OnboardingWindowPlacement.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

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

// --- a window that opens while another is in sight ----------------------------------------------

struct PlacementCase {
    const char *name;
    QRect shown;
    QSize size;
    QRect available;
    QPoint expected;
};

TEST(OnboardingWindowPlacementTest, AWindowOpensBesideTheOneInSightWithinItsScreen)
{
    const QSize page(900, 642);
    const PlacementCase cases[] = {
        // Room on the right of a wizard in the middle of a wide screen.
        {"wide screen", QRect(510, 219, 900, 642), page, QRect(0, 0, 2560, 1080), QPoint(1426, 219)},
        // No room on the right, room on the left.
        {"wizard on the right", QRect(1000, 100, 900, 642), page, QRect(0, 0, 1920, 1080), QPoint(84, 100)},
        // Neither side has room, below has.
        {"tall screen", QRect(90, 80, 900, 642), page, QRect(0, 0, 1080, 1920), QPoint(90, 738)},
        // No room anywhere: the corner that covers least of it; of two equal ones the lower, which
        // leaves its title bar free.
        {"laptop screen", QRect(233, 63, 900, 642), page, QRect(0, 0, 1366, 768), QPoint(466, 126)},
        {"wizard at the bottom right", QRect(466, 126, 900, 642), page, QRect(0, 0, 1366, 768), QPoint(0, 0)},
        // The area of a second screen, with a panel at its top.
        {"second screen", QRect(1950, 100, 900, 642), page, QRect(1920, 32, 1920, 1048), QPoint(2866, 100)},
        {"second screen, wizard high", QRect(2400, 32, 900, 642), page, QRect(1920, 32, 1920, 1048), QPoint(2940, 438)},
        // A window larger than the screen starts at the screen's top left.
        {"small screen", QRect(0, 0, 800, 600), page, QRect(0, 0, 800, 600), QPoint(0, 0)},
    };
    for (const PlacementCase &c : cases) {
        const QPoint placed = OnboardingWindowPlacement::beside(c.shown, c.size, c.available);
        EXPECT_EQ(placed, c.expected) << c.name;
        const QRect frame(placed, c.size);
        if (c.size.width() <= c.available.width() && c.size.height() <= c.available.height()) {
            EXPECT_TRUE(c.available.contains(frame)) << c.name;
        }
    }
}

// On a real X display under openbox: the page asked for while the wizard waits opens beside it,
// both whole on the screen; then the wizard asked for from the page opens beside the page.
TEST_F(OnboardingWindowControllerTest, OnX11ThePageOpensBesideTheWaitingWizardChild)
{
    if (std::getenv("VELQUIN_ONBOARDING_X11_CHILD") == nullptr)
        GTEST_SKIP() << "runs only as the child of OnboardingWindowsOnX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto eventually = [](const std::function<bool()> &condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    };
    // Mapped and framed by the window manager.
    const auto framed = [](QWidget *window) {
        return window->isVisible() && window->windowHandle()->isExposed() &&
               window->frameGeometry() != window->geometry();
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    controller->showSetup();
    QWidget *wizard = controller->setupWindow();
    ASSERT_TRUE(eventually([&] { return framed(wizard); }));
    model->goTo(SetupStep::test);
    controller->showPermissions();
    QWidget *page = controller->permissionsWindow();
    ASSERT_TRUE(eventually([&] { return framed(page); }));
    pump();
    // The centred wizard leaves no room beside it on this screen: the page takes the corner that
    // covers least of it, and most of each stays in sight.
    const auto covered = [](const QRect &over, const QRect &under) {
        const QRect common = over.intersected(under);
        return common.isEmpty() ? 0.0
                                : double(common.width()) * common.height() / (double(under.width()) * under.height());
    };
    EXPECT_LT(covered(page->frameGeometry(), wizard->frameGeometry()), 0.35)
        << "the page at " << page->frameGeometry().x() << "," << page->frameGeometry().y() << " covers the wizard";
    EXPECT_TRUE(screen.contains(page->frameGeometry()));
    EXPECT_TRUE(screen.contains(wizard->frameGeometry()));

    // Asked for again, the wizard stays where it is; hidden and asked for from the page, it opens
    // beside the page.
    const QRect wizardFrame = wizard->frameGeometry();
    controller->showSetup();
    pump();
    EXPECT_EQ(wizard->frameGeometry(), wizardFrame);
    wizard->close();
    page->move(screen.topLeft());
    ASSERT_TRUE(eventually([&] { return page->frameGeometry().topLeft() == screen.topLeft(); }));
    model->perform(OnboardingAction::changeSessions);
    ASSERT_TRUE(eventually([&] { return framed(wizard); }));
    pump();
    // Beside the page in the corner, there is room.
    EXPECT_FALSE(wizard->frameGeometry().intersects(page->frameGeometry()));
    EXPECT_TRUE(screen.contains(wizard->frameGeometry()));
}

TEST(OnboardingWindowsOnX11Test, ThePageOpensBesideTheWaitingWizard)
{
    if (test::XvfbDisplay::executablePath().empty() || test::OpenboxSession::programPath("openbox").empty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    test::XvfbDisplay display("1920x1080x24");
    test::OpenboxSession session(display.name(), 1);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VELQUIN_ONBOARDING_X11_CHILD"), QStringLiteral("1"));
    // Qt's xcb platform keeps a D-Bus buffer for the process's life.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=OnboardingWindowControllerTest.OnX11ThePageOpensBesideTheWaitingWizardChild")});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace velquin
