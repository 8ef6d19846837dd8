// Pictures of the setup window in every state its rail, welcome step and footers can show, drawn
// on a real X display under openbox at device pixel ratio 1 and 2, kept in the test output folder
// (test-artefacts/onboarding-setup) to be looked at.

#include "ClippedTexts.h"
#include "OnboardingFixture.h"

#include "HerdrClient/Sessions/SelfTest.h"
#include "Platform/X11/OpenboxSession.h"
#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Onboarding/SetupView.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/XvfbDisplay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::OnboardingFixture;
using test::OpenboxSession;
using test::report;
using test::XvfbDisplay;
using Outcome = HerdrSetupReport::Outcome;

// Does two jobs in the child process: its presence tells the drawing tests that they may run, and
// its value, "1" or "2", is the expected pixel ratio and part of the picture names.
constexpr const char *childVariable = "VELQUIN_SETUP_PICTURES_SCALE";

// mkpath also succeeds when the folder is already there, so each test can call this without caring
// which of them ran first.
QDir pictureFolder()
{
    QDir folder(QString::fromUtf8(VELQUIN_TEST_ARTEFACTS_DIR));
    folder.mkpath(QStringLiteral("onboarding-setup"));
    folder.cd(QStringLiteral("onboarding-setup"));
    return folder;
}

// Called after a test has checked that the variable is set, so there is a value to read.
QString scaleName() { return QString::fromLocal8Bit(std::getenv(childVariable)); }

// Runs the event loop until the condition holds, or gives up after ten seconds. The condition is
// tested first, so one that already holds returns at once. Processing events is what lets it
// change: the X server's expose event arrives through that loop.
template <typename Condition>
bool eventually(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Declared ahead because the two types need each other: WindowState::prepare takes the fixture,
// and the fixture takes WindowState as its parameter.
class SetupPicturesChild;

// One picture. The name serves as the file name and, with its hyphens replaced, as the test's
// name, so it must be unique in the list below.
struct WindowState {
    const char *name;
    // Runs after the model is made and before the view exists, so the view is built on a model
    // already in the wanted state.
    std::function<void(SetupPicturesChild &, OnboardingModel &)> prepare;
    // A flag and not part of prepare, because the service has to be gone before the model is made,
    // and prepare runs after that.
    bool withoutNotificationService = false;
};

// GoogleTest finds this by argument lookup and prints the state's name with a failing test.
// Without it the struct would be shown as raw bytes.
void PrintTo(const WindowState &state, std::ostream *out) { *out << state.name; }

// The using lines make these fixture members public here, since the prepare functions in the list
// below are plain lambdas and not members of the class.
class SetupPicturesChild : public OnboardingFixture, public testing::WithParamInterface<WindowState> {
public:
    using OnboardingFixture::installer;
    using OnboardingFixture::resultPaths;
    using OnboardingFixture::scriptProbe;
    using OnboardingFixture::sessions;
    using OnboardingFixture::sleeper;

    // Alternates the fixture's settle() with Qt's event loop, because work finished in one can
    // queue work in the other. Four turns is a fixed bound, so a state that needs a longer chain
    // must call this again, as some prepare functions do.
    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }
};

