/*
 * Finds a bundled file by building an ordered list of folders and testing each one on disk. The
 * search depends only on the Locations value it is given; Locations::current() is the one place
 * that looks at the running process and the build constants. A file-system error while testing a
 * folder counts as "not here", so the search moves on to the next.
 */
#include "VelquinApp/Shell/ResourceBundle.h"

#include "VelquinBuildInfo.h"

#include <algorithm>
#include <system_error>

namespace velquin::ResourceBundle {

Locations Locations::current()
{
    Locations locations;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read leaves the folder unset, and candidateFolders() then drops both entries
    // derived from it.
    if (!error && executable.has_parent_path())
        locations.executableFolder = executable.parent_path();
    if (*VelquinBuildInfo::buildOutputPath != '\0')
        locations.developmentBuildFolder = std::filesystem::path(VelquinBuildInfo::buildOutputPath);
    return locations;
}

std::vector<std::filesystem::path> candidateFolders(std::string_view bundleName, const Locations &locations)
{
    std::vector<std::filesystem::path> folders;
    const auto add = [&](const std::filesystem::path &folder) {
        // Normalising works on the text alone: "/opt/bin" yields "/opt/share/velquin/<bundle>",
        // with ".." folded away, so equal folders compare equal in the duplicate check.
        const std::filesystem::path candidate = (folder / bundleName).lexically_normal();
        if (std::find(folders.begin(), folders.end(), candidate) == folders.end())
            folders.push_back(candidate);
    };
    if (locations.executableFolder) {
        add(*locations.executableFolder / ".." / "share" / "velquin");
        add(*locations.executableFolder);
    }
    if (locations.developmentBuildFolder)
        add(*locations.developmentBuildFolder);
    return folders;
}

std::optional<std::filesystem::path> resource(std::string_view bundleName, std::string_view fileName,
                                              const Locations &locations)
{
    for (const std::filesystem::path &folder : candidateFolders(bundleName, locations)) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue; // missing, or something else by that name
        const std::filesystem::path file = folder / fileName;
        if (std::filesystem::is_regular_file(file, error))
            return file;
    }
    return std::nullopt;
}

} // namespace velquin::ResourceBundle
