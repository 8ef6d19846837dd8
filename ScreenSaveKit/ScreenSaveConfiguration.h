#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "ScreenSaveKit/ScreenSaveStyleID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One display's cached desktop picture, as the configuration file lists it.
struct ScreenSaveWallpaperAsset {
    std::string displayID;        // the display identifier in decimal
    std::int64_t screenIndex = 0; // the screen's position when the picture was cached, from 0
    std::string fileName;         // the copy's name inside the wallpaper folder

    JSONValue encode() const;
    // All three keys are required with their JSON types. Throws JSONError.
    static ScreenSaveWallpaperAsset decode(const JSONValue &value);

    friend bool operator==(const ScreenSaveWallpaperAsset &, const ScreenSaveWallpaperAsset &) = default;
};

// The configuration file: which style every screen draws, and the cached wallpapers.
class ScreenSaveConfiguration {
public:
    static constexpr std::int64_t schemaVersion = 1;

    // Always of the current schema; only decoding yields another.
    explicit ScreenSaveConfiguration(ScreenSaveStyleID style = ScreenSaveStyleID::classic,
                                     std::vector<ScreenSaveWallpaperAsset> wallpapers = {});
    // Classic, no wallpapers.
    static const ScreenSaveConfiguration &defaultConfiguration();

    std::int64_t schema() const { return m_schema; }

    // This configuration when its schema is the current one, else the default.
    ScreenSaveConfiguration validated() const;
    // The asset to draw on one screen: the first of that display id, else the first of that screen
    // index, else the first of all; nothing only when the list is empty.
    std::optional<ScreenSaveWallpaperAsset> wallpaper(const std::optional<std::string> &displayID,
                                                      std::int64_t screenIndex) const;

    JSONValue encode() const;
    // Lenient: a missing or null schema is 1, a missing, null or unknown style text is classic and
    // missing or null wallpapers are none. A style that is not text, or a malformed asset, throws
    // JSONError.
    static ScreenSaveConfiguration decode(const JSONValue &value);

    ScreenSaveStyleID style;
    std::vector<ScreenSaveWallpaperAsset> wallpapers;

    friend bool operator==(const ScreenSaveConfiguration &, const ScreenSaveConfiguration &) = default;

private:
    std::int64_t m_schema = schemaVersion;
};

} // namespace velquin