// Puts the model in the wanted state, shows the real window on the X display, checks it for
// clipped text and size, and saves it as a picture.
TEST_P(SetupPicturesChild, Window)
{
    // In an ordinary run of the test program these tests are skipped. The parent test at the end
    // sets the variable and runs them on a display of its own.
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of SetupPicturesOnX11Test";
    // The size and ratio checks below are about a real X window, so the test stops if Qt started
    // on another platform, such as offscreen.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Has to come before makeModel(), so that the model never starts out with the service.
    if (GetParam().withoutNotificationService)
        services.notifications = nullptr;
    OnboardingModel &onboarding = makeModel();
    GetParam().prepare(*this, onboarding);
    // Lets the actions performed by prepare take effect before the view is built.
    pump();

    // The whole window as a person sees it: the rail, the real step body and the footer.
    SetupView view(onboarding);
    view.show();
    // The native window handle is null until the widget has been given a window, so it is tested
    // before isExposed(). Exposed means the window is on screen and can be drawn.
    ASSERT_TRUE(eventually([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    // Once more after showing, so that updates and layout caused by the window's appearance are
    // done before texts are measured and the picture is taken.
    pump();
    // Found by object name, so the name here must match the one the view gives its body column.
    // The assertion keeps a renamed column from being dereferenced as null below.
    const QWidget *column = view.findChild<QWidget *>(QStringLiteral("setupBodyColumn"));
    ASSERT_NE(column, nullptr);
    EXPECT_THAT(test::clippedTexts(*column), testing::IsEmpty());
    const QImage image = view.grab().toImage();
    const qreal ratio = view.devicePixelRatioF();
    // Shows that the scale factor from the environment really reached the window. Exact comparison
    // is fine, as 1 and 2 have exact floating-point values.
    EXPECT_EQ(ratio, scaleName().toDouble());
    // The grabbed image is measured in device pixels and the window in logical ones: 900 x 642 at
    // ratio 2 must give 1800 x 1284.
    EXPECT_EQ(image.size(), (QSizeF(900, 642) * ratio).toSize());
    const QString file = pictureFolder().filePath(QStringLiteral("%1@%2x.png").arg(GetParam().name, scaleName()));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    States, SetupPicturesChild,
    testing::Values(WindowState{"welcome", [](SetupPicturesChild &, OnboardingModel &) {}},
                    WindowState{"herdr-checking",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    // The same report as herdr-ready, but with an hour beside it,
                                    // so the picture is taken while the check is still open. The
                                    // probe is scripted before setUp because that action leads
                                    // into the herdr step, where the check runs.
                                    f.scriptProbe(report(Outcome::ready, {"default"}), 1h);
                                    m.perform(OnboardingAction::setUp);
                                }},
                    WindowState{"herdr-ready",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    f.scriptProbe(report(Outcome::ready, {"default"}));
                                    m.perform(OnboardingAction::setUp);
                                }},
                    WindowState{"herdr-not-running",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    f.scriptProbe(report(Outcome::notRunning));
                                    m.perform(OnboardingAction::setUp);
                                }},
                    WindowState{"hookups-not-installed",
                                [](SetupPicturesChild &, OnboardingModel &m) { m.goTo(SetupStep::hookups); }},
                    WindowState{"hookups-installed",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    // The kind on disk is set before the step is entered, so the
                                    // step finds an installed extension when it opens.
                                    f.installer->current.kind = PiExtensionInstalling::Status::Kind::installed;
                                    m.goTo(SetupStep::hookups);
                                }},
                    WindowState{"notifications-not-asked",
                                [](SetupPicturesChild &, OnboardingModel &m) { m.goTo(SetupStep::notifications); }},
                    WindowState{"notifications-allowed",
                                [](SetupPicturesChild &, OnboardingModel &m) {
                                    m.goTo(SetupStep::notifications);
                                    m.perform(OnboardingAction::allowNotifications);
                                }},
                    // A desktop with no notification settings program: a sentence, no button.
                    WindowState{"notifications-allowed-no-settings-program",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    // Set before the step is entered and the permission given. It
                                    // is the one difference from notifications-allowed.
                                    f.sessions->opensNotificationSettings = false;
                                    m.goTo(SetupStep::notifications);
                                    m.perform(OnboardingAction::allowNotifications);
                                }},
                    WindowState{"notifications-no-service",
                                [](SetupPicturesChild &, OnboardingModel &m) { m.goTo(SetupStep::notifications); },
                                true},
                    WindowState{"login", [](SetupPicturesChild &, OnboardingModel &m) { m.goTo(SetupStep::login); }},
                    WindowState{"test-idle", [](SetupPicturesChild &, OnboardingModel &m) { m.goTo(SetupStep::test); }},
                    // "2. Something looks wrong": the tab stays open, and the lede wraps once more.
                    WindowState{"test-answered-kept-open",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    // Gives the alert a session to open in. The test-failed state
                                    // below performs the same action without setting one.
                                    f.sessions->list = {test::sessionFacts(test::localSession("default", true))};
                                    m.goTo(SetupStep::test);
                                    m.perform(OnboardingAction::sendTestAlert);
                                    f.pump();
                                    // Time in these tests moves when the sleeper is advanced. The
                                    // first pump lets the launch reach its wait, this step ends
                                    // the wait, and the second pump lets the launch go on before
                                    // its result is written.
                                    f.sleeper->advance(OnboardingModel::selfTestShellSettle);
                                    f.pump();
                                    // Plays the part of the person answering, by writing the
                                    // result file of the latest launch. The stream is a temporary,
                                    // so the file is flushed and closed at the end of this
                                    // statement, before the next poll can read it.
                                    std::ofstream(f.resultPaths.back())
                                        << SelfTest::Result{1, "Something looks wrong", true}.encode().serialized();
                                    // Ends one polling wait so that the file is looked at. The
                                    // answer itself arrives in the pump() the test makes after
                                    // prepare.
                                    f.sleeper->advance(OnboardingModel::selfTestPollPeriod);
                                }},
                    WindowState{"test-failed",
                                [](SetupPicturesChild &, OnboardingModel &m) {
                                    m.goTo(SetupStep::test);
                                    m.perform(OnboardingAction::sendTestAlert);
                                }},
                    WindowState{"rail-skips-and-done",
                                [](SetupPicturesChild &f, OnboardingModel &m) {
                                    // An outcome that offers a skip, as the footer has no Skip
                                    // button when the check comes out ready. The pump below lets
                                    // the check finish before the first skip.
                                    f.scriptProbe(report(Outcome::notInstalled));
                                    m.perform(OnboardingAction::setUp);
                                    f.pump();
                                    m.perform(OnboardingAction::skip);          // herdr
                                    m.perform(OnboardingAction::skip);          // hookups
                                    m.perform(OnboardingAction::notNow);        // notifications
                                    // Leaves the last step, the test alert, as the current one,
                                    // with three steps passed over and login done in the rail.
                                    m.perform(OnboardingAction::continueSetup); // login
                                }}),
    [](const testing::TestParamInfo<WindowState> &info) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so
        // "herdr-not-running" becomes "herdr_not_running" in the test's name. The picture's file
        // name keeps the hyphens.
        std::string name = info.param.name;
        for (char &c : name)
            if (c == '-')
                c = '_';
        return name;
    });

