/*
 * Runs one publishing loop as a coroutine on the main thread and hands the file work to a
 * one-thread pool. start() and the setting's change signal both lead to launchIfWanted(), which
 * begins a loop when wanted() holds and none is running. A pass takes a snapshot, awaits the
 * status write, perhaps refreshes the wallpapers, awaits the configuration write, emits
 * published() and sleeps. Switching off requests a stop, which the loop checks between its steps;
 * on ending it calls launchIfWanted() again in case it is wanted once more.
 */
#include "VelquinApp/ScreenSave/ScreenSaveSnapshotPublisher.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/Settings/Settings.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <utility>

namespace velquin {

namespace {

// Worker side: plain values in, a result value out, nothing thrown across the pool.
bool writeStatus(ScreenSaveSnapshotWriter writer, ScreenSaveSnapshot snapshot)
{
    try {
        writer.write(snapshot);
        return true;
    } catch (const std::exception &) {
        return false; // tried again at the next pass
    }
}

bool writeConfiguration(ScreenSaveConfigurationWriter writer, ScreenSaveConfiguration configuration)
{
    try {
        writer.write(configuration);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void removeStatus(std::filesystem::path fileURL)
{
    // With an error code instead of exceptions, a file that is already gone or cannot be removed
    // ends the job quietly.
    std::error_code ignored;
    std::filesystem::remove(fileURL, ignored);
}

std::vector<ScreenSaveWallpaperAsset> refreshWallpapers(std::shared_ptr<ScreenSaveWallpaperCacheWriter> cache,
                                                        std::shared_ptr<WallpaperLocating> locator,
                                                        std::vector<ScreenSaveWallpaperScreen> screens)
{
    // An empty list stands for missing services as well as for a failure below; run() then keeps
    // the assets it had.
    if (!cache || !locator)
        return {};
    try {
        return cache->cache(currentWallpaperSources(screens, *locator));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

ScreenSaveSnapshotPublisher::ScreenSaveSnapshotPublisher(Services services,
                                                         const std::filesystem::path &supportDirectory,
                                                         bool screenSaveMode, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_settings(m_services.settings),
      m_screenSaveMode(screenSaveMode), m_writer{ScreenSaveSnapshotLocation::fileURL(supportDirectory)},
      m_configurationWriter{ScreenSaveConfigurationLocation::fileURL(supportDirectory)},
      m_wallpaperCache(std::make_shared<ScreenSaveWallpaperCacheWriter>(
          ScreenSaveWallpaperCacheLocation::directoryURL(supportDirectory)))
{
    // With one thread, jobs run in the order they were queued. removeStatusFile() depends on this:
    // with more threads a removal could overtake a status write and the file would come back.
    m_pool.setMaxThreadCount(1);
    if (m_settings)
        connect(m_settings, &Settings::screenSaverExtraEnabledChanged, this, &ScreenSaveSnapshotPublisher::wantChanged);
}

ScreenSaveSnapshotPublisher::~ScreenSaveSnapshotPublisher()
{
    // The stop request ends a sleeping loop, then the wait lets queued jobs finish, including a
    // removal queued by stop(). A coroutine still suspended finds its `self` pointer null when it
    // resumes.
    m_stop.request_stop();
    m_pool.waitForDone();
}

void ScreenSaveSnapshotPublisher::start()
{
    // Once m_stopped is set, by stop() or by a missing snapshot, starting again has no effect.
    if (m_started || m_stopped)
        return;
    m_started = true;
    launchIfWanted();
}

void ScreenSaveSnapshotPublisher::stop()
{
    m_stopped = true;
    m_stop.request_stop();
    // This asks only for the setting, so a screen-save run with the extra off also has its status
    // file removed here.
    if (m_settings && !m_settings->screenSaverExtraEnabled())
        removeStatusFile();
}

void ScreenSaveSnapshotPublisher::removeStatusFile()
{
    // The pool's one thread runs it after a pass's write still in flight; the loop writes no more.
    (void)QtConcurrent::run(&m_pool, &removeStatus, m_writer.fileURL);
}

bool ScreenSaveSnapshotPublisher::wanted() const
{
    // The mode replaces only the setting's value, not the settings object: a screen-save run with
    // the extra off is wanted, but with the settings gone nothing is.
    return m_started && !m_stopped && m_settings && (m_screenSaveMode || m_settings->screenSaverExtraEnabled());
}

void ScreenSaveSnapshotPublisher::wantChanged()
{
    // In a screen-save run wanted() stays true when the extra is switched off, so the running loop
    // goes on undisturbed.
    if (wanted()) {
        launchIfWanted();
        return;
    }
    m_stop.request_stop(); // ends the loop's sleep at once
    // A screen-save run keeps writing whatever the extra says.
    if (m_started && !m_stopped && !m_screenSaveMode && m_settings && !m_settings->screenSaverExtraEnabled())
        removeStatusFile();
}

void ScreenSaveSnapshotPublisher::launchIfWanted()
{
    // A loop still finishing its pass restarts through here when it ends.
    if (m_running || !wanted())
        return;
    m_running = true;
    // A stop request cannot be taken back, so each loop gets a new source; with the old one a
    // restarted loop would end at its first check.
    m_stop = std::stop_source();
    detach(run(m_stop.get_token(), ++m_generation), "screen-save publishing");
}

Task<> ScreenSaveSnapshotPublisher::run(std::stop_token stop, std::uint64_t generation)
{
    // The publisher may be destroyed while the coroutine is suspended, so `self` is checked after
    // each co_await before a member is touched. The sleeper is held in a local for the same
    // reason: it must outlive the sleep.
    const QPointer<ScreenSaveSnapshotPublisher> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_services.sleeper;
    for (;;) {
        if (stop.stop_requested() || !wanted())
            break;
        const TimePoint now = m_services.clock->now();
        std::optional<ScreenSaveSnapshot> snapshot;
        if (m_services.source)
            snapshot = m_services.source->screenSaveSnapshot(now);
        if (!snapshot) {
            // Setting m_stopped makes wanted() false, so the launchIfWanted() at the end does not
            // start another loop. A null source ends up here too.
            m_stopped = true; // the model is gone for good
            break;
        }

        // The job gets its own copy of the writer and the moved snapshot, so it uses no member of
        // the publisher while it runs.
        QFuture<bool> statusWrite = QtConcurrent::run(&m_pool, &writeStatus, m_writer, std::move(*snapshot));
        const bool statusWritten = co_await statusWrite;
        (void)statusWritten; // a failure is tried again at the next pass
        if (!self)
            co_return;
        // The settings are watched by a QPointer and may have gone during the write, so they are
        // tested again before the style is read.
        if (stop.stop_requested() || !m_settings)
            break;

        // Measured between the starts of passes. After a refresh in a pass begun at 0 s, one begun
        // at 59.8 s skips it and one begun at 60.8 s does it. Changing the style does not reset
        // the time.
        const bool refreshDue = !m_lastWallpaperRefresh || now - *m_lastWallpaperRefresh >= wallpaperRefreshInterval;
        if (m_settings->screenSaveStyle() == ScreenSaveStyleID::currentWallpaper && refreshDue) {
            std::vector<ScreenSaveWallpaperScreen> screens;
            // The screens are read here on the main thread; the worker gets only the plain list.
            if (m_services.screens)
                screens = screenSaveWallpaperScreens(m_services.screens->screens());
            QFuture<std::vector<ScreenSaveWallpaperAsset>> caching = QtConcurrent::run(
                &m_pool, &refreshWallpapers, m_wallpaperCache, m_services.wallpapers, std::move(screens));
            std::vector<ScreenSaveWallpaperAsset> assets = co_await caching;
            if (!self)
                co_return;
            // An empty result may be a failure, so the earlier assets stay in the configuration.
            if (!assets.empty())
                m_wallpaperAssets = std::move(assets);
            // Set after an empty result too, so a failed refresh is not repeated every second but
            // waits out the interval.
            m_lastWallpaperRefresh = now;
            if (stop.stop_requested() || !m_settings)
                break;
        }

        ScreenSaveConfiguration configuration(m_settings->screenSaveStyle(), m_wallpaperAssets);
        QFuture<bool> configurationWrite =
            QtConcurrent::run(&m_pool, &writeConfiguration, m_configurationWriter, std::move(configuration));
        const bool configurationWritten = co_await configurationWrite;
        (void)configurationWritten;
        if (!self)
            co_return;
        emit published();
        // A slot connected to published() may have destroyed the publisher.
        if (!self)
            co_return;

        // The sleep begins after the writes, so passes are one second plus their own duration
        // apart. The token lets a stop request cut it short.
        Task<bool> pause = sleeper->sleep(passInterval, stop);
        const bool slept = co_await pause;
        if (!self)
            co_return;
        if (!slept)
            break;
    }
    // Only the loop launched last may clear m_running.
    if (generation != m_generation)
        co_return;
    m_running = false;
    launchIfWanted(); // switched off and on again while the last pass ran
}

} // namespace velquin
