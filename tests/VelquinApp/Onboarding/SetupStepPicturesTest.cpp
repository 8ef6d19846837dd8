// Every setup step body in each of its states, drawn on a real X display under openbox at device
// pixel ratio 1 and 2 in the wizard's 663-pixel column, kept as pictures in the test output folder
// for a person to look at. Each body must fit the column without being squeezed.

#include "ClippedTexts.h"
#include "OnboardingFixture.h"
#include "StepStateTestValues.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "Platform/X11/OpenboxSession.h"
#include "VelquinApp/Onboarding/HerdrStep.h"
#include "VelquinApp/Onboarding/HookupsStep.h"
#include "VelquinApp/Onboarding/LoginStep.h"
#include "VelquinApp/Onboarding/NotificationsStep.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/TestAlertStep.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/XvfbDisplay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace velquin {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Outcome = HerdrSetupReport::Outcome;

// Draws the wizard's step bodies by running this test program a second time inside its own X
// display. The outer test calls runChild once per scale; runChild starts the display and the
// window manager, then launches the same executable filtered to the SetupStepPicturesChild tests.
// An environment variable carries the scale and also tells those tests that they are the child.
// Each child test scripts the fixture's fakes, moves an OnboardingModel into a state and hands a
// new step body to picture(), which checks its layout and saves it.
constexpr const char *childVariable = "VELQUIN_SETUP_PICTURES_CHILD";
constexpr int columnWidth = 663;

// The scale is the same text that is given to Qt as its factor, so "2" gives the folder
// setup-steps/2x. Parent and child both call this, which is how the parent clears exactly the
// folder the child fills.
std::filesystem::path pictureFolder(const std::string &scale)
{
    return std::filesystem::path(VELQUIN_TEST_ARTEFACTS_DIR) / "setup-steps" / (scale + "x");
}

class SetupStepPicturesChild : public OnboardingFixture {
protected:
    void SetUp() override
    {
        // In an ordinary run of the whole test program the variable is unset, so these tests skip
        // before they touch a display or write a file. GTEST_SKIP returns from SetUp, and the test
        // body is then not run.
        if (std::getenv(childVariable) == nullptr)
            GTEST_SKIP() << "runs only as the child of SetupStepPicturesTest";
        folder = pictureFolder(std::getenv(childVariable));
        std::filesystem::create_directories(folder);
    }

    // Shows `body` in the wizard's column on the display, then keeps its picture as `name`.
    void picture(const std::string &name, QWidget *body)
    {
        // The frame lives on the stack and the layout makes it the parent of `body`, so the body
        // is deleted when this method returns. Callers must therefore pass a new widget each time
        // and must not use it afterwards.
        QWidget frame;
        QPalette colours = frame.palette();
        colours.setColor(QPalette::Window, VadozPalette::surface());
        frame.setPalette(colours);
        frame.setAutoFillBackground(true);
        OB::setForeground(&frame, OB::text());
        auto *column = new QVBoxLayout(&frame);
        // The side margins leave 663 - 32 - 32 = 599 pixels for the body itself.
        column->setContentsMargins(32, 26, 32, 10);
        column->addWidget(body);
        // The stretch takes up spare height, so a short body keeps its natural size at the top.
        column->addStretch(1);
        // This asks for the layout's own minimum, because the fixed width set below would squeeze
        // a body that is too wide instead of reporting it.
        EXPECT_LE(frame.minimumSizeHint().width(), columnWidth) << name << " is wider than the column";
        // As the wizard's scrolling column does: the width is given, the height follows from it.
        // Fonts and styles apply once the frame is shown, so the height is asked for after that.
        frame.setFixedWidth(columnWidth);
        frame.show();
        settle();
        QApplication::processEvents();
        // Recomputes the layout now, so that the height read next reflects the fonts and styles
        // applied by showing the frame.
        column->activate();
        // Wrapped text makes the height depend on the width, and totalHeightForWidth counts the
        // margins, so it takes the full 663 rather than 599. A layout with no such dependence
        // answers through its size hint.
        frame.setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(columnWidth)
                                                         : column->totalSizeHint().height());
        // The new height has to reach the child widgets before their texts are measured and the
        // picture is taken. A clipped text is a non-fatal failure, so its picture is still saved
        // for inspection.
        settle();
        QApplication::processEvents();
        EXPECT_THAT(clippedTexts(frame), testing::IsEmpty()) << name;
        const QPixmap shot = frame.grab();
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG")) << name;
        // Appending lets the four child tests share one list. The sizes are in Qt's logical
        // pixels, so the width reads 663 at both scales, although the saved picture is 1326 pixels
        // wide at scale 2.
        std::ofstream(folder / "sizes.txt", std::ios::app)
            << name << " " << frame.width() << "x" << frame.height() << "\n";
    }

    std::filesystem::path folder;
};

