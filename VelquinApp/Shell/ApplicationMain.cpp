#include "VelquinApp/Shell/ApplicationMain.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "HerdrClient/Support/Memory/FreedMemory.h"
#include "VelquinApp/Shell/AppDelegate.h"
#include "VelquinApp/Shell/DisplaySelection.h"
#include "VelquinApp/Shell/QuitSignals.h"
#include "VelquinApp/Shell/SingleInstanceLock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <xcb/xcb.h>

namespace velquin {

namespace {

// Qt aborts when its xcb platform cannot reach the server; asking first lets us say why instead.
bool canReachDisplay()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reachable = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return reachable;
}

// The stopped loops end through queued calls and finishing futures, which need the event loop that
// just returned; give them a bounded moment so nothing is cut off half way.
void finishStoppedTasks()
{
    constexpr std::chrono::milliseconds limit{2000};
    QElapsedTimer elapsed;
    elapsed.start();
    while (unfinishedDetachedTasks() > 0 && elapsed.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (unfinishedDetachedTasks() > 0)
            QThread::msleep(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int runApplication(int argc, char **argv, const AppLaunchMode &launchMode, UITestHooksFactory uiTestHooks)
{
    returnLargeBlocksWhenFreed();
    const SocketPath::Environment environment = SocketPath::processEnvironment();
    const DisplaySelection display = DisplaySelection::decide(environment);
    if (display.outcome == DisplaySelection::Outcome::noDisplay) {
        std::cerr << display.notice << "\n";
        return 1;
    }
    if (display.outcome == DisplaySelection::Outcome::useXcb) {
        if (!canReachDisplay()) {
            std::cerr << "velquin: cannot open the X display \"" << environment.at("DISPLAY")
                      << "\"; Velquin needs an X11 desktop session.\n";
            return 1;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (!display.notice.empty())
            std::cerr << display.notice << "\n";
    }

    // The screen save is a short run of its own beside the menu-bar application, the way a screen
    // saver starts it; only the menu-bar application is one per person.
    std::optional<SingleInstanceLock> lock;
    if (launchMode.kind() != AppLaunchMode::Kind::screenSave) {
        try {
            lock = SingleInstanceLock::acquire(RuntimeFolder::ensureForProcess());
        } catch (const std::exception &error) {
            std::cerr << "velquin: cannot take the one-instance lock: " << error.what() << "\n";
            return 1;
        }
        if (!lock) {
            std::cerr << "velquin: Velquin is already running.\n";
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velquin"));
    QApplication::setDesktopFileName(QStringLiteral("velquin"));
    // Closing a window never ends the application; only Quit and the quit signals do.
    QApplication::setQuitOnLastWindowClosed(false);

    // A file-size limit below a file we write must fail that write (EFBIG, reported, old file
    // kept), not end the application.
    std::signal(SIGXFSZ, SIG_IGN);
    QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&quitSignals, &QuitSignals::received, &application, [] { QCoreApplication::quit(); });

    AppDelegate::Dependencies dependencies;
    dependencies.environment = environment;
    // Asked for even without a tray yet: an autostart may run before the panel's tray is up, and Qt
    // docks the icon once one appears.
    dependencies.trayIcon = true;
    dependencies.uiTestHooks = std::move(uiTestHooks);
    AppDelegate delegate(launchMode, std::move(dependencies));
    QObject::connect(
        &delegate, &AppDelegate::quitRequested, &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    delegate.applicationDidFinishLaunching();
    QApplication::exec();
    delegate.applicationWillTerminate();
    finishStoppedTasks();
    return 0;
}

} // namespace velquin
