/*
 * Works out the paths of the support folder and of what lies in it. The folder comes from
 * XDG_DATA_HOME when that is absolute, else from the home folder, which falls back on the user
 * database and then on the root. The remaining functions append fixed or vetted names to a folder
 * they are given, so callers agree on a file when they start from the same folder. No folder is
 * created here or checked for existence.
 */
#include "ScreenSaveKit/ScreenSaveLocations.h"

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velquin {

std::filesystem::path ScreenSaveSnapshotLocation::homeDirectory(const SocketPath::Environment &environment)
{
    if (const auto home = environment.find("HOME"); home != environment.end() && home->second.starts_with('/'))
        return home->second;
    // SocketPath::homeFolder() reads $HOME first, which was found unusable above.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then. The strings of
    // `entry` live in this buffer, so it must last until pw_dir has been copied into the returned
    // path.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving `found` null, so both are
    // tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::filesystem::path ScreenSaveSnapshotLocation::directoryURL(const std::filesystem::path &homeDirectory,
                                                               std::string_view xdgDataHome)
{
    const std::filesystem::path dataHome(xdgDataHome);
    if (!xdgDataHome.empty() && dataHome.is_absolute())
        return dataHome / "velquin";
    return homeDirectory / ".local" / "share" / "velquin";
}

std::filesystem::path ScreenSaveSnapshotLocation::directoryURL(const SocketPath::Environment &environment)
{
    const auto dataHome = environment.find("XDG_DATA_HOME");
    return directoryURL(homeDirectory(environment), dataHome != environment.end() ? dataHome->second : "");
}

std::filesystem::path ScreenSaveSnapshotLocation::processDirectoryURL()
{
    return directoryURL(SocketPath::processEnvironment());
}

std::filesystem::path ScreenSaveSnapshotLocation::fileURL(const std::filesystem::path &supportDirectory)
{
    return supportDirectory / "screensaver-status.json";
}

std::filesystem::path ScreenSaveConfigurationLocation::fileURL(const std::filesystem::path &supportDirectory)
{
    return supportDirectory / "screensaver-configuration.json";
}

std::filesystem::path ScreenSaveWallpaperCacheLocation::directoryURL(const std::filesystem::path &supportDirectory)
{
    return supportDirectory / "ScreenSaverWallpapers";
}

std::optional<std::filesystem::path>
ScreenSaveWallpaperCacheLocation::fileURL(const ScreenSaveWallpaperAsset &asset,
                                          const std::filesystem::path &supportDirectory)
{
    const std::string &name = asset.fileName;
    // Refusing a leading dot covers "." and ".." too. The slash test matters twice: it stops
    // subfolders, and it stops an absolute name, which operator/ would put in place of the folder
    // instead of appending.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return directoryURL(supportDirectory) / name;
}

} // namespace velquin
