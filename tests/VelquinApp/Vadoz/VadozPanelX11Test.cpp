/*
 * Drives the panel on a private Xvfb display under openbox with real pointer presses, and reads
 * the outcome back from the X server as well as from Qt. The outer test starts the display and
 * window manager, then runs this same program again, filtered to the child test, and judges it by
 * exit code and output. The child lays an ordinary window under the panel and connects a
 * controller to a fake model and real X11 services. Its steps build on one another: window states,
 * desktop switch, a press passing through, opening, then collapsing.
 */
#include "Platform/Desktop/QtScreenProvider.h"
#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DesktopWindows.h"
#include "Platform/X11/X11OutsideClickMonitor.h"
#include "Platform/X11/X11Properties.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace velquin {
namespace {

using namespace test;

// Only the variable's presence is tested, not its value; without it the child test skips itself in
// an ordinary run.
constexpr const char *childVariable = "VELQUIN_VADOZ_X11_CHILD";

// Waits for the X server and the window manager, running Qt's events meanwhile.
template <typename Condition>
bool eventually(Condition condition, int limitMilliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that came true during the last batch of
    // events still counts even if the limit has just passed.
    while (!condition()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        // This returns once no events are pending, so the loop polls; 20 milliseconds only bounds
        // one pass.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A window under the panel that records the presses reaching it.
class PressTarget : public QWidget {
public:
    // Without a frame the window manager adds no title bar that could take the presses meant for
    // this widget.
    PressTarget() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    // A count rather than a flag, so that a later press wrongly reaching this window as well would
    // show.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The press comes from a separate process and travels through the X server like a user's. True
// means only that xdotool ran and exited with 0; callers must still wait for the effect, since no
// Qt events are handled here meanwhile.
bool click(const std::string &display, int x, int y)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                              QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// Asks the server anew on each call, so it can be polled inside `eventually`. Atom lists,
// cardinals and WM_HINTS are all 32-bit items and can be read the same way.
std::vector<std::uint32_t> property(X11Connection &x11, xcb_window_t window, const std::string &name, xcb_atom_t type)
{
    xcb_connection_t *c = x11.connection();
    return X11Properties::cardinals(
        X11Properties::reply(c, X11Properties::request(c, window, x11.atom(name), type, 64)));
}

// Runs in a child process of its own, on the display its parent prepared: the test program's own
// QApplication draws offscreen, and a Qt application cannot change its platform.
TEST(VadozPanelOnX11Child, Run)
{
    const char *display = std::getenv("DISPLAY");
    if (std::getenv(childVariable) == nullptr || display == nullptr)
        GTEST_SKIP() << "runs only as the child of VadozPanelOnX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    PressTarget target;
    // Covers y 0 to 199 across the panel's width, so the presses at (320, 8) and (320, 1) are both
    // above this window, while (600, 420) misses it.
    target.setGeometry(0, 0, 640, 200);
    target.show();
    ASSERT_TRUE(eventually([&] { return target.isVisible() && target.windowHandle()->isExposed(); }));

    FakeVadozModel model;
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    QtScreenProvider screens;
    X11DesktopWindows windows(display);
    FakeReduceMotion motion;
    X11OutsideClickMonitor clicks(nullptr);
    QtViewTimers timers;
    // The controller receives the addresses of these helpers, so they are declared before it and
    // destroyed after it.
    VadozWindowController controller(model, model, settings, {&screens, &windows, &motion, &clicks, &timers});
    controller.applyPresentation();
    controller.showPanel();
    controller.observePresentation();
    controller.observeScreenChanges();
    controller.observeAccessibilityOptions();
    controller.observeMouseClicks();
    controller.configureScreenPolling();
    ASSERT_TRUE(clicks.usesRawEvents()) << "Xvfb has XInput2";

    VadozPanel *panel = controller.panel();
    ASSERT_EQ(panel->geometry(), QRect(225, 0, 190, 12));

    // A second connection, apart from Qt's, shows what the server really holds. Requests on two
    // connections have no fixed order between them, which is why most reads below are polled.
    auto x11 = X11Connection::open(display);
    ASSERT_NE(x11, nullptr);
    const auto id = static_cast<xcb_window_t>(panel->winId());
    auto hasState = [&](const std::string &name) {
        const auto states = property(*x11, id, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), x11->atom(name)) != states.end();
    };
    EXPECT_TRUE(eventually([&] { return hasState("_NET_WM_STATE_ABOVE"); })) << "stays above";
    EXPECT_TRUE(eventually([&] { return hasState("_NET_WM_STATE_SKIP_TASKBAR"); })) << "out of task bars";
    // In EWMH the desktop number 0xFFFFFFFF means all desktops; a window tied to one desktop
    // carries its index, such as 0 or 1.
    EXPECT_EQ(property(*x11, id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF})
        << "on every desktop";

    // On the second desktop the ordinary window is gone and the panel is still there.
    auto viewable = [&](xcb_window_t window) {
        // xcb allocates replies with malloc, so they are released with free. A failed request
        // gives a null reply, which counts as not viewable.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(x11->connection(), xcb_get_window_attributes(x11->connection(), window),
                                            nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    auto switchDesktop = [&](std::uint32_t desktop) {
        // A client may only ask for the switch; the window manager performs it and then updates
        // the root property, so the wait below watches that property.
        X11Properties::sendToRoot(*x11, x11->root(), x11->atom("_NET_CURRENT_DESKTOP"), {desktop, XCB_CURRENT_TIME});
        xcb_flush(x11->connection());
        return eventually([&] {
            return property(*x11, x11->root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL) ==
                   std::vector<std::uint32_t>{desktop};
        });
    };
    const auto targetID = static_cast<xcb_window_t>(target.winId());
    ASSERT_TRUE(switchDesktop(1));
    // Waiting for the ordinary window to vanish first proves the switch took effect, so the panel
    // can then be checked without a wait.
    EXPECT_TRUE(eventually([&] { return !viewable(targetID); }));
    EXPECT_TRUE(viewable(id)) << "the panel left with its desktop";
    ASSERT_TRUE(switchDesktop(0));
    ASSERT_TRUE(eventually([&] { return viewable(targetID); }));

    // WM_HINTS: flags, then the input field that says whether the window takes keyboard focus.
    auto acceptsFocus = [&] {
        const auto hints = property(*x11, id, "WM_HINTS", XCB_ATOM_WM_HINTS);
        // The input field counts only when bit 0 of the flags is set: {1, 1} accepts focus, while
        // {1, 0} and {0, 1} do not.
        return hints.size() >= 2 && (hints[0] & 1u) != 0 && hints[1] != 0;
    };
    EXPECT_FALSE(acceptsFocus()) << "the collapsed pill never takes focus";

    // Below the 3-pixel pill the panel is transparent: the press reaches the window underneath.
    ASSERT_TRUE(click(display, 320, 8));
    EXPECT_TRUE(eventually([&] { return target.presses == 1; })) << "the press did not pass through the panel";
    EXPECT_EQ(model.toggles, 0);

    // On the pill itself the press is the panel's: it opens the vadoz.
    ASSERT_TRUE(click(display, 320, 1));
    ASSERT_TRUE(eventually([&] { return model.toggles == 1; })) << "the pill did not take the press";
    // Still 1 from the earlier press, so the pill's press was not delivered to the window
    // underneath too.
    EXPECT_EQ(target.presses, 1);
    // The panel grows around the same centre: 225 + 190/2 and 60 + 520/2 are both 320.
    ASSERT_TRUE(eventually([&] { return panel->geometry() == QRect(60, 0, 520, 244); }));
    EXPECT_TRUE(panel->isInteractive());
    EXPECT_TRUE(eventually(acceptsFocus)) << "the open vadoz accepts focus";

    // Anywhere outside the open panel, even on the bare desktop, collapses it.
    ASSERT_TRUE(click(display, 600, 420));
    EXPECT_TRUE(eventually([&] { return model.presentation().isCompact(); }))
        << "a press outside did not collapse the vadoz";
    EXPECT_TRUE(eventually([&] { return panel->geometry() == QRect(225, 0, 190, 12); }));
    controller.tearDown();
}

TEST(VadozPanelOnX11Test, StaysAboveOnEveryDesktopPassesPressesThroughAndCollapsesOnAPressOutside)
{
    if (XvfbDisplay::executablePath().empty() || OpenboxSession::programPath("openbox").empty() ||
        OpenboxSession::programPath("xdotool").empty())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    XvfbDisplay display;
    // The child switches between desktops 0 and 1, so the session needs both.
    OpenboxSession session(display.name(), 2);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    // Qt's xcb platform keeps a D-Bus buffer for the process's life.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VadozPanelOnX11Child.*")});
    // If the time runs out, the assertion leaves the test and QProcess's destructor kills the
    // child before the session and display go.
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: googletest also exits with 0 when the test was skipped or
    // the filter matched nothing, but then it does not report 1 test passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace velquin
