#pragma once

#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveFileReader.h"

#include <filesystem>
#include <vector>

namespace velquin {

// The wallpapers the publisher last cached, from the configuration file; its style is not used (the
// in-app screen save follows the live settings). A missing, unreadable or malformed file gives no
// wallpapers. The file is decoded again only when it changed. Main thread only.
class ScreenSaveWallpaperList {
public:
    explicit ScreenSaveWallpaperList(std::filesystem::path configurationFile);

    const std::vector<ScreenSaveWallpaperAsset> &current();

private:
    ScreenSaveFileReader m_reader;
    std::vector<ScreenSaveWallpaperAsset> m_wallpapers;
};

} // namespace velquin
