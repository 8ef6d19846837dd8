#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/DesktopMotionSetting.h"
#include "ScreenSaverProgram/ScreenSaverFeed.h"
#include "ScreenSaverProgram/ScreenSaverSurface.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

namespace velquin {

// The screen-saver program's loop: reads the files once a second, paints one dashboard per monitor
// into the surface at up to 24 frames a second while the picture changes and once a second while it
// stands still (the desktop's reduce-motion setting stills it), and ends with status 0 when told to
// stop (SIGTERM, SIGINT, SIGHUP through `signalFD`), when its window goes away or when the person
// dismisses its own window.
class ScreenSaverProgram final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds movingFrameInterval{42};
    static constexpr std::chrono::milliseconds stillFrameInterval{1000};
    static constexpr std::chrono::milliseconds fileInterval{1000};

    // `signalFD`: a signalfd for the stop signals, already blocked; owned by the caller. `motion`
    // outlives the program.
    ScreenSaverProgram(std::unique_ptr<ScreenSaverSurface> surface, ScreenSaverFeed feed,
                       std::shared_ptr<const Clock> clock, int signalFD, DesktopMotionSetting *motion);

    // Runs the event loop; the exit status.
    int run();

private:
    void frame();
    void serverEvents();
    void finish(int status);

    std::unique_ptr<ScreenSaverSurface> m_surface;
    ScreenSaverFeed m_feed;
    std::shared_ptr<const Clock> m_clock;
    DesktopMotionSetting *m_motion;
    std::vector<ScreenSaverMonitor> m_monitors;
    QSize m_monitorsSize;
    QSocketNotifier m_serverNotifier;
    QSocketNotifier m_signalNotifier;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFiles;
    QImage m_lastFrame;
    bool m_forcePut = true;
    int m_status = 0;
    bool m_finished = false;
};

} // namespace velquin