// Every footer row the builders can give, one under the other at the column's width.
class SetupFooterPicturesChild : public OnboardingFixture {};

// Draws the rows straight from the builders, without taking the model through the steps, so states
// that are hard to reach in a run can be seen side by side. The model is there because a footer
// bar needs one.
TEST_F(SetupFooterPicturesChild, EveryRow)
{
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of SetupPicturesOnX11Test";
    OnboardingModel &onboarding = makeModel();
    using Kind = PiExtensionInstalling::Status::Kind;
    // Wraps a kind in a status, since hookups() takes the whole status and these rows differ in
    // the kind.
    const auto extension = [](Kind kind) {
        PiExtensionInstalling::Status status;
        status.kind = kind;
        return status;
    };
    HerdrSetupReport ready;
    ready.outcome = Outcome::ready;
    HerdrSetupReport tooOld;
    tooOld.outcome = Outcome::tooOld;
    const std::vector<SetupFooterRow> rows{
        SetupFooter::welcome(),
        SetupFooter::herdr(HerdrCheckPhase::checking(), false),
        SetupFooter::herdr(HerdrCheckPhase::checked(ready), false),
        SetupFooter::herdr(HerdrCheckPhase::checked(tooOld), true),
        SetupFooter::hookups(extension(Kind::notInstalled), std::nullopt, 0),
        SetupFooter::hookups(extension(Kind::notInstalled), "The folder is read-only.", 0),
        SetupFooter::hookups(extension(Kind::installed), std::nullopt, 3456),
        SetupFooter::hookups(extension(Kind::different), std::nullopt, 0),
        SetupFooter::hookups(extension(Kind::harness), std::nullopt, 0),
        SetupFooter::notifications(true, AgentNotificationAuthorization::unknown, false),
        SetupFooter::notifications(false, AgentNotificationAuthorization::denied, false),
        SetupFooter::notifications(false, AgentNotificationAuthorization::unknown, true),
        SetupFooter::login(),
        SetupFooter::testAlert(SelfTestPhase::idle()),
        SetupFooter::testAlert(SelfTestPhase::opening()),
        SetupFooter::testAlert(SelfTestPhase::waiting(SelfTest::Launch{"t", "p", "/tmp/r"}, "local:default",
                                                      TimePoint{}, std::nullopt, false)),
        SetupFooter::testAlert(SelfTestPhase::answered(SelfTest::Result{0, "It works", false}, 1.2)),
        SetupFooter::testAlert(SelfTestPhase::failed(SelfTestFailure::timedOut())),
    };
    QWidget sheet;
    // A copy is changed and set back, because palette() gives a read-only reference. The dark
    // Window colour then fills the gaps between the bars.
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(17, 15, 13));
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(&sheet);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    for (const SetupFooterRow &row : rows) {
        // The sheet is the parent of each bar and deletes it when it goes out of scope, so the
        // bars need no other owner.
        auto *bar = new SetupFooterBar(onboarding, &sheet);
        // The width is fixed before the row is shown, so long hints are laid out, and shortened if
        // need be, in the same room for each row.
        bar->setFixedWidth(663);
        bar->showRow(row);
        stack->addWidget(bar);
    }
    sheet.setFixedWidth(663);
    sheet.show();
    // Geometry is read further down, and it is settled only after the sheet has been shown and its
    // layouts have run.
    ASSERT_TRUE(eventually([&] { return sheet.windowHandle() && sheet.windowHandle()->isExposed(); }));
    for (int turn = 0; turn < 4; ++turn) {
        settle();
        QApplication::processEvents();
    }
    // A control's geometry is in its parent's coordinates, so comparing it with the bar's own
    // rect() is right for controls that are direct children of the bar. A row too wide for 663
    // pixels would fail here.
    for (auto *bar : sheet.findChildren<SetupFooterBar *>()) {
        for (QWidget *control : bar->controls())
            EXPECT_TRUE(bar->rect().contains(control->geometry())) << "nothing leaves its bar";
    }
    const QImage image = sheet.grab().toImage();
    const QString file = pictureFolder().filePath(QStringLiteral("footers@%1x.png").arg(scaleName()));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

