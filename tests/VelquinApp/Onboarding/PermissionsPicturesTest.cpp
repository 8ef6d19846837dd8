// Pictures of the permissions page and the upgrade notice in the states a person meets, drawn on a
// real X display under openbox at device pixel ratio 1 and 2, kept in the test output folder
// (test-artefacts/onboarding-permissions) to be looked at.

#include "OnboardingFixture.h"

#include "Platform/X11/OpenboxSession.h"
#include "VelquinApp/Onboarding/PermissionsView.h"
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

namespace velquin {
namespace {

using test::OnboardingFixture;
using test::OpenboxSession;
using test::XvfbDisplay;

// Draws each state in a child process and judges the result from a parent test in the same binary.
// For scale 1 and then scale 2 the parent starts an X display with openbox and relaunches its own
// executable there, filtered to the parameterised child tests. The child puts a model into the
// state its PageState describes, shows the matching view and saves a grab of it. The variable
// named here ties the two together: it marks a process as the child and carries the scale. The
// parent then checks the exit code, the output and the pictures on disk.
constexpr const char *childVariable = "VELQUIN_PERMISSIONS_PICTURES_SCALE";

// Both processes call this, the child to save and the parent to look the files up. The folder has
// to be made before cd(), which fails on a missing directory and leaves the QDir where it was.
QDir pictureFolder()
{
    QDir folder(QString::fromUtf8(VELQUIN_TEST_ARTEFACTS_DIR));
    folder.mkpath(QStringLiteral("onboarding-permissions"));
    folder.cd(QStringLiteral("onboarding-permissions"));
    return folder;
}

// The scale text as the parent wrote it, used both as a number to compare and as part of the file
// name. Without the variable it is a null string, so it is of use only in the child.
QString scaleName() { return QString::fromLocal8Bit(std::getenv(childVariable)); }

// Declared early to break a circle: PageState's function takes this class by reference, while the
// class takes PageState as its test parameter.
class PermissionsPicturesChild;

// One picture: name becomes the file name and, adapted, the test name; prepare runs on the
// finished model before the view exists.
struct PageState {
    const char *name;
    std::function<void(PermissionsPicturesChild &, OnboardingModel &)> prepare;
    // Chooses the view: true draws the upgrade notice, and the default draws the permissions page,
    // so page states can leave it out.
    bool notice = false;
};

// googletest finds this by argument lookup and prints the state's name in messages instead of the
// bytes of the struct.
void PrintTo(const PageState &state, std::ostream *out) { *out << state.name; }

// The using-declarations make these fixture members public here, because the prepare functions are
// lambdas outside the class and could not reach protected ones.
class PermissionsPicturesChild : public OnboardingFixture, public testing::WithParamInterface<PageState> {
public:
    using OnboardingFixture::installer;
    using OnboardingFixture::integrationsAnswer;
    using OnboardingFixture::loginItem;
    using OnboardingFixture::notifications;
    using OnboardingFixture::sessions;
    using OnboardingFixture::settings;
    using OnboardingFixture::settle;

