// velquin-screensaver: the Velquin agent dashboard for X11 screen savers.
#include "ScreenSaveKit/DesktopMotionSetting.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "ScreenSaverProgram/ScreenSaverArguments.h"
#include "ScreenSaverProgram/ScreenSaverFeed.h"
#include "ScreenSaverProgram/ScreenSaverProgram.h"
#include "ScreenSaverProgram/ScreenSaverSurface.h"

#include <QGuiApplication>

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

// Blocks the stop signals first, then reads the arguments, opens the window and at last starts Qt.
// A failure before the event loop returns 1; asking for help returns 0.
int main(int argc, char **argv)
{
    using namespace velquin;
    // The stop signals arrive as readable data, before any thread exists to inherit another mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, stop);
    // Without blocking, the signals would still take their default action and kill the process
    // instead of reaching the descriptor.
    if (::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::cerr << "velquin-screensaver: cannot take over the stop signals.\n";
        return 1;
    }
    // Non-blocking, because the program reads it in a loop until nothing is left.
    const int signalFD = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFD < 0) {
        std::cerr << "velquin-screensaver: cannot take over the stop signals.\n";
        return 1;
    }

    std::vector<std::string> words(argv + 1, argv + argc);
    const char *named = std::getenv("XSCREENSAVER_WINDOW");
    const ScreenSaverArguments arguments =
        ScreenSaverArguments::parse(words, named != nullptr ? std::optional<std::string>(named) : std::nullopt);
    if (arguments.help) {
        std::cout << ScreenSaverArguments::usage;
        return 0;
    }
    if (arguments.error) {
        std::cerr << *arguments.error << "\n" << ScreenSaverArguments::usage;
        return 1;
    }

    const auto clock = std::make_shared<SystemClock>();
    std::string error;
    // Opened before Qt starts, so a missing display or window ends the program early with its
    // message.
    std::unique_ptr<ScreenSaverSurface> surface = ScreenSaverSurface::open(arguments, clock->now(), error);
    if (!surface) {
        std::cerr << error << "\n";
        return 1;
    }

    // Qt only paints into images here; the X window is the program's own business.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // With a count of 1 Qt sees only the program name, not the options parsed above. The variable
    // has to outlive the application, which keeps a reference to it.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    // Declared before the program, so it is destroyed after it; the program holds a bare pointer
    // to it.
    DesktopMotionSetting motion(std::getenv("VELQUIN_REDUCE_MOTION"));
    ScreenSaverProgram program(std::move(surface), ScreenSaverFeed(ScreenSaveSnapshotLocation::processDirectoryURL()),
                               clock, signalFD, &motion);
    return program.run();
}