TEST_F(SetupStepPicturesChild, Herdr)
{
    const std::optional<std::string> cli = "/home/u/.local/bin/herdr";
    // Reports are used up in the order they are scripted, one per check, so this order must match
    // the list of names below. The first check takes one and the five passes of the loop take the
    // other five.
    scriptProbe(herdrReport(Outcome::ready, cli, {session("main", true)}, HerdrPingInfo("0.8.1", 17)));
    scriptProbe(herdrReport(Outcome::notInstalled, std::nullopt, {}, std::nullopt));
    scriptProbe(herdrReport(Outcome::notRunning, cli, {}, std::nullopt));
    scriptProbe(herdrReport(Outcome::tooOld, cli, {session("main", true)}, HerdrPingInfo("0.6.0", 15)));
    // The long session name puts the column check to work on a row whose text the user chooses.
    scriptProbe(herdrReport(Outcome::chooseSessions, cli,
                            {session("default", true), session("night"), session("a-session-with-a-rather-long-name")},
                            HerdrPingInfo("0.8.1", 17)));
    // The hour's delay runs on the fixture's sleeper, which this test does not advance, so the
    // sixth check stays unfinished and its picture shows the checking state.
    scriptProbe(herdrReport(Outcome::ready, cli, {session("main", true)}, HerdrPingInfo("0.8.1", 17)), 1h);
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::herdr);
    settle();
    for (const char *name :
         {"herdr-ready", "herdr-not-installed", "herdr-not-running", "herdr-too-old", "herdr-choose-sessions"}) {
        picture(name, new HerdrStep(onboarding));
        onboarding.perform(OnboardingAction::checkAgain);
        settle();
    }
    picture("herdr-checking", new HerdrStep(onboarding));
}

TEST_F(SetupStepPicturesChild, Hookups)
{
    integrationsAnswer = [] {
        using State = HerdrIntegrationReport::State;
        return std::vector<HerdrIntegrationReport>{{"claude", State::current, "ok"},
                                                   {"codex", State::outdated, "hook v1, v3 available"},
                                                   {"amp", State::notInstalled, "missing"},
                                                   {"pi", State::notInstalled, "missing"}};
    };
    using Kind = PiExtensionInstalling::Status::Kind;
    std::vector<std::pair<std::string, PiExtensionInstalling::Status>> states;
    // One status is edited and copied into the list at each stage, so a field set earlier carries
    // over to later entries until it is overwritten or the status is cleared.
    PiExtensionInstalling::Status status;
    states.emplace_back("hookups-not-installed", status);
    status.kind = Kind::installed;
    status.path = "/home/u/.pi/agent/extensions/velquin-signal.ts";
    states.emplace_back("hookups-installed", status);
    status.kind = Kind::harness;
    status.path = "/home/u/.pi/agent/extensions/pi-velquin-signal.ts";
    status.resolvedPath = "/home/u/src/brenlow/extensions/pi-velquin-signal.ts";
    status.alsoAppCopy = true;
    states.emplace_back("hookups-harness-twice", status);
    // Clears resolvedPath and alsoAppCopy, which would otherwise leak from the harness entry into
    // the next one.
    status = {};
    status.kind = Kind::different;
    status.path = "/home/u/.pi/agent/extensions/velquin-signal.ts";
    status.size = 3900;
    // A fixed moment, 20000 days after the clock's epoch, keeps the picture from depending on the
    // day the test runs.
    status.modified = TimePoint{} + std::chrono::hours(24 * 20000);
    states.emplace_back("hookups-different", status);
    states.emplace_back("hookups-pi-missing", PiExtensionInstalling::Status::piMissing());
    for (const auto &[name, extension] : states) {
        // The fake is set before the model is built, so the new model starts from this status. The
        // old model can be dropped here because picture() has already deleted the body that was
        // built on it.
        installer->current = extension;
        model.reset();
        OnboardingModel &onboarding = makeModel();
        onboarding.goTo(SetupStep::hookups);
        settle();
        picture(name, new HookupsStep(onboarding));
    }
}

TEST_F(SetupStepPicturesChild, NotificationsAndLogin)
{
    using Authorization = AgentNotificationAuthorization;
    settings->setNotificationsEnabled(true);
    for (const auto &[name, stored] :
         std::vector<std::pair<std::string, Authorization>>{{"notifications-undecided", Authorization::notDetermined},
                                                            {"notifications-allowed", Authorization::authorized},
                                                            {"notifications-denied", Authorization::denied}}) {
        notifications->stored = stored;
        model.reset();
        OnboardingModel &onboarding = makeModel();
        onboarding.goTo(SetupStep::notifications);
        picture(name, new NotificationsStep(onboarding));
    }
    // This has to follow the loop above, since models made from now on have no notification
    // service. The body is built without going to its step first; it needs only the model.
    services.notifications = nullptr;
    model.reset();
    picture("notifications-no-service", new NotificationsStep(makeModel()));

    for (const auto &[name, login] : std::vector<std::pair<std::string, LoginItemStatus>>{
             {"login-off", LoginItemStatus::off},
             {"login-on", LoginItemStatus::on},
             {"login-unavailable", LoginItemStatus::unavailable},
             {"login-needs-approval", LoginItemStatus::requiresApproval}}) {
        loginItem->current = login;
        model.reset();
        OnboardingModel &onboarding = makeModel();
        onboarding.goTo(SetupStep::login);
        picture(name, new LoginStep(onboarding));
    }
}

