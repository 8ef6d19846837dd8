/*
 * Keeps the wallpapers decoded from the configuration file between calls.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperList.h"

#include <utility>

namespace velquin {

ScreenSaveWallpaperList::ScreenSaveWallpaperList(std::filesystem::path configurationFile)
    : m_reader(std::move(configurationFile))
{
}

const std::vector<ScreenSaveWallpaperAsset> &ScreenSaveWallpaperList::current()
{
    if (m_reader.refresh()) {
        std::optional<ScreenSaveConfiguration> decoded;
        if (m_reader.bytes())
            decoded = decodeScreenSaveConfiguration(*m_reader.bytes());
        // A file that changed but is gone or malformed clears the list instead of keeping old
        // entries. Callers hold a reference to it, so the next call may change what they see.
        m_wallpapers = decoded ? std::move(decoded->wallpapers) : std::vector<ScreenSaveWallpaperAsset>();
    }
    return m_wallpapers;
}

} // namespace velquin