    // Four rounds rather than one, so that work queued by one round, whether by settle() or by a
    // Qt event, is picked up in the next.
    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }
};

TEST_P(PermissionsPicturesChild, Window)
{
    // The child tests are registered in the same binary as the parent, so an ordinary run of the
    // whole binary reaches them too and has to pass them over.
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of PermissionsPicturesOnX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    OnboardingModel &onboarding = makeModel();
    // The state is prepared and pumped before the view is built, so the view has to draw it from
    // the model as it stands, not from changes it saw happen.
    GetParam().prepare(*this, onboarding);
    pump();

    std::unique_ptr<QWidget> view;
    if (GetParam().notice)
        view = std::make_unique<UpgradeNoticeView>(onboarding);
    else
        view = std::make_unique<PermissionsView>(onboarding);
    view->show();
    QElapsedTimer timer;
    timer.start();
    // A window is exposed only once the X server and window manager have mapped it, which takes an
    // unknown number of event rounds. The loop ends after 10 seconds at the latest, and the
    // assertion below then reports the failure.
    while (!(view->windowHandle() && view->windowHandle()->isExposed()) && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(view->windowHandle() && view->windowHandle()->isExposed());
    pump();
    const QImage image = view->grab().toImage();
    const qreal ratio = view->devicePixelRatioF();
    // An exact comparison is sound here, since 1 and 2 have exact floating-point values.
    EXPECT_EQ(ratio, scaleName().toDouble());
    // The grab is in device pixels while size() is in logical ones: a 900 by 642 page at ratio 2
    // has to give an image of 1800 by 1284.
    EXPECT_EQ(image.size(), (QSizeF(view->size()) * ratio).toSize());
    const QString file = pictureFolder().filePath(QStringLiteral("%1@%2x.png").arg(GetParam().name, scaleName()));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

HerdrIntegrationReport integration(std::string agent, HerdrIntegrationReport::State state)
{
    HerdrIntegrationReport report;
    report.agent = std::move(agent);
    report.state = state;
    return report;
}

INSTANTIATE_TEST_SUITE_P(
    States, PermissionsPicturesChild,
    testing::Values(PageState{"page-first-opening", [](PermissionsPicturesChild &, OnboardingModel &) {}},
                    PageState{"page-connected",
                              [](PermissionsPicturesChild &f, OnboardingModel &m) {
                                  f.sessions->list = {test::sessionFacts(test::localSession("default", true)),
                                                      test::sessionFacts(test::localSession("work"))};
                                  f.settings->setIgnoredSessionNames({"scratch"});
                                  f.settings->setRemoteHosts({RemoteHostConfiguration{"me@build-box", std::nullopt}});
                                  f.loginItem->current = LoginItemStatus::on;
                                  m.perform(OnboardingAction::installExtension);
                                  m.perform(OnboardingAction::allowNotifications);
                                  m.refreshLocalFacts();
                              }},
                    PageState{"page-herdr-lost-and-warnings",
                              [](PermissionsPicturesChild &f, OnboardingModel &m) {
                                  f.settings->setScreenSaverExtraEnabled(true);
                                  f.settings->setAgentGlobalHotkeysEnabled(false);
                                  f.installer->current.kind = PiExtensionInstalling::Status::Kind::harness;
                                  f.installer->current.path = "/home/u/.pi/agent/extensions/pi-velquin-signal.ts";
                                  f.installer->current.alsoAppCopy = true;
                                  // One current and one outdated integration, so that both kinds
                                  // appear in the same picture.
                                  f.integrationsAnswer = [] {
                                      return std::vector<HerdrIntegrationReport>{
                                          integration("claude", HerdrIntegrationReport::State::current),
                                          integration("codex", HerdrIntegrationReport::State::outdated)};
                                  };
                                  // The scripted herdr has no answer to the ping: herdr counts as lost.
                                  m.refreshPage();
                              }},
                    // No notification service answered, no settings program, a session that
                    // connected after the page's check.
                    PageState{"page-no-notification-service",
                              [](PermissionsPicturesChild &f, OnboardingModel &m) {
                                  f.notifications->stored = AgentNotificationAuthorization::notDetermined;
                                  f.sessions->opensNotificationSettings = false;
                                  m.refreshPage();
                                  // Lets the page's check run before the twelve sessions, s0 to
                                  // s11, are added and announced.
                                  f.settle();
                                  for (int index = 0; index < 12; ++index)
                                      f.sessions->list.push_back(
                                          test::sessionFacts(test::localSession("s" + std::to_string(index))));
                                  f.sessions->announce();
                              }},
                    PageState{"page-on-without-settings-program",
                              [](PermissionsPicturesChild &f, OnboardingModel &m) {
                                  f.sessions->opensNotificationSettings = false;
                                  f.sessions->list = {test::sessionFacts(test::localSession("default", true))};
                                  m.perform(OnboardingAction::allowNotifications);
                                  m.refreshLocalFacts();
                              }},
                    PageState{"notice-ask", [](PermissionsPicturesChild &, OnboardingModel &) {}, true},
                    PageState{"notice-confirm",
                              [](PermissionsPicturesChild &, OnboardingModel &m) {
                                  m.perform(OnboardingAction::openAccessibilitySettings);
                              },
                              true},
                    PageState{"notice-thanks",
                              [](PermissionsPicturesChild &, OnboardingModel &m) {
                                  // The thanks state is reached by the same two steps a person
                                  // takes, in this order; the confirm state above stops after the
                                  // first.
                                  m.perform(OnboardingAction::openAccessibilitySettings);
                                  m.perform(OnboardingAction::confirmRemoval);
                              },
                              true}),
    [](const testing::TestParamInfo<PageState> &info) {
        std::string name = info.param.name;
        // googletest accepts only letters, digits and underscores in parameter names, so
        // page-connected becomes page_connected here. The picture's file name keeps the hyphens.
        for (char &c : name)
            if (c == '-')
                c = '_';
        return name;
    });

TEST(PermissionsPicturesOnX11Test, EveryStateIsDrawnAtOneAndTwoTimes)
{
    if (XvfbDisplay::executablePath().empty() || OpenboxSession::programPath("openbox").empty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    for (const char *scale : {"1", "2"}) {
        // Locals are destroyed in reverse order, so the child process goes first, then openbox,
        // then the display they both depend on.
        XvfbDisplay display("2400x2400x24");
        OpenboxSession session(display.name(), 1);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt reads the platform and the scale factor when the application object starts, which is
        // why each scale needs a process of its own.
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QString::fromLatin1(childVariable), QString::fromLatin1(scale));
        // Qt's xcb platform keeps a D-Bus buffer for the process's life.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        // Puts the error stream into what readAll() returns, so the failure messages below show
        // all the child printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=States/PermissionsPicturesChild.*")});
        // Three minutes for one scale. Eight states that each waited the full 10 seconds for
        // exposure would spend 80 seconds on that. A child that cannot be started also ends here.
        ASSERT_TRUE(child.waitForFinished(180000)) << "the child did not finish";
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped test still gives exit code 0, so a child that drew nothing would otherwise
        // pass.
        EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
        for (const char *name : {"page-first-opening", "notice-ask"})
            EXPECT_TRUE(pictureFolder().exists(
                QStringLiteral("%1@%2x.png").arg(QString::fromLatin1(name), QString::fromLatin1(scale))));
    }
}

} // namespace
} // namespace velquin
