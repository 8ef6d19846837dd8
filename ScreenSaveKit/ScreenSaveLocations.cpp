#include "ScreenSaveKit/ScreenSaveLocations.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velquin {

namespace {

std::filesystem::path lookUpHomeDirectory()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return found->pw_dir;
    const char *home = std::getenv("HOME");
    return home != nullptr ? std::filesystem::path(home) : std::filesystem::path("/");
}

} // namespace

const std::filesystem::path &ScreenSaveSnapshotLocation::hostUserHomeDirectory()
{
    static const std::filesystem::path home = lookUpHomeDirectory();
    return home;
}

std::filesystem::path ScreenSaveSnapshotLocation::directoryURL(const std::filesystem::path &hostHomeDirectory,
                                                               std::string_view xdgDataHome)
{
    const std::filesystem::path dataHome(xdgDataHome);
    if (!xdgDataHome.empty() && dataHome.is_absolute())
        return dataHome / "velquin";
    return hostHomeDirectory / ".local" / "share" / "velquin";
}

std::filesystem::path ScreenSaveSnapshotLocation::processDirectoryURL()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    return directoryURL(hostUserHomeDirectory(), dataHome != nullptr ? dataHome : "");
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
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return directoryURL(supportDirectory) / name;
}

} // namespace velquin
