/*
 * Covers how a program such as herdr or ssh is found. One group of cases checks the ordered list
 * of folders to search, another checks which candidate wins when a set of paths plays the part of
 * the file system. The last group uses real files, folders and links in a temporary folder with
 * the locator's own executability check. Throughout, a non-empty VELQUIN_HERDR_BINARY settles the
 * search for herdr by itself, even when it leads to nothing.
 */
#include "HerdrClient/Sessions/ExecutableLocator.h"

#include "HerdrClient/Protocol/SocketPath.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Environment = ExecutableLocator::Environment;
using Folders = std::vector<std::string>;

// These come after PATH and the home folders, in this order, and are searched even when the
// environment is empty.
const Folders fixedFolders = {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/run/current-system/sw/bin",
                              "/usr/bin", "/bin"};

// Takes the first list by value, so it can be extended and returned without touching the caller's
// list.
Folders concatenated(Folders first, const Folders &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct SearchCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores.
    const char *name;
    Environment environment;
    Folders expected;
};

class ExecutableSearchDirectoriesTest : public testing::TestWithParam<SearchCase> {};

TEST_P(ExecutableSearchDirectoriesTest, OrderWithoutDuplicatesOrEmptyEntries)
{
    EXPECT_EQ(ExecutableLocator::searchDirectories(GetParam().environment), GetParam().expected);
}

// "/a::/b:/a" splits into /a, an empty piece, /b and /a again; the empty piece and the repeat are
// dropped, leaving /a and /b ahead of the fixed folders. When PATH already names /usr/bin, that
// early place is kept and the later fixed entry is the one that goes. A trailing slash on HOME
// must not produce a double slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutableSearchDirectoriesTest,
    testing::Values(
        SearchCase{"nothingSet", {}, fixedFolders},
        SearchCase{"emptyPiecesAndRepeatsDropped", {{"PATH", "/a::/b:/a"}}, concatenated({"/a", "/b"}, fixedFolders)},
        SearchCase{"fixedFolderKeepsItsPathPlace",
                   {{"PATH", "/usr/bin:/opt/tools"}},
                   {"/usr/bin", "/opt/tools", "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin",
                    "/run/current-system/sw/bin", "/bin"}},
        SearchCase{"homeFoldersFollowPath",
                   {{"PATH", "/a"}, {"HOME", "/Users/x"}},
                   concatenated({"/a", "/Users/x/.local/bin", "/Users/x/.cargo/bin", "/Users/x/.local/share/mise/shims",
                                 "/Users/x/.nix-profile/bin"},
                                fixedFolders)},
        SearchCase{"homeWithTrailingSlash",
                   {{"HOME", "/Users/x/"}},
                   concatenated({"/Users/x/.local/bin", "/Users/x/.cargo/bin", "/Users/x/.local/share/mise/shims",
                                 "/Users/x/.nix-profile/bin"},
                                fixedFolders)},
        // An empty HOME would give folders relative to the working folder.
        SearchCase{"emptyHomeSkipped", {{"HOME", ""}}, fixedFolders},
        SearchCase{"emptyPath", {{"PATH", ""}}, fixedFolders}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

TEST(ExecutableLocatorTest, TildeInPathIsTheUsersHomeFolder)
{
    const std::string home = SocketPath::homeFolder();
    // With an empty home, "~/bin" would be expected as "/bin", which is also a fixed folder, and
    // the comparison below would no longer make sense.
    ASSERT_FALSE(home.empty());
    // A tilde is expanded in each PATH piece where it leads, alone or before a slash. "/x~" stays
    // as it is.
    const Folders folders = ExecutableLocator::searchDirectories({{"PATH", "~/bin:~:/x~"}});
    EXPECT_EQ(folders, concatenated({home + "/bin", home, "/x~"}, fixedFolders));
}

// --- locate, with the executability test replaced ---------------------------------------------

struct LocateCase {
    const char *name;
    const char *program;
    Environment environment;
    // The paths the replaced check accepts; all others count as not executable.
    std::set<std::string> executables;
    // Empty when the search is expected to find nothing.
    std::optional<std::string> expected;
};

class ExecutableLocateTest : public testing::TestWithParam<LocateCase> {};

TEST_P(ExecutableLocateTest, FirstAcceptedCandidate)
{
    const std::set<std::string> executables = GetParam().executables;
    // Replaces the real file check, so the cases can use paths that need not exist on this
    // machine.
    const auto isExecutable = [&](const std::string &path) { return executables.count(path) > 0; };
    EXPECT_EQ(ExecutableLocator::locate(GetParam().program, GetParam().environment, isExecutable), GetParam().expected);
}

// Candidates are tried folder by folder, so /b/herdr beats /usr/bin/herdr when PATH is /a:/b. An
// override that fails the check ends the search with nothing, although /a/herdr would do. It is
// also taken literally, with "~/herdr" not expanded, and it has no say in the search for ssh.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutableLocateTest,
    testing::Values(
        LocateCase{"firstPathHit", "herdr", {{"PATH", "/a:/b"}}, {"/b/herdr", "/usr/bin/herdr"}, "/b/herdr"},
        LocateCase{"homeFolderHit",
                   "herdr",
                   {{"PATH", "/a"}, {"HOME", "/h"}},
                   {"/h/.cargo/bin/herdr", "/bin/herdr"},
                   "/h/.cargo/bin/herdr"},
        LocateCase{"fixedFolderHit", "ssh", {{"PATH", "/a"}}, {"/usr/bin/ssh"}, "/usr/bin/ssh"},
        LocateCase{"nothingFound", "herdr", {{"PATH", "/a"}}, {}, std::nullopt},
        LocateCase{"overrideDecides",
                   "herdr",
                   {{"PATH", "/a"}, {"VELQUIN_HERDR_BINARY", "/opt/h/herdr"}},
                   {"/opt/h/herdr", "/a/herdr"},
                   "/opt/h/herdr"},
        LocateCase{"overrideNotExecutableMeansNothing",
                   "herdr",
                   {{"PATH", "/a"}, {"VELQUIN_HERDR_BINARY", "/opt/h/herdr"}},
                   {"/a/herdr"},
                   std::nullopt},
        LocateCase{"overrideUsedAsWritten", "herdr", {{"VELQUIN_HERDR_BINARY", "~/herdr"}}, {"~/herdr"}, "~/herdr"},
        LocateCase{
            "emptyOverrideIgnored", "herdr", {{"PATH", "/a"}, {"VELQUIN_HERDR_BINARY", ""}}, {"/a/herdr"}, "/a/herdr"},
        LocateCase{"overrideDoesNotApplyToSsh",
                   "ssh",
                   {{"PATH", "/a"}, {"VELQUIN_HERDR_BINARY", "/opt/h/herdr"}},
                   {"/a/ssh", "/opt/h/herdr"},
                   "/a/ssh"}),
    [](const testing::TestParamInfo<LocateCase> &info) { return std::string(info.param.name); });

