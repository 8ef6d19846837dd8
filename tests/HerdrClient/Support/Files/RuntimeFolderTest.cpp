/*
 * Checks how RuntimeFolder picks its folder and prepares it. location() is tested as a computation
 * from the variable's value and a base, choose() also judges the folder the variable names and
 * explains a refusal in its notice, and ensure() makes the folder or throws RuntimeFolderError.
 * The first two run as tables of cases, ensure() in separate tests against real entries in a
 * scratch folder. What the ownership cases can set up depends on whether the process runs as root.
 */
#include "HerdrClient/Support/Files/RuntimeFolder.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

using namespace velquin;
using velquin::fileTests::TemporaryFolder;

namespace {

struct LocationCase {
    const char *title;
    std::optional<std::string> xdgRuntimeDir;
    std::string expected; // "<fallback>" stands for the folder of ours under the fallback base
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const LocationCase &c, std::ostream *out) { *out << c.title; }

class RuntimeFolderLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(RuntimeFolderLocationTest, UsesAnAbsoluteXDGRuntimeDirElseAFolderNamedForTheUser)
{
    // The effective user ID is part of the name, so two users sharing a base get different
    // folders: for user 1000 this is "/base/velquin-1000".
    const std::string fallback = "/base/velquin-" + std::to_string(::geteuid());
    const std::string expected = GetParam().expected == "<fallback>" ? fallback : GetParam().expected;
    EXPECT_EQ(RuntimeFolder::location(GetParam().xdgRuntimeDir, "/base"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, RuntimeFolderLocationTest,
    ::testing::Values(LocationCase{"absolute", std::string("/run/user/1000"), "/run/user/1000/velquin"},
                      LocationCase{"trailingSlash", std::string("/run/user/1000/"), "/run/user/1000/velquin"},
                      LocationCase{"unset", std::nullopt, "<fallback>"},
                      LocationCase{"empty", std::string(), "<fallback>"},
                      // The XDG rule: a relative path is invalid and ignored.
                      LocationCase{"relative", std::string("run/user/1000"), "<fallback>"}),
    [](const ::testing::TestParamInfo<LocationCase> &info) { return std::string(info.param.title); });

// What XDG_RUNTIME_DIR names, made in a scratch folder: the value to hand over, or none for unset.
struct ChoiceCase {
    const char *title;
    // Runs inside the test body and not when the table is built, because the scratch folder it
    // works in exists only while its test runs.
    std::function<std::optional<std::string>(const std::filesystem::path &scratch)> prepare;
    bool usesTheVariable;
    const char *noticeSays; // "" when nothing is to be said
};

void PrintTo(const ChoiceCase &c, std::ostream *out) { *out << c.title; }

class RuntimeFolderChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RuntimeFolderChoiceTest, UsesOnlyAFolderOfOursElseFallsBackAndSaysWhy)
{
    TemporaryFolder scratch;
    const std::optional<std::string> variable = GetParam().prepare(scratch.path());
    // The base is never created here: choose() has to name the fallback folder without needing its
    // parent to exist.
    const std::string base = (scratch.path() / "base").string();
    const RuntimeFolder::Choice choice = RuntimeFolder::choose(variable, base);