TEST_F(SetupStepPicturesChild, TestAlert)
{
    // One model is walked through the whole self-test, so each picture depends on the steps before
    // it. The assertions stop the test when a phase is not reached, rather than saving a picture
    // under the wrong name.
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::test);
    picture("test-idle", new TestAlertStep(onboarding));
    onboarding.perform(OnboardingAction::sendTestAlert);
    settle();
    picture("test-failed-no-session", new TestAlertStep(onboarding));

    sessions->list = {sessionFacts(localSession("default", true))};
    // The long message makes the failure text wrap. The refusal is spent on the next attempt; the
    // one after it gets as far as waiting.
    herdr->fail("tab.create",
                HerdrError::api("session_busy", "the session refused a new tab while another client holds its layout "
                                                "lock; try again once the other client lets go"));
    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    ASSERT_EQ(onboarding.selfTest().failure->reason, SelfTestFailure::Reason::openFailed);
    picture("test-failed-open", new TestAlertStep(onboarding));

    onboarding.perform(OnboardingAction::sendTestAlert);
    settle();
    // The attempt stays in its opening phase until the sleeper is advanced by the shell settle
    // time, so the picture can be taken in between.
    picture("test-opening", new TestAlertStep(onboarding));
    sleeper->advance(OnboardingModel::selfTestShellSettle);
    settle();
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
    picture("test-waiting", new TestAlertStep(onboarding));
    // The reference must name the tab this attempt opened. It is p2 here, after one refused
    // tab.create, while the widget test, whose first request succeeds, uses p1.
    sessions->needsYou = {AgentRef{"local:default", "p2"}};
    for (int n = 0; n < 12; ++n) {
        sleeper->advance(OnboardingModel::selfTestPollPeriod);
        settle();
    }
    sessions->selection = AgentRef{"local:default", "p2"};
    sleeper->advance(OnboardingModel::selfTestPollPeriod);
    settle();
    picture("test-card-open", new TestAlertStep(onboarding));
    // The answer arrives through a file that the next poll reads. The temporary stream closes at
    // the end of the statement, so the text is on disk before the sleeper moves. Each attempt has
    // its own path, and back() is the newest.
    std::ofstream(resultPaths.back()) << SelfTest::Result{0, "It works", false}.encode().serialized();
    sleeper->advance(OnboardingModel::selfTestPollPeriod);
    settle();
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::answered);
    picture("test-answered", new TestAlertStep(onboarding));

    // "2. Something looks wrong" keeps the scratch tab open, and says so in a longer lede.
    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    sleeper->advance(OnboardingModel::selfTestShellSettle);
    settle();
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
    std::ofstream(resultPaths.back()) << SelfTest::Result{1, "Something looks wrong", true}.encode().serialized();
    sleeper->advance(OnboardingModel::selfTestPollPeriod);
    settle();
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::answered);
    picture("test-answered-kept-open", new TestAlertStep(onboarding));

    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    sleeper->advance(OnboardingModel::selfTestShellSettle);
    settle();
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting) << onboarding.selfTest().failure->text;
    // Steps the fake clock until the model gives up by itself, so the test need not know how long
    // the timeout is.
    while (onboarding.selfTest().kind == SelfTestPhase::Kind::waiting) {
        sleeper->advance(std::chrono::seconds(5));
        settle();
    }
    ASSERT_EQ(onboarding.selfTest().failure->reason, SelfTestFailure::Reason::timedOut);
    picture("test-timed-out", new TestAlertStep(onboarding));
}

void runChild(const std::string &scale)
{
    // Display and window manager are declared before the process, so they are destroyed after it,
    // even when an assertion returns early. The screen may be narrower than the 1326-pixel frame
    // at scale 2, because grab() renders the widget and does not copy the screen.
    XvfbDisplay display("800x600x24");
    OpenboxSession session(display.name(), 1);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt reads the scale factor while the application object starts up, so each scale needs a
    // process of its own.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromStdString(scale));
    environment.insert(QString::fromLatin1(childVariable), QString::fromStdString(scale));
    // Qt's xcb platform keeps a D-Bus buffer for the process's life.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Removes the pictures of an earlier run, which would otherwise hide a state that is no longer
    // drawn, and the size list, which is only appended to.
    std::filesystem::remove_all(pictureFolder(scale));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SetupStepPicturesChild.*")});
    ASSERT_TRUE(child.waitForFinished(240000)) << "the child did not finish";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A zero exit code is not enough: a filter that matches nothing and tests that skip themselves
    // also exit with zero. The count must be changed whenever a SetupStepPicturesChild test is
    // added or removed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << output.toStdString();
}

TEST(SetupStepPicturesTest, EveryStepStateIsDrawnInTheColumnAtOneAndTwoTimes)
{
    if (XvfbDisplay::executablePath().empty() || OpenboxSession::programPath("openbox").empty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    runChild("1");
    runChild("2");
}

} // namespace
} // namespace velquin
