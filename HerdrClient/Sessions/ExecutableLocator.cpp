/*
 * Finds a program by trying its name in an ordered list of folders. The list is rebuilt from the
 * given environment on each search, PATH first, then folders under HOME, then fixed system
 * folders, and the first accepted candidate wins. For herdr an override variable is consulted
 * before any of this and, when set, ends the lookup either way.
 */
#include "HerdrClient/Sessions/ExecutableLocator.h"

#include "HerdrClient/Protocol/SocketPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace velquin::ExecutableLocator {

namespace {

// Expands the tilde before looking for duplicates, so two spellings of one home folder can meet.
// The first occurrence keeps its place; the comparison is textual, so "/usr/bin" and "/usr/bin/"
// count as different.
void addFolder(std::vector<std::string> &folders, std::string_view folder)
{
    std::string expanded = SocketPath::expandTilde(folder);
    if (expanded.empty() || std::find(folders.begin(), folders.end(), expanded) != folders.end())
        return;
    folders.push_back(std::move(expanded));
}

std::string joined(std::string_view folder, std::string_view name)
{
    // The folder must not be empty, because back() is undefined on an empty string. Callers ensure
    // this: addFolder drops empty folders and HOME is checked first.
    std::string path(folder);
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

bool isExecutableFile(const std::string &path)
{
    struct stat status {};
    // stat follows links, so a dangling link fails here. Folders are ruled out because their
    // execute bit means search permission.
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    // AT_EACCESS tests the effective user and group, where plain access() would test the real
    // ones.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::vector<std::string> searchDirectories(const Environment &environment)
{
    std::vector<std::string> folders;
    if (const auto path = environment.find("PATH"); path != environment.end()) {
        std::string_view rest = path->second;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // Without a colon the count is npos and the entry is the whole remainder. "/a::/b"
            // yields "/a", an empty entry that is skipped, then "/b".
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty())
                addFolder(folders, entry);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // An empty HOME would make these relative to whatever the working folder is: skipped.
    if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
        for (std::string_view inside : {".local/bin", ".cargo/bin", ".local/share/mise/shims", ".nix-profile/bin"})
            addFolder(folders, joined(home->second, inside));
    }
    static constexpr std::array<std::string_view, 5> fixed = {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin",
                                                              "/run/current-system/sw/bin", "/usr/bin", "/bin"};
    for (std::string_view folder : fixed)
        addFolder(folders, folder);
    return folders;
}

std::optional<std::string> locate(std::string_view name, const Environment &environment,
                                  const std::function<bool(const std::string &)> &isExecutable)
{
    if (name == "herdr") {
        if (const auto chosen = environment.find(overrideEnvironmentKey);
            chosen != environment.end() && !chosen->second.empty()) {
            // A chosen path that is not executable gives nothing rather than falling back to the
            // search, so a mistyped override does not silently start another herdr.
            if (isExecutable(chosen->second))
                return chosen->second;
            return std::nullopt;
        }
    }
    for (const std::string &folder : searchDirectories(environment)) {
        std::string candidate = joined(folder, name);
        if (isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace velquin::ExecutableLocator
