#pragma once

#include "Platform/Desktop/ScreenProviding.h"
#include "Platform/Desktop/WallpaperLocating.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velquin {

// A screen that can carry a cached wallpaper: its identifier, its position in the screen list and
// the output name the desktop's settings know it by.
struct ScreenSaveWallpaperScreen {
    std::string displayID;
    std::int64_t screenIndex = 0;
    std::string outputName;
    friend bool operator==(const ScreenSaveWallpaperScreen &, const ScreenSaveWallpaperScreen &) = default;
};

// The screens that have an identifier; a skipped screen still uses up its position.
std::vector<ScreenSaveWallpaperScreen> screenSaveWallpaperScreens(const std::vector<ScreenDescription> &screens);

// The desktop picture a screen shows.
struct ScreenSaveWallpaperSource {
    std::string displayID;
    std::int64_t screenIndex = 0;
    std::filesystem::path sourceURL;
    friend bool operator==(const ScreenSaveWallpaperSource &, const ScreenSaveWallpaperSource &) = default;
};

// The screens' pictures as the locator names them; screens without one are left out. Blocking.
std::vector<ScreenSaveWallpaperSource> currentWallpaperSources(const std::vector<ScreenSaveWallpaperScreen> &screens,
                                                               WallpaperLocating &locator);

// Copies each screen's desktop picture, byte for byte, into the wallpaper folder for the
// screen-saver program, which cannot ask the desktop itself. A picture is copied again only when
// its path, size or modification time changed since its last copy, or the copy is gone; only files
// Qt can decode as images are copied. Nothing is ever deleted from the folder. Blocking: used on
// one worker thread at a time.
class ScreenSaveWallpaperCacheWriter {
public:
    // Pictures larger than this are not copied.
    static constexpr std::uint64_t maximumPictureBytes = 256ull * 1024 * 1024;

    explicit ScreenSaveWallpaperCacheWriter(std::filesystem::path directoryURL);

    const std::filesystem::path &directoryURL() const { return m_directoryURL; }

    // "display-<id>" and, when the source's extension (lowercased) is at most 10 letters or
    // numbers, "." and that extension; "display-<id>.image" for any other extension.
    static std::string fileName(const ScreenSaveWallpaperSource &source);

    // The assets of the sources copied now or before, in source order; failed ones left out.
    std::vector<ScreenSaveWallpaperAsset> cache(const std::vector<ScreenSaveWallpaperSource> &sources);

private:
    struct Copied {
        std::filesystem::path sourceURL;
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point modificationTime;
        friend bool operator==(const Copied &, const Copied &) = default;
    };

    std::filesystem::path m_directoryURL;
    // Per display id, the source whose copy last succeeded; only in memory.
    std::map<std::string, Copied, std::less<>> m_lastSources;
};

} // namespace velquin