    if (GetParam().usesTheVariable) {
        // The variable certainly holds a value here, since the one case that expects it to be used
        // returns a path from madeFolder().
        EXPECT_EQ(choice.folder, *variable + "/velquin");
    } else {
        // The fallback has to be the same path that location() gives for an unset variable, so
        // both functions agree on one folder.
        EXPECT_EQ(choice.folder, RuntimeFolder::location(std::nullopt, base));
    }
    // An empty string marks the silent cases: an unset or empty variable is no mistake worth a
    // notice, and an accepted folder needs none.
    if (*GetParam().noticeSays == '\0') {
        EXPECT_EQ(choice.notice, "");
    } else {
        // A notice has to carry three things: the reason, the value that was turned down and the
        // folder used in its place.
        EXPECT_NE(choice.notice.find(GetParam().noticeSays), std::string::npos) << choice.notice;
        EXPECT_NE(choice.notice.find(*variable), std::string::npos) << choice.notice;
        EXPECT_NE(choice.notice.find(choice.folder), std::string::npos) << choice.notice;
    }
}

// The mode is set by a separate chmod because creation is subject to the umask: with a umask of
// 022, a folder made with 0777 would end up as 0755 and the writableByOthers case would test
// nothing.
std::string madeFolder(const std::filesystem::path &path, mode_t mode)
{
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path.string();
}

INSTANTIATE_TEST_SUITE_P(
    Variables, RuntimeFolderChoiceTest,
    ::testing::Values(
        ChoiceCase{"unset", [](const std::filesystem::path &) { return std::nullopt; }, false, ""},
        ChoiceCase{"empty", [](const std::filesystem::path &) { return std::string(); }, false, ""},
        ChoiceCase{"ours", [](const std::filesystem::path &s) { return madeFolder(s / "run", 0700); }, true, ""},
        // Readable by others is harmless: our own folder inside is 0700.
        ChoiceCase{"oursReadable", [](const std::filesystem::path &s) { return madeFolder(s / "run", 0755); }, true,
                   ""},
        ChoiceCase{"missing", [](const std::filesystem::path &s) { return (s / "gone").string(); }, false,
                   "does not exist"},
        ChoiceCase{"aFile",
                   [](const std::filesystem::path &s) {
                       fileTests::writePlainFile(s / "file", "x");
                       return (s / "file").string();
                   },
                   false, "is not a folder"},
        ChoiceCase{"writableByOthers", [](const std::filesystem::path &s) { return madeFolder(s / "run", 0777); },
                   false, "can be written by other users"},
        ChoiceCase{"anotherUsers",
                   [](const std::filesystem::path &s) -> std::optional<std::string> {
                       // Root can give a folder away; anyone else finds one of root's.
                       if (::geteuid() != 0)
                           return std::string("/");
                       // Mode 0700 leaves the owner as the only ground for refusal; a folder
                       // writable by others could be turned down for that instead.
                       const std::string folder = madeFolder(s / "theirs", 0700);
                       if (::chown(folder.c_str(), 65534, 65534) != 0)
                           return std::nullopt;
                       return folder;
                   },
                   false, "belongs to another user"},
        ChoiceCase{"relative", [](const std::filesystem::path &) { return std::string("run/user"); }, false,
                   "is not an absolute path"}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.title); });

TEST(RuntimeFolderTest, CreatesAPrivateFolderWhateverTheUmask)
{
    TemporaryFolder temporary;
    // With a umask of 0 nothing is taken off the mode asked for at creation, so the 0700 expected
    // below has to come from RuntimeFolder itself.
    const fileTests::UmaskScope permissive(0);
    const std::string folder = RuntimeFolder::location(std::nullopt, temporary.path().string());
    EXPECT_EQ(RuntimeFolder::ensure(folder), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(fileTests::permissionBits(folder), 0700u);
    // Asking again finds it as it is.
    EXPECT_EQ(RuntimeFolder::ensure(folder), folder);
}

TEST(RuntimeFolderTest, NarrowsAWiderFolderOfOursToOwnerOnly)
{
    TemporaryFolder temporary;
    const std::string folder = (temporary.path() / "velquin").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // mkdir has its mode cut by the umask, chmod does not, so this makes the folder exactly 0777
    // before ensure() sees it.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    RuntimeFolder::ensure(folder);
    EXPECT_EQ(fileTests::permissionBits(folder), 0700u);
}

TEST(RuntimeFolderTest, RefusesWhatIsNotAFolderOfOurs)
{
    TemporaryFolder temporary;
    const std::filesystem::path elsewhere = temporary.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The target belongs to this user and is open to its owner only, so it would pass by itself.
    // The link is then the one thing left to refuse.
    std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);

    // Someone planted a link where our folder goes: following it would hand our sockets to them.
    const std::string link = (temporary.path() / "link").string();
    std::filesystem::create_directory_symlink(elsewhere, link);
    // The error is caught by hand, as its fields are checked too. If nothing is thrown,
    // ADD_FAILURE records that and the test goes on to its other cases.
    try {
        RuntimeFolder::ensure(link);
        ADD_FAILURE() << "a symbolic link was accepted";
    } catch (const RuntimeFolderError &error) {
        EXPECT_EQ(error.kind, RuntimeFolderError::Kind::open);
        EXPECT_EQ(error.path, link);
    }

    const std::string file = (temporary.path() / "file").string();
    fileTests::writePlainFile(file, "x");
    EXPECT_THROW(RuntimeFolder::ensure(file), RuntimeFolderError);

    // Without its parent nothing is made.
    const std::string orphan = (temporary.path() / "missing" / "velquin").string();
    try {
        RuntimeFolder::ensure(orphan);
        ADD_FAILURE() << "a folder was made without its parent";
    } catch (const RuntimeFolderError &error) {
        EXPECT_EQ(error.kind, RuntimeFolderError::Kind::create);
        // ENOENT shows that ensure() makes just the last folder of the path and does not create
        // missing parents.
        EXPECT_EQ(error.errorNumber, ENOENT);
        EXPECT_NE(std::string(error.what()).find(orphan), std::string::npos) << error.what();
    }
}

TEST(RuntimeFolderTest, RefusesAFolderOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    TemporaryFolder temporary;
    const std::string folder = (temporary.path() / "velquin-taken").string();
    // The folder has the right mode, so the changed owner is all that can lead to notOwned.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    try {
        RuntimeFolder::ensure(folder);
        ADD_FAILURE() << "another user's folder was accepted";
    } catch (const RuntimeFolderError &error) {
        EXPECT_EQ(error.kind, RuntimeFolderError::Kind::notOwned);
    }
}

} // namespace