// The kit's views as the steps use them, at the body's inner width (663 less 2 x 32).
class KitPicturesChild : public OnboardingFixture {};

// Puts the kit's widgets on one sheet with sample texts chosen to strain them: a lede that must
// wrap, a long path, a command with quotes. The check at the end looks for wrapped text that was
// given too little height.
TEST_F(KitPicturesChild, EveryView)
{
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of SetupPicturesOnX11Test";
    OnboardingModel &onboarding = makeModel();
    QWidget sheet;
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(17, 15, 13));
    // WindowText is the colour labels use by default, so text without a colour of its own stays
    // readable on the dark sheet.
    palette.setColor(QPalette::WindowText, OB::text());
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(&sheet);
    // Margins of 32 on both sides leave 663 - 64 = 599 pixels for the views.
    stack->setContentsMargins(32, 20, 32, 20);
    stack->setSpacing(10);

    // The widgets here are made without a parent. Adding them to the sheet's layout makes the
    // sheet their parent, and it deletes them at the end.
    stack->addWidget(new SetupHeader(new OBEyebrow(QStringLiteral("Step 2 of 5"), QStringLiteral("required"), true),
                                     QStringLiteral("Install the pi extension so pi agents ask at once"),
                                     QStringLiteral("A lede long enough to wrap: it stays within 560 pixels even "
                                                    "though the column is wider, and its lines start at the left.")));
    OBPermission::Content content;
    content.name = QStringLiteral("pi extension");
    content.location = QStringLiteral("~/.pi/agent/extensions/velquin-signal.ts");
    content.badgeText = QStringLiteral("Installed");
    content.badgeKind = OBBadgeKind::on;
    content.lets = QStringLiteral("publish a pi agent's question the moment it asks, without the 30-second wait.");
    content.cannot = QStringLiteral("read your files or send anything anywhere.");
    content.turnOff = QStringLiteral("Remove deletes the file.");
    content.without = QStringLiteral("Without it, pi questions show after 30 seconds.");
    stack->addWidget(
        new OBPermission(content, {new OBButton(onboarding, OnboardingAction::removeExtension, OBButtonKind::ghost),
                                   new OBButton(onboarding, OnboardingAction::viewSource, OBButtonKind::normal)}));

    // Filled before it is added to the sheet. It holds a title with a badge, three check rows with
    // different icons, a command and a hint, to show how the parts stack inside one card.
    auto *card = new OBCard(OBTone::bad);
    card->addWidget(new OBCardTitle(QStringLiteral("herdr is not running"),
                                    OBCardTitle::Badge{QStringLiteral("Needed"), OBBadgeKind::warn},
                                    VadozPalette::blocked()));
    auto *checks = new OBChecks;
    checks->addRow(new OBCheckRow(OBCheckIcon::ok(), QStringLiteral("herdr command"),
                                  new OBCode(QStringLiteral("~/.local/bin/herdr"))));
    checks->addRow(new OBCheckRow(OBCheckIcon::bad(), QStringLiteral("Server socket answering a ping"),
                                  QStringLiteral("no answer")));
    checks->addRow(new OBCheckRow(OBCheckIcon::number(3), QStringLiteral("Protocol"), QStringLiteral("16 or later")));
    card->addWidget(checks);
    // The source path has a space, so it is quoted to stay one argument. The target is left
    // unquoted because a shell does not expand "~" inside quotes.
    card->addWidget(new OBMono(QStringLiteral("cp \"/opt/Velquin Dev/share/velquin/velquin-signal.ts\" "
                                              "~/.pi/agent/extensions/"),
                               OnboardingAction::copyManualCommand, onboarding));
    card->addWidget(new OBHint(QStringLiteral("Start herdr in a terminal, then check again.")));
    stack->addWidget(card);

    stack->addWidget(new OBSection(QStringLiteral("Sessions")));
    auto *rows = new OBRows;
    // A row takes a single trailing widget, so the key hint and the switch share a plain
    // container. Its margins are zero so that it adds no space to that of the row.
    auto *trailing = new QWidget;
    auto *line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new OBKbd(QStringLiteral("\u2303\u2325\u21A9")));
    line->addWidget(new OBSwitch(true));
    rows->addRow(
        new OBRow(QStringLiteral("default"), QStringLiteral("3 lead agents, 2 workers in 9 panes"), false, trailing));
    // The counterpart of the row above: no detail text, the flag set, and a switch that is off.
    rows->addRow(new OBRow(QStringLiteral("scratch"), std::nullopt, true, new OBSwitch(false)));
    rows->addRow(new OBUpdateChecksRow(onboarding));
    stack->addWidget(rows);
    auto *marks = new QHBoxLayout;
    marks->addWidget(new OBAppMark(20));
    marks->addWidget(new OBAppMark(50));
    // One badge for each kind named here, so their colours can be compared in a single line.
    for (const OBBadgeKind kind : {OBBadgeKind::optional, OBBadgeKind::on, OBBadgeKind::off, OBBadgeKind::never,
                                   OBBadgeKind::warn, OBBadgeKind::amber})
        marks->addWidget(new OBBadge(QStringLiteral("Badge"), kind));
    marks->addStretch(1);
    stack->addLayout(marks);
    // As in the window's body column, room left over goes below the views.
    stack->addStretch(1);

    // The width comes first because wrapped text decides the height. heightForWidth() gives -1
    // when the layout's height does not depend on its width, and taking the larger of it and the
    // size hint covers that case.
    sheet.setFixedWidth(663);
    // The height the views ask for at that width, as the body column's scroll area gives them.
    sheet.setFixedHeight(std::max(sheet.heightForWidth(663), sheet.sizeHint().height()));
    sheet.show();
    ASSERT_TRUE(eventually([&] { return sheet.windowHandle() && sheet.windowHandle()->isExposed(); }));
    // The same four turns as SetupPicturesChild::pump(), which this fixture does not have.
    for (int turn = 0; turn < 4; ++turn) {
        settle();
        QApplication::processEvents();
    }
    // A wrapped label with less height than its text needs at its real width loses its last lines
    // without any other sign. Labels that do not wrap or are hidden are left out, as this height
    // says nothing about them.
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        if (label->wordWrap() && label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    const QString file = pictureFolder().filePath(QStringLiteral("kit@%1x.png").arg(scaleName()));
    EXPECT_TRUE(sheet.grab().toImage().save(file)) << file.toStdString();
}

