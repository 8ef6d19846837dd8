// The onboarding windows: built once and reused, brought forward when asked again, hidden by
// Escape or the close button, and moved between by the model's actions.

#include "OnboardingFixture.h"

#include "Platform/X11/OpenboxSession.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/Onboarding/OnboardingWindowPlacement.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupRail.h"
#include "VelquinApp/Onboarding/SetupView.h"
#include "support/TestOutputFolder.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <ostream>
#include <vector>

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

// The wizard's frame at `frame`: what must stay in view is its rail down the left side and its
// heading with the title bar above it.
std::vector<QRect> railAndHeading(const QRect &frame, int headingHeight = 130)
{
    return {QRect(frame.left(), frame.top(), 237, frame.height()),
            QRect(frame.left() + 237, frame.top(), frame.width() - 237, headingHeight)};
}

struct PlacementCase {
    const char *name;
    QRect shown;
    std::vector<QRect> kept;
    QRect available;
    OnboardingWindowPlacement::Placement expected;
};

void PrintTo(const PlacementCase &value, std::ostream *out) { *out << value.name; }

class OnboardingWindowPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(OnboardingWindowPlacementTest, AWindowOpensBesideTheOneInSightWithinItsScreen)
{
    const PlacementCase &c = GetParam();
    const QSize page(900, 642);
    const OnboardingWindowPlacement::Placement placed =
        OnboardingWindowPlacement::beside(c.shown, c.kept, page, c.available);
    EXPECT_EQ(placed.opened, c.expected.opened);
    EXPECT_EQ(placed.shown, c.expected.shown);
    if (page.width() <= c.available.width() && page.height() <= c.available.height()) {
        EXPECT_TRUE(c.available.contains(QRect(placed.opened, page)));
        EXPECT_TRUE(c.available.contains(QRect(placed.shown, c.shown.size())));
    }
}

const QRect fullHD(0, 0, 1920, 1080);
const QRect laptop(0, 0, 1366, 768);
// A second screen to the right of the first, with a panel at its top.
const QRect secondScreen(1920, 32, 1920, 1048);

INSTANTIATE_TEST_SUITE_P(Cases, OnboardingWindowPlacementTest,
                         testing::Values(
                             // Room beside the wizard where it is: it stays.
                             PlacementCase{"RoomOnTheRight",
                                           QRect(510, 219, 900, 642),
                                           railAndHeading(QRect(510, 219, 900, 642)),
                                           QRect(0, 0, 2560, 1080),
                                           {QPoint(1426, 219), QPoint(510, 219)}},
                             PlacementCase{"RoomOnTheLeft",
                                           QRect(1000, 100, 900, 642),
                                           railAndHeading(QRect(1000, 100, 900, 642)),
                                           fullHD,
                                           {QPoint(84, 100), QPoint(1000, 100)}},
                             PlacementCase{"RoomBelow",
                                           QRect(90, 80, 900, 642),
                                           railAndHeading(QRect(90, 80, 900, 642)),
                                           QRect(0, 0, 1080, 1920),
                                           {QPoint(90, 738), QPoint(90, 80)}},
                             PlacementCase{"SecondScreen",
                                           QRect(1950, 100, 900, 642),
                                           railAndHeading(QRect(1950, 100, 900, 642)),
                                           secondScreen,
                                           {QPoint(2866, 100), QPoint(1950, 100)}},
                             // The centred wizard on a 1920-wide screen: no room on either side, but both fit side by
                             // side once the wizard moves aside; it keeps the left.
                             PlacementCase{"CentredWizard",
                                           QRect(510, 219, 900, 642),
                                           railAndHeading(QRect(510, 219, 900, 642)),
                                           fullHD,
                                           {QPoint(967, 219), QPoint(51, 219)}},
                             PlacementCase{"CentredPage",
                                           QRect(510, 219, 900, 642),
                                           {QRect(510, 219, 900, 642)},
                                           fullHD,
                                           {QPoint(967, 219), QPoint(51, 219)}},
                             PlacementCase{"WizardRightOfCentre",
                                           QRect(2400, 32, 900, 642),
                                           railAndHeading(QRect(2400, 32, 900, 642)),
                                           secondScreen,
                                           {QPoint(2857, 32), QPoint(1941, 32)}},
                             // No room for both whole: the wizard to the top left, the page over its lower right, below
                             // the heading and right of the rail.
                             PlacementCase{"LaptopScreen",
                                           QRect(233, 63, 900, 642),
                                           railAndHeading(QRect(233, 63, 900, 642), 120),
                                           laptop,
                                           {QPoint(466, 126), QPoint(0, 0)}},
                             PlacementCase{"NarrowScreen",
                                           QRect(350, 219, 900, 642),
                                           railAndHeading(QRect(350, 219, 900, 642)),
                                           QRect(0, 0, 1600, 1080),
                                           {QPoint(700, 438), QPoint(0, 0)}},
                             // A window larger than the screen starts at the screen's top left.
                             PlacementCase{"SmallScreen",
                                           QRect(0, 0, 800, 600),
                                           railAndHeading(QRect(0, 0, 800, 600)),
                                           QRect(0, 0, 800, 600),
                                           {QPoint(0, 0), QPoint(0, 0)}}),
                         [](const testing::TestParamInfo<PlacementCase> &info) {
                             return std::string(info.param.name);
                         });

