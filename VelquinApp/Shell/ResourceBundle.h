#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace velquin {

// The application's non-code files travel in resource bundles: on Linux, plain folders named
// "<Module>.bundle", copied next to the executable at build time and installed under
// <prefix>/share/velquin.
namespace ResourceBundle {

inline constexpr std::string_view applicationBundleName = "Velquin_VelquinApp.bundle";

// Where bundles are looked for. Tests put their own folders here.
struct Locations {
    // The folder of the running executable; none when the system does not tell.
    std::optional<std::filesystem::path> executableFolder;
    // The build output folder of a development build, for runs from elsewhere in the build tree
    // (the test programs); none in a release build.
    std::optional<std::filesystem::path> developmentBuildFolder;

    // The running program's.
    static Locations current();
};

// The folders that may hold the bundle, in the order they are tried: the installed resources
// folder (<executable folder>/../share/velquin), the executable's folder, then the development
// build output folder. Each appears once.
std::vector<std::filesystem::path> candidateFolders(std::string_view bundleName, const Locations &locations);

// `fileName` in the first candidate that is a folder and holds it as a regular file; none when no
// candidate does. Looks afresh every time.
std::optional<std::filesystem::path> resource(std::string_view bundleName, std::string_view fileName,
                                              const Locations &locations);

} // namespace ResourceBundle

} // namespace velquin