// Runs this same test program again as a child, once for each scale, with the drawing tests
// selected. A new process is needed because Qt reads the platform and the scale factor when the
// application object is made, so neither can change in a running one.
TEST(SetupPicturesOnX11Test, EveryStateIsDrawnAtOneAndTwoTimes)
{
    // Both programs are needed, one for the display and one to manage its windows, so without
    // either the test is skipped and not failed.
    if (XvfbDisplay::executablePath().empty() || OpenboxSession::programPath("openbox").empty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    for (const char *scale : {"1", "2"}) {
        // Each scale gets a fresh display, with room for the window at ratio 2, which is 1800 x
        // 1284 pixels. The order of declaration matters: locals are destroyed in reverse, so the
        // child goes first, then the window manager, then the display it runs on.
        XvfbDisplay display("2400x2400x24");
        OpenboxSession session(display.name(), 1);
        QProcess child;
        // Starts from the current environment, so that library paths and the like still reach the
        // child, and then replaces what must differ.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QString::fromLatin1(childVariable), QString::fromLatin1(scale));
        // Qt's xcb platform keeps a D-Bus buffer for the process's life.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        // Error output is joined to standard output, so the single readAll() below also holds Qt's
        // warnings when a failure is printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter keeps this test itself out of the child, which would otherwise start children
        // of its own. "States/" is the prefix given where the window states are instantiated, so a
        // new drawing fixture or a changed prefix has to be entered here too.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral(
                        "--gtest_filter=States/SetupPicturesChild.*:SetupFooterPicturesChild.*:KitPicturesChild.*")});
        // Waits up to 180000 ms, which is three minutes, and is also false if the child could not
        // be started. On failure the test returns, and QProcess kills a child still running when
        // it is destroyed.
        ASSERT_TRUE(child.waitForFinished(180000)) << "the child did not finish";
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Skipped tests leave the exit code at 0, so a child that drew nothing would pass the
        // check above. Searching for the word catches a variable or filter that did not work as
        // meant.
        EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
        // One picture from the window states and one from the footers stand for the rest, as each
        // drawing test already checks that its own picture was saved.
        EXPECT_TRUE(pictureFolder().exists(QStringLiteral("welcome@%1x.png").arg(QString::fromLatin1(scale))));
        EXPECT_TRUE(pictureFolder().exists(QStringLiteral("footers@%1x.png").arg(QString::fromLatin1(scale))));
    }
}

} // namespace
} // namespace velquin
