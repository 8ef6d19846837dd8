/*
 * Works out how the application was installed by looking for its cask folder under each candidate
 * Homebrew prefix, in order, and stopping at the first hit.
 */
#include "VelquinApp/UpdateFeed/InstallOrigin.h"

#include <algorithm>
#include <system_error>

namespace velquin {

namespace InstallOrigins {

std::vector<std::filesystem::path> defaultHomebrewPrefixes(const SocketPath::Environment &environment)
{
    std::vector<std::filesystem::path> prefixes{"/opt/homebrew", "/usr/local"};
    const auto custom = environment.find("HOMEBREW_PREFIX");
    // An empty variable counts as unset. With /usr/local the list stays at two entries, with
    // /opt/homebrew still first.
    if (custom != environment.end() && !custom->second.empty() &&
        std::find(prefixes.begin(), prefixes.end(), std::filesystem::path(custom->second)) == prefixes.end())
        prefixes.insert(prefixes.begin(), custom->second);
    return prefixes;
}

InstallOrigin resolve(bool developmentBuild, const SocketPath::Environment &environment)
{
    if (developmentBuild)
        return InstallOrigin::development;
    for (const std::filesystem::path &prefix : defaultHomebrewPrefixes(environment)) {
        // With an error code, is_directory returns false for an unreadable prefix instead of
        // throwing, and the search goes on.
        std::error_code error;
        if (std::filesystem::is_directory(prefix / "Caskroom/velquin", error))
            return InstallOrigin::homebrew;
    }
    return InstallOrigin::manual;
}

} // namespace InstallOrigins

} // namespace velquin
