/*
 * Drives the screen saver from one single-shot timer and two socket notifiers on Qt's event loop.
 * Each frame handles pending X events, rereads the files when they are due, paints the monitors
 * into an image and puts it if it differs from the last one. The frame then sets the timer for the
 * next. Whatever ends the program goes through finish(), which stops these sources and leaves the
 * loop.
 */
#include "ScreenSaverProgram/ScreenSaverProgram.h"

#include "ScreenSaveKit/ScreenSaveDisplayID.h"
#include "ScreenSaveKit/ScreenSaveStatusView.h"

#include <QCoreApplication>
#include <QPainter>

#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <utility>

namespace velquin {

ScreenSaverProgram::ScreenSaverProgram(std::unique_ptr<ScreenSaverSurface> surface, ScreenSaverFeed feed,
                                       std::shared_ptr<const Clock> clock, int signalFD, DesktopMotionSetting *motion)
    : m_surface(std::move(surface)), m_feed(std::move(feed)), m_clock(std::move(clock)), m_motion(motion),
      m_serverNotifier(m_surface->fileDescriptor(), QSocketNotifier::Read),
      m_signalNotifier(signalFD, QSocketNotifier::Read)
{
    connect(&m_serverNotifier, &QSocketNotifier::activated, this, &ScreenSaverProgram::serverEvents);
    connect(&m_signalNotifier, &QSocketNotifier::activated, this, [this, signalFD] {
        // Reads until the descriptor has nothing left, which relies on it being non-blocking; on a
        // blocking one the second read would hang.
        signalfd_siginfo info{};
        while (::read(signalFD, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        finish(0);
    });
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &ScreenSaverProgram::frame);
    if (m_motion)
        m_motion->setChangedHandler([this] {
            // A finished program must not have its frame timer started again.
            if (!m_finished)
                m_frameTimer.start(0);
        });
}

int ScreenSaverProgram::run()
{
    m_feed.refresh();
    m_sinceFiles.start();
    // The first frame runs from inside the event loop, so a finish() it causes reaches a running
    // exec().
    m_frameTimer.start(0);
    QCoreApplication::exec();
    return m_status;
}

void ScreenSaverProgram::finish(int status)
{
    // The first call decides the exit status; later ones change nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_status = status;
    m_frameTimer.stop();
    m_serverNotifier.setEnabled(false);
    m_signalNotifier.setEnabled(false);
    QCoreApplication::exit(status);
}

void ScreenSaverProgram::serverEvents()
{
    switch (m_surface->processEvents(m_clock->now())) {
    case ScreenSaverSurface::State::open: break;
    case ScreenSaverSurface::State::exposed:
        // The picture may be unchanged, yet the server has lost part of it, so the next frame is
        // put regardless.
        m_forcePut = true;
        m_frameTimer.start(0);
        break;
    case ScreenSaverSurface::State::closed:
    case ScreenSaverSurface::State::dismissed: finish(0); break;
    case ScreenSaverSurface::State::broken:
        std::cerr << "velquin-screensaver: the connection to the X server was lost.\n";
        finish(1);
        break;
    }
}

void ScreenSaverProgram::frame()
{
    // Waiting for a reply can pull events into xcb's own queue without leaving the descriptor
    // readable, so they are collected here too.
    serverEvents();
    if (m_finished)
        return;
    bool filesRead = false;
    if (m_sinceFiles.hasExpired(fileInterval.count())) {
        m_feed.refresh();
        m_sinceFiles.restart();
        filesRead = true;
    }
    const std::optional<QSize> size = m_surface->size();
    if (!size) {
        // Gone, or the connection broke: the events say which.
        serverEvents();
        if (!m_finished)
            finish(0);
        return;
    }
    bool moving = false;
    if (!size->isEmpty()) {
        // Monitors change rarely: asked again with the files, or when the window's size changes.
        if (filesRead || m_monitors.empty() || m_monitorsSize != *size) {
            m_monitors = m_surface->monitors(*size);
            m_monitorsSize = *size;
        }
        const TimePoint now = m_clock->now();
        const bool reduceMotion = m_motion && m_motion->reduceMotion();
        const ScreenSaveSnapshot snapshot = m_feed.snapshot(now);
        const ScreenSaveConfiguration configuration = m_feed.configuration();
        const auto count = static_cast<std::int64_t>(m_monitors.size());
        QImage image(*size, QImage::Format_RGB32);
        {
            // The block ends the painter before the image is compared and moved away.
            QPainter painter(&image);
            for (std::int64_t index = 0; index < count; ++index) {
                const ScreenSaverMonitor &monitor = m_monitors[static_cast<std::size_t>(index)];
                const std::optional<std::string> displayID =
                    monitor.name.empty() ? std::nullopt : screenSaveDisplayID(monitor.name);
                const ScreenSaveStatusView view(snapshot, configuration, now, displayID, index, count);
                view.paint(painter, QRectF(monitor.geometry), reduceMotion);
            }
        }
        // A change of size counts as a difference too, as does the first frame against the null
        // image.
        moving = image != m_lastFrame;
        if (moving || m_forcePut)
            m_surface->put(image);
        m_forcePut = false;
        m_lastFrame = std::move(image);
    }
    // This replaces a zero delay that serverEvents() may have set during this frame: 42 ms gives
    // about 24 frames a second, 1000 ms gives one.
    m_frameTimer.start(moving ? movingFrameInterval : stillFrameInterval);
}

} // namespace velquin