// --- the real executability test ------------------------------------------------------------

class ExecutableFileCheckTest : public testing::Test {
protected:
    // Creates a small script in the scratch folder and returns its path. The mode is set by
    // chmod() because the stream creates the file with default permissions. The unnamed stream
    // closes at the end of its statement, so the text is on disk before the path is used.
    std::string file(const std::string &name, mode_t mode)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
        return path;
    }
    test::TemporaryFolder scratch{"vq-locate"};
    // Has to stay below scratch: members are initialised in order of declaration, and this one
    // reads the scratch path.
    std::string folder = scratch.path().string();
};

TEST_F(ExecutableFileCheckTest, ExistsIsNoFolderAndMayBeExecuted)
{
    const std::string executable = file("tool", 0755);
    const std::string plain = file("notes", 0644);
    const std::string subfolder = folder + "/herdr";
    ASSERT_EQ(::mkdir(subfolder.c_str(), 0755), 0);
    const std::string link = folder + "/link";
    ASSERT_EQ(::symlink(executable.c_str(), link.c_str()), 0);
    const std::string dangling = folder + "/dangling";
    ASSERT_EQ(::symlink((folder + "/gone").c_str(), dangling.c_str()), 0);

    EXPECT_TRUE(ExecutableLocator::isExecutableFile(executable));
    // A link is judged by its target, so this one passes and the dangling one below does not.
    EXPECT_TRUE(ExecutableLocator::isExecutableFile(link));
    EXPECT_FALSE(ExecutableLocator::isExecutableFile(plain));
    // The folder has mode 0755, so its execute bits alone would let it pass; it has to be turned
    // down for being a folder.
    EXPECT_FALSE(ExecutableLocator::isExecutableFile(subfolder));
    EXPECT_FALSE(ExecutableLocator::isExecutableFile(dangling));
    EXPECT_FALSE(ExecutableLocator::isExecutableFile(folder + "/missing"));
    EXPECT_FALSE(ExecutableLocator::isExecutableFile(""));
}

TEST_F(ExecutableFileCheckTest, FolderNamedLikeTheProgramIsPassedOver)
{
    const std::string first = folder + "/first";
    const std::string second = folder + "/second";
    ASSERT_EQ(::mkdir(first.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(second.c_str(), 0755), 0);
    // A folder called herdr in the first PATH entry, with execute bits set, would end the search
    // early if only permissions were looked at.
    ASSERT_EQ(::mkdir((first + "/herdr").c_str(), 0755), 0);
    std::ofstream(second + "/herdr") << "#!/bin/sh\n";
    ::chmod((second + "/herdr").c_str(), 0755);

    // No check is passed in, so this runs with the locator's default one on real files.
    EXPECT_EQ(ExecutableLocator::locate("herdr", {{"PATH", first + ":" + second}}), second + "/herdr");
}

TEST_F(ExecutableFileCheckTest, OverrideThatIsNotExecutableHidesHerdrOnPath)
{
    const std::string onPath = file("herdr", 0755);
    const std::string plain = file("not-herdr", 0644);
    const Environment environment{{"PATH", folder}, {"VELQUIN_HERDR_BINARY", plain}};
    // The working herdr in the same PATH folder is not used as a fallback, so a mistaken override
    // shows up as nothing found.
    EXPECT_EQ(ExecutableLocator::locate("herdr", environment), std::nullopt);
    // The same PATH with an empty override finds it, which proves that the override was what hid
    // it above.
    EXPECT_EQ(ExecutableLocator::locate("herdr", {{"PATH", folder}, {"VELQUIN_HERDR_BINARY", ""}}), onPath);
}

} // namespace
} // namespace velquin
