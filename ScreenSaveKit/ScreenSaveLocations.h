#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Where the application and the screen-saver program meet: one support folder, the same for both,
// holding the status file, the configuration file and the wallpaper copies.
namespace velquin {

namespace ScreenSaveSnapshotLocation {

// The home folder as the XDG rules take it: $HOME when it is an absolute path, else the user
// database's home folder of the current user (as the rest of the application finds it).
std::filesystem::path homeDirectory(const SocketPath::Environment &environment);
// `xdgDataHome` + "/velquin" when it is an absolute path, else the home folder's
// ".local/share/velquin" (a relative XDG_DATA_HOME is ignored, as the XDG rules say).
std::filesystem::path directoryURL(const std::filesystem::path &homeDirectory, std::string_view xdgDataHome);
// The folder as `environment` names it: $XDG_DATA_HOME/velquin, else $HOME/.local/share/velquin.
std::filesystem::path directoryURL(const SocketPath::Environment &environment);
// The folder as this process's environment names it.
std::filesystem::path processDirectoryURL();
// "screensaver-status.json" in the support folder.
std::filesystem::path fileURL(const std::filesystem::path &supportDirectory);

} // namespace ScreenSaveSnapshotLocation

namespace ScreenSaveConfigurationLocation {

// "screensaver-configuration.json" in the support folder.
std::filesystem::path fileURL(const std::filesystem::path &supportDirectory);

} // namespace ScreenSaveConfigurationLocation

namespace ScreenSaveWallpaperCacheLocation {

// "ScreenSaverWallpapers" in the support folder.
std::filesystem::path directoryURL(const std::filesystem::path &supportDirectory);
// The asset's picture inside the wallpaper folder, or nothing when its name is empty, holds a path
// separator or a zero byte, is "." or "..", or starts with ".": a name never leads out of the folder.
std::optional<std::filesystem::path> fileURL(const ScreenSaveWallpaperAsset &asset,
                                             const std::filesystem::path &supportDirectory);

} // namespace ScreenSaveWallpaperCacheLocation

} // namespace velquin
