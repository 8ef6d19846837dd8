#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Finds outside programs (herdr, ssh) on disk: the PATH, then the folders where developer tools
// are commonly installed. Stateless; it only asks the file system.
namespace ExecutableLocator {

using Environment = std::map<std::string, std::string, std::less<>>;

// Names herdr's executable outright, bypassing the search.
inline constexpr std::string_view overrideEnvironmentKey = "VELQUIN_HERDR_BINARY";

// Something exists at `path` (links followed), it is not a folder, and the current user may
// execute it.
bool isExecutableFile(const std::string &path);

// In order, without duplicates or empty entries: the PATH entries; when HOME is set and not empty, its
// .local/bin, .cargo/bin, .local/share/mise/shims and .nix-profile/bin; then
// /home/linuxbrew/.linuxbrew/bin, /usr/local/bin, /run/current-system/sw/bin, /usr/bin, /bin.
// A leading "~" in any entry is the user's home folder.
std::vector<std::string> searchDirectories(const Environment &environment);

// For "herdr", a non-empty VELQUIN_HERDR_BINARY alone decides (used as written, no search). Else
// the first "<folder>/<name>" of searchDirectories that `isExecutable` accepts, or nothing.
std::optional<std::string> locate(std::string_view name, const Environment &environment,
                                  const std::function<bool(const std::string &)> &isExecutable = isExecutableFile);

} // namespace ExecutableLocator

} // namespace velquin