struct ClearOfCase {
    const char *name;
    QRect window;
    QRect above;
    QPoint expected;
};

void PrintTo(const ClearOfCase &value, std::ostream *out) { *out << value.name; }

class OnboardingWindowClearOfTest : public testing::TestWithParam<ClearOfCase> {};

// The wizard's rail and heading, and its footer of buttons, 60 high.
std::vector<QRect> railHeadingAndFooter(const QRect &frame)
{
    std::vector<QRect> kept = railAndHeading(frame);
    kept.emplace_back(frame.left(), frame.bottom() - 59, frame.width(), 60);
    return kept;
}

TEST_P(OnboardingWindowClearOfTest, TheWizardMovesOutFromUnderTheVadoz)
{
    const ClearOfCase &c = GetParam();
    EXPECT_EQ(OnboardingWindowPlacement::clearOf(c.window, railHeadingAndFooter(c.window), c.above, fullHD),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnboardingWindowClearOfTest,
    testing::Values(
        // The pill at the top centre covers nothing of the centred wizard: it stays.
        ClearOfCase{"PillAbove", QRect(510, 219, 900, 642), QRect(860, 0, 200, 36), QPoint(510, 219)},
        // The expanded vadoz over the heading: the wizard goes just below it.
        ClearOfCase{"CardOverTheHeading", QRect(510, 219, 900, 642), QRect(730, 0, 460, 300), QPoint(510, 316)},
        // Over the body only: nothing the wizard must keep is covered, so it stays.
        ClearOfCase{"OverTheBodyOnly", QRect(510, 100, 900, 642), QRect(900, 300, 200, 200), QPoint(510, 100)},
        // Too tall to go below: the least of the kept parts covered, the heading's far end.
        ClearOfCase{"TallCard", QRect(510, 219, 900, 642), QRect(730, 0, 460, 560), QPoint(0, 438)}),
    [](const testing::TestParamInfo<ClearOfCase> &info) { return std::string(info.param.name); });

// On a real X display under openbox, 1920 by 1080: the page asked for while the centred wizard
// waits opens beside it, the wizard moved aside, its rail and heading in view. Once the wizard has
// closed, the page opens where it opens alone, and so does the wizard after the page; a window the
// person moved stays where they put it.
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
    // Mapped and framed by the window manager, as Qt knows it on a window's first showing.
    const auto framed = [](QWidget *window) {
        return window->isVisible() && window->windowHandle()->isExposed() &&
               window->frameGeometry() != window->geometry() && window->frameGeometry().contains(window->geometry());
    };
    const auto shown = [](QWidget *window) { return window->isVisible() && window->windowHandle()->isExposed(); };
    // The window manager's frame, learned on the wizard's first showing. Where a window stands is
    // taken from the window and this frame: for a window shown again, Qt may keep reporting the
    // frame as none, or as one that does not enclose the window.
    QMargins margins;
    const auto frameOf = [&margins](QWidget *window) { return window->geometry().marginsAdded(margins); };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Where a window of this size opens alone: the middle of the screen.
    const auto alone = [&screen](QWidget *window) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen.center());
        return frame.topLeft();
    };
    // A window shown again opens where it was alone; the window manager may take that place for its
    // client area rather than its frame, which puts it a frame's width off, hundreds short of beside.
    const auto whereAlone = [&](QWidget *window) {
        const QPoint off = frameOf(window).topLeft() - alone(window);
        return off.x() >= 0 && off.y() >= 0 && off.x() <= margins.left() && off.y() <= margins.top();
    };
    const auto onScreen = [](QWidget *part) { return QRect(part->mapToGlobal(QPoint()), part->size()); };
    const auto picture = [](const QString &name) {
        const QString file = QDir(test::outputFolder(QStringLiteral("onboarding-windows"))).filePath(name);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    };
    // For a failure: each window's state as Qt knows it.
    const auto state = [&](QWidget *window) {
        const auto rect = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        return QStringLiteral("%1: %2, %3, Qt's frame %4, client %5, alone at %6,%7\n")
            .arg(window->windowTitle(), window->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"),
                 window->windowHandle() && window->windowHandle()->isExposed() ? QStringLiteral("exposed")
                                                                               : QStringLiteral("not exposed"),
                 rect(window->frameGeometry()), rect(window->geometry()))
            .arg(alone(window).x())
            .arg(alone(window).y())
            .toStdString();
    };

    controller->showSetup();
    auto *wizard = qobject_cast<SetupView *>(controller->setupWindow());
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(eventually([&] { return framed(wizard); })) << state(wizard);
    EXPECT_EQ(wizard->pos(), alone(wizard));
    const QRect wizardFrameFirst = wizard->frameGeometry();
    const QRect wizardClientFirst = wizard->geometry();
    margins = QMargins(
        wizardClientFirst.left() - wizardFrameFirst.left(), wizardClientFirst.top() - wizardFrameFirst.top(),
        wizardFrameFirst.right() - wizardClientFirst.right(), wizardFrameFirst.bottom() - wizardClientFirst.bottom());
    controller->showPermissions();
    QWidget *page = controller->permissionsWindow();
    ASSERT_TRUE(eventually([&] { return framed(page) && !frameOf(page).intersects(frameOf(wizard)); }))
        << state(page) << state(wizard);
    pump();
    picture(QStringLiteral("page-beside-wizard.png"));
    const QRect rail = onScreen(wizard->rail());
    const SetupHeader *header = wizard->body()->findChild<SetupHeader *>();
    ASSERT_NE(header, nullptr);
    const QRect heading = onScreen(header->titleLabel());
    for (const QRect &part : {rail, heading}) {
        EXPECT_TRUE(screen.contains(part));
        EXPECT_FALSE(frameOf(page).intersects(part));
    }
    EXPECT_TRUE(screen.contains(frameOf(page))) << state(page);
    EXPECT_TRUE(screen.contains(frameOf(wizard))) << state(wizard);

    // Asked for again, the wizard stays where it is.
    const QRect wizardFrame = frameOf(wizard);
    controller->showSetup();
    pump();
    EXPECT_EQ(frameOf(wizard), wizardFrame);

    // The page closed, Finish closes the wizard and opens the page alone.
    page->close();
    model->perform(OnboardingAction::finish);
    EXPECT_TRUE(eventually([&] { return shown(page) && !wizard->isVisible() && whereAlone(page); }))
        << state(page) << state(wizard);
    pump();
    picture(QStringLiteral("page-alone.png"));

    // "Run setup again" closes the page and opens the wizard alone, back from where it was moved.
    model->perform(OnboardingAction::runSetupAgain);
    EXPECT_TRUE(eventually([&] { return shown(wizard) && !page->isVisible() && whereAlone(wizard); }))
        << state(wizard) << state(page);

    // The person moves the page to the corner: the wizard asked for from it opens beside it, and
    // the page, shown again alone, opens where the person put it.
    wizard->close();
    controller->showPermissions();
    ASSERT_TRUE(eventually([&] { return shown(page); })) << state(page);
    page->move(screen.topLeft());
    ASSERT_TRUE(eventually([&] { return frameOf(page).topLeft() == screen.topLeft(); })) << state(page);
    model->perform(OnboardingAction::changeSessions);
    EXPECT_TRUE(eventually([&] {
        return shown(wizard) && !frameOf(wizard).intersects(frameOf(page)) && screen.contains(frameOf(wizard));
    })) << state(wizard)
        << state(page);
    EXPECT_EQ(frameOf(page).topLeft(), screen.topLeft()) << state(page);
    wizard->close();
    page->close();
    controller->showPermissions();
    EXPECT_TRUE(eventually([&] { return shown(page) && frameOf(page).topLeft() == screen.topLeft(); })) << state(page);

    // The vadoz opens at the top centre, always on top, over the heading of the wizard standing
    // alone in the middle: the wizard moves out from under it, its rail, heading and buttons in view.
    page->close();
    controller->showSetup();
    ASSERT_TRUE(eventually([&] { return shown(wizard) && whereAlone(wizard); })) << state(wizard);
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setAutoFillBackground(true);
    panel.setGeometry(QRect(screen.center().x() - 230, screen.top(), 460, 320));
    const QRect headingAlone = onScreen(wizard->body()->findChild<SetupHeader *>()->titleLabel());
    ASSERT_TRUE(headingAlone.intersects(panel.geometry())) << "the case needs the heading under the vadoz";
    controller->stayClearOf(&panel);
    panel.show();
    const auto clear = [&] {
        const SetupHeader *title = wizard->body()->findChild<SetupHeader *>();
        for (const QRect &part : {onScreen(wizard->rail()), onScreen(title->titleLabel()), onScreen(wizard->footer())})
            if (part.intersects(panel.geometry()))
                return false;
        return screen.contains(frameOf(wizard));
    };
    EXPECT_TRUE(eventually(clear)) << state(wizard);
    // The moved window repaints what the panel covered before the picture is taken.
    QTest::qWait(300);
    picture(QStringLiteral("wizard-clear-of-vadoz.png"));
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
