#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/ScreenProviding.h"
#include "Platform/Desktop/WallpaperLocating.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "VelquinApp/ScreenSave/ScreenSaveFileWriters.h"
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperCache.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace velquin {

class Settings;

// Keeps the screen-saver program's two files fresh: once a second it projects the agents into the
// status file and writes the configuration file (the chosen style and the cached wallpapers); while
// the style shows the desktop picture it refreshes the wallpaper cache at most once a minute. It
// writes only while the screen-saver extra is on, or always when the application runs as the screen
// save. The files are written on a worker thread of its own, one write at a time, so a slow disk
// never stalls the main thread; a failed write is dropped and tried again the next second. The
// status file names agents, tabs and folders: it is removed when the extra is switched off and when
// publishing ends for good with the extra off. Main thread only.
class ScreenSaveSnapshotPublisher final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds passInterval{1};
    static constexpr std::chrono::seconds wallpaperRefreshInterval{60};

    struct Services {
        std::shared_ptr<ScreenSaveSnapshotSource> source;
        Settings *settings = nullptr;
        // The screens whose wallpapers are cached; none without it.
        ScreenProviding *screens = nullptr;
        std::shared_ptr<WallpaperLocating> wallpapers;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<Sleeper> sleeper;
    };

    // The files go into `supportDirectory` (ScreenSaveSnapshotLocation's folder).
    ScreenSaveSnapshotPublisher(Services services, const std::filesystem::path &supportDirectory, bool screenSaveMode,
                                QObject *parent = nullptr);
    ~ScreenSaveSnapshotPublisher() override;

    // Starts publishing (now, or as soon as the extra is switched on); a second call does nothing.
    void start();
    // Ends publishing for good; the files keep their last content, except that the status file is
    // removed when the extra is off.
    void stop();

    // A publishing loop is running.
    bool isRunning() const { return m_running; }
    // The last non-empty result of the wallpaper cache.
    const std::vector<ScreenSaveWallpaperAsset> &wallpaperAssets() const { return m_wallpaperAssets; }
    // When the wallpaper cache was last asked.
    std::optional<TimePoint> lastWallpaperRefresh() const { return m_lastWallpaperRefresh; }

signals:
    // A pass has written (or tried to write) both files.
    void published();

private:
    bool wanted() const;
    void launchIfWanted();
    void wantChanged();
    // Removes the status file on the worker thread, after any write already handed to it.
    void removeStatusFile();
    [[nodiscard]] Task<> run(std::stop_token stop, std::uint64_t generation);

    Services m_services;
    QPointer<Settings> m_settings;
    bool m_screenSaveMode;
    ScreenSaveSnapshotWriter m_writer;
    ScreenSaveConfigurationWriter m_configurationWriter;
    std::shared_ptr<ScreenSaveWallpaperCacheWriter> m_wallpaperCache;
    bool m_started = false;
    bool m_stopped = false;
    bool m_running = false;
    std::uint64_t m_generation = 0;
    std::stop_source m_stop;
    std::vector<ScreenSaveWallpaperAsset> m_wallpaperAssets;
    std::optional<TimePoint> m_lastWallpaperRefresh;
    // One thread: writes of one file never overlap, and the cache is used by one thread at a time.
    QThreadPool m_pool;
};

} // namespace velquin
