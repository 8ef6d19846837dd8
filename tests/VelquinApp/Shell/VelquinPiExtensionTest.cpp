/*
 * Checks where the extension's file is looked up, first in made-up folder layouts and then in the
 * real build. Each layout case creates its entries under a temporary prefix, passes the executable
 * and build folders to the lookup, and compares the URL with the one expected path. The build
 * tests instead start from the real velquin executable or from this running program, and the first
 * of them also compares the bundled files with their sources byte for byte.
 */
#include "VelquinApp/Shell/VelquinPiExtension.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;

// A layout under a temporary prefix: the executable lives in "bin", the development build output
// folder is "build". Each entry is a path relative to the prefix; one ending in "/" is a folder.
struct LayoutCase {
    const char *name;
    std::vector<std::string> entries;
    // When false, the build folder stays unset in the locations, even if the entries put files in
    // "build".
    bool withDevelopmentBuild;
    std::optional<std::string> found; // relative to the prefix
};

const std::string bundle = "Velquin_VelquinPiExtension.bundle";

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class VelquinPiExtensionTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VelquinPiExtensionTest, FirstCandidateHoldingTheFileWins)
{
    const LayoutCase &c = GetParam();
    const test::TemporaryFolder prefix("velquin-bundles");
    fs::create_directories(prefix.path() / "bin");
    for (const std::string &entry : c.entries) {
        const fs::path path = prefix.path() / entry;
        // The trailing slash decides what is created, so a case can put a folder where a file is
        // expected, or a file where a folder is.
        if (entry.ends_with('/')) {
            fs::create_directories(path);
        } else {
            // An ofstream does not create folders, so the parents must exist before the file is
            // opened.
            fs::create_directories(path.parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the lookup runs.
            std::ofstream(path) << "export default function (): void {}\n";
        }
    }
    ResourceBundle::Locations locations;
    // The "share/velquin" folder is not passed in: the lookup has to derive it from this folder,
    // as "../share/velquin" beside "bin".
    locations.executableFolder = prefix.path() / "bin";
    if (c.withDevelopmentBuild)
        locations.developmentBuildFolder = prefix.path() / "build";

    const std::optional<QUrl> url = VelquinPiExtension::url(locations);

    if (!c.found) {
        // The message is evaluated only when the check fails, which is when the URL holds a value,
        // so dereferencing it here is valid.
        EXPECT_FALSE(url) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isLocalFile());
    EXPECT_EQ(fs::path(url->toLocalFile().toStdString()), prefix.path() / *c.found);
}

// Together the cases fix the order share, bin, build. With the file in all three, share wins; with
// only "other.ts" in share, the bundle there is skipped and bin wins; with an empty bundle in bin,
// the search goes on to build. A case that expects nullopt must find nothing, even with the build
// folder set. The names become part of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VelquinPiExtensionTest,
    ::testing::Values(
        LayoutCase{"StandardLayoutWins",
                   {"share/velquin/" + bundle + "/velquin-signal.ts", "bin/" + bundle + "/velquin-signal.ts",
                    "build/" + bundle + "/velquin-signal.ts"},
                   true,
                   "share/velquin/" + bundle + "/velquin-signal.ts"},
        LayoutCase{"BareExecutableWithTheBundleNextToIt",
                   {"bin/" + bundle + "/velquin-signal.ts"},
                   false,
                   "bin/" + bundle + "/velquin-signal.ts"},
        LayoutCase{"BundleWithoutTheFileIsPassedOver",
                   {"share/velquin/" + bundle + "/other.ts", "bin/" + bundle + "/velquin-signal.ts"},
                   false,
                   "bin/" + bundle + "/velquin-signal.ts"},
        LayoutCase{"PlainFileNamedLikeTheBundleIsPassedOver",
                   {"share/velquin/" + bundle, "bin/" + bundle + "/velquin-signal.ts"},
                   false,
                   "bin/" + bundle + "/velquin-signal.ts"},
        LayoutCase{"FolderNamedLikeTheFileIsPassedOver",
                   {"share/velquin/" + bundle + "/velquin-signal.ts/", "bin/" + bundle + "/velquin-signal.ts"},
                   false,
                   "bin/" + bundle + "/velquin-signal.ts"},
        LayoutCase{"DevelopmentBuildWhenNothingIsInstalled",
                   {"bin/" + bundle + "/", "build/" + bundle + "/velquin-signal.ts"},
                   true,
                   "build/" + bundle + "/velquin-signal.ts"},
        LayoutCase{
            "DevelopmentBuildIgnoredInAReleaseBuild", {"build/" + bundle + "/velquin-signal.ts"}, false, std::nullopt},
        LayoutCase{
            "OtherBundlesFileDoesNotCount", {"bin/Velquin_VelquinApp.bundle/velquin-signal.ts"}, true, std::nullopt},
        LayoutCase{"NothingAnywhere", {}, true, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

std::string contentOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The build copies both bundles next to the velquin executable, in every build type.
TEST(VelquinPiExtensionBuildTest, TheBuildCarriesBothBundles)
{
    // The build folder is left unset, so the bundles must be found from the executable's own
    // folder.
    ResourceBundle::Locations program;
    program.executableFolder = fs::path(VELQUIN_EXECUTABLE_PATH).parent_path();

    const std::optional<QUrl> extension = VelquinPiExtension::url(program);
    ASSERT_TRUE(extension);
    EXPECT_EQ(fs::path(extension->toLocalFile().toStdString()),
              *program.executableFolder / bundle / "velquin-signal.ts");
    // Comparing with the source file catches a stale copy, which a check on the path alone would
    // let through.
    EXPECT_EQ(contentOf(extension->toLocalFile().toStdString()),
              contentOf(fs::path(VELQUIN_TEST_DATA_DIR) / "../VelquinPiExtension/velquin-signal.ts"));

    // Looks up the application's bundle with the same locations, this time by bundle and file
    // name.
    const std::optional<fs::path> chime =
        ResourceBundle::resource(ResourceBundle::applicationBundleName, "soft-chime.wav", program);
    ASSERT_TRUE(chime);
    EXPECT_EQ(contentOf(*chime), contentOf(fs::path(VELQUIN_TEST_DATA_DIR) / "../VelquinApp/Resources/soft-chime.wav"));
}

// Only a development build knows its build tree: there this test program, which lives elsewhere in
// it, finds the bundles through the build output folder.
TEST(VelquinPiExtensionBuildTest, ADevelopmentBuildFindsTheBundlesThroughItsBuildTree)
{
    // These locations describe the running test program, not the velquin executable used in the
    // test above.
    const ResourceBundle::Locations here = ResourceBundle::Locations::current();
    if (!here.developmentBuildFolder)
        GTEST_SKIP() << "a release build looks only beside its executable and in the installed folder";
    // Without an argument the lookup uses its own default locations; the expected path below holds
    // only if those lead to the same build folder as current().
    const std::optional<QUrl> extension = VelquinPiExtension::url();
    ASSERT_TRUE(extension);
    EXPECT_EQ(fs::path(extension->toLocalFile().toStdString()),
              *here.developmentBuildFolder / bundle / "velquin-signal.ts");
}

} // namespace
} // namespace velquin
