/*
 * Checks that assembleDirectory builds a directory under a hidden sibling name and then moves or
 * exchanges it into place, so that the target holds either the finished directory or what was
 * there before. Each test works in its own temporary parent and inspects it through tree, modeOf
 * and hiddenEntries. ScriptedMover sits between the assembly and the file system, recording the
 * hidden path and injecting failures at the last step. A leftover hidden entry counts as a failure
 * after success and error alike.
 */
#include "HerdrClient/Capture/DirectoryAssembly.h"

#include "HerdrClient/Support/Files/FileError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace velquin;
namespace fs = std::filesystem;

namespace {

// The umask belongs to the whole process, so it is put back on scope exit; otherwise one case's
// mask would change the modes seen by later cases and tests.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

mode_t modeOf(const fs::path &path)
{
    struct stat status {};
    // EXPECT is used because ASSERT cannot return from a function with a value. lstat reports on a
    // symbolic link itself and does not follow it.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits: 040700
    // becomes 0700, which compares directly with an option's mode.
    return status.st_mode & 07777;
}

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file and one that cannot be opened both give an empty string here.
    return bytes.str();
}

// Every entry below the directory with its bytes ("<dir>/" for directories).
std::map<std::string, std::string> tree(const fs::path &root)
{
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // The slash keeps an empty directory apart from an empty file of the same name, as both
        // map to an empty string.
        if (entry.is_directory())
            entries[name + "/"] = "";
        else
            entries[name] = readAll(entry.path());
    }
    return entries;
}

std::vector<std::string> hiddenEntries(const fs::path &folder)
{
    std::vector<std::string> hidden;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("."))
            hidden.push_back(name);
    }
    return hidden;
}

DirectoryAssemblyOptions exchanging()
{
    DirectoryAssemblyOptions options;
    options.existing = DirectoryAssemblyOptions::Existing::exchange;
    return options;
}

DirectoryAssemblyOptions readOnlyDirectory()
{
    DirectoryAssemblyOptions options;
    // Without write permission on the directory, its owner can normally neither add nor remove
    // entries in it.
    options.directoryMode = 0500;
    return options;
}

// The second file holds a nul and a byte that is not valid UTF-8, so text handling on the way to
// disk would show. The explicit length 3 keeps the nul from ending the string.
const std::vector<AssembledFile> newFiles{{"a.txt", "new a"}, {"b.bin", std::string("\0\xff\n", 3)}};

class ScriptedMover : public DirectoryMover {
public:
    bool failExchange = false;
    bool failMove = false;
    bool occupyDestinationFirst = false; // another writer finishes first
    std::vector<fs::path> sources;

    void moveWithoutReplacing(const fs::path &from, const fs::path &to) override
    {
        // Recorded before a failure is thrown, so a test can still learn the hidden path after the
        // error.
        sources.push_back(from);
        if (failMove)
            throw fs::filesystem_error("injected move failure", from, to, std::make_error_code(std::errc::io_error));
        // Takes the destination just before the real move, after the assembly has finished its own
        // work, which is the moment a competing writer would win.
        if (occupyDestinationFirst)
            fs::create_directory(to);
        SystemDirectoryMover().moveWithoutReplacing(from, to);
    }
    void exchange(const fs::path &first, const fs::path &second) override
    {
        // The assembly passes its hidden directory first and the target second, so sources holds
        // the hidden path for exchanges too.
        sources.push_back(first);
        if (failExchange)
            throw fs::filesystem_error("injected exchange failure", first, second,
                                       std::make_error_code(std::errc::io_error));
        SystemDirectoryMover().exchange(first, second);
    }
};

class DirectoryAssemblyTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    fs::path parent() const { return fs::path(m_dir.path().toStdString()); }
    fs::path target() const { return parent() / "thing.capture"; }

    void makeOldDirectory()
    {
        fs::create_directory(target());
        std::ofstream(target() / "a.txt", std::ios::binary) << "old a";
        std::ofstream(target() / "old-only.txt", std::ios::binary) << "old only";
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DirectoryAssemblyTest, WritesEveryFileWithExactModesWhateverTheUmask)
{
    struct Case {
        const char *name;
        mode_t umask;
        DirectoryAssemblyOptions options;
    };
    const std::vector<Case> cases{
        {"private, open umask", 0, DirectoryAssemblyOptions::privateData(DirectoryAssemblyOptions::Existing::refuse)},
        {"private, usual umask", 022,
         DirectoryAssemblyOptions::privateData(DirectoryAssemblyOptions::Existing::refuse)},
        {"ordinary, strict umask", 077, DirectoryAssemblyOptions{}},
    };
    // The masks pull both ways: 0 removes nothing, so private modes must be asked for, while 077
    // strips the group and other bits, so wider modes must be set explicitly.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The options refuse an existing target, so the previous case's directory has to go first.
        fs::remove_all(target());
        const UmaskScope umask(c.umask);

        EXPECT_EQ(assembleDirectory(target(), newFiles, c.options), target());

        EXPECT_EQ(modeOf(target()), c.options.directoryMode);
        EXPECT_EQ(modeOf(target() / "a.txt"), c.options.fileMode);
        EXPECT_EQ(modeOf(target() / "b.bin"), c.options.fileMode);
        EXPECT_EQ(tree(target()),
                  (std::map<std::string, std::string>{{"a.txt", "new a"}, {"b.bin", std::string("\0\xff\n", 3)}}));
        EXPECT_TRUE(hiddenEntries(parent()).empty());
    }
}

TEST_F(DirectoryAssemblyTest, AssemblesUnderAHiddenSiblingNoLongerThanTheFinalName)
{
    // 123 letters of two bytes make 246 bytes, and "x.capture" adds 9 to reach the usual NAME_MAX
    // of 255.
    std::string accented;
    for (int i = 0; i < 123; ++i)
        accented += "\u00e9";
    struct Case {
        const char *name;
        std::string finalName;
        std::string expectedStart; // the hidden name up to its random part
    };
    // The hidden name spends 10 bytes on the dot, the tilde and 8 random characters.
    // "thing.capture" has 13 bytes, which leaves 3 for "thi"; "a.capture" has 9, so the tilde goes
    // too and the dot with the random part fills all 9.
    const std::vector<Case> cases{
        {"ordinary", "thing.capture", ".thi~"},
        {"fills NAME_MAX", std::string(247, 'p') + ".capture", "." + std::string(245, 'p') + "~"},
        // 245 bytes of room hold 122 two-byte letters; the 123rd is not split.
        {"fills NAME_MAX with two-byte letters", accented + "x.capture", "." + accented.substr(0, 244) + "~"},
        {"too short for any of the name", "a.capture", "."},
    };
    const std::regex randomPart("[A-Z0-9]{8}");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMover mover;
        const fs::path finalPath = parent() / c.finalName;

        EXPECT_EQ(assembleDirectory(finalPath, newFiles, {}, mover), finalPath);

        EXPECT_EQ(tree(finalPath).size(), 2u);
        ASSERT_EQ(mover.sources.size(), 1u);
        EXPECT_EQ(mover.sources[0].parent_path(), parent());
        const std::string hidden = mover.sources[0].filename().string();
        // Shorter is allowed because a letter is not split: the accented name gives 1 + 244 + 1 +
        // 8 = 254 bytes against 255.
        EXPECT_LE(hidden.size(), c.finalName.size());
        ASSERT_TRUE(hidden.starts_with(c.expectedStart)) << hidden;
        EXPECT_TRUE(std::regex_match(hidden.substr(c.expectedStart.size()), randomPart)) << hidden;
        // Two calls for the same target must differ, so that assemblies running side by side do
        // not share a hidden directory.
        EXPECT_NE(temporaryAssemblyPath(finalPath), temporaryAssemblyPath(finalPath));
        EXPECT_TRUE(hiddenEntries(parent()).empty());
    }
}

TEST_F(DirectoryAssemblyTest, RefusingNeverReplacesAnEntryNotEvenAnEmptyDirectory)
{
    fs::create_directory(target());

    try {
        assembleDirectory(target(), newFiles, {});
        FAIL() << "an empty directory was replaced";
    } catch (const fs::filesystem_error &error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_TRUE(fs::is_empty(target()));
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(DirectoryAssemblyTest, ADirectoryMadeMeanwhileFailsTheMoveAndIsKept)
{
    ScriptedMover mover;
    mover.occupyDestinationFirst = true;

    EXPECT_THROW(assembleDirectory(target(), newFiles, {}, mover), fs::filesystem_error);

    // Still empty means that the other writer's directory was neither filled nor replaced.
    EXPECT_TRUE(fs::is_empty(target()));
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(DirectoryAssemblyTest, ExchangeReplacesTheOldDirectoryWholeAndRemovesIt)
{
    makeOldDirectory();

    assembleDirectory(target(), newFiles, exchanging());

    EXPECT_EQ(tree(target()),
              (std::map<std::string, std::string>{{"a.txt", "new a"}, {"b.bin", std::string("\0\xff\n", 3)}}));
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(DirectoryAssemblyTest, ExchangeWithNothingThereIsAPlainMove)
{
    assembleDirectory(target(), newFiles, exchanging());
    EXPECT_EQ(tree(target()).size(), 2u);
}

TEST_F(DirectoryAssemblyTest, AFailedExchangeKeepsTheOldDirectoryByteForByte)
{
    makeOldDirectory();
    const auto before = tree(target());
    ScriptedMover mover;
    mover.failExchange = true;

    try {
        assembleDirectory(target(), newFiles, exchanging(), mover);
        FAIL() << "no error";
    } catch (const fs::filesystem_error &error) {
        // The message carries both paths, so equal text shows that the mover's own error came
        // through, not one from the cleanup that follows it.
        EXPECT_STREQ(error.what(), fs::filesystem_error("injected exchange failure", mover.sources[0], target(),
                                                        std::make_error_code(std::errc::io_error))
                                       .what());
    }
    EXPECT_EQ(tree(target()), before);
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(DirectoryAssemblyTest, FailuresAfterTheHiddenDirectoryWasMadeRemoveIt)
{
    {
        ScriptedMover mover;
        mover.failMove = true;
        EXPECT_THROW(assembleDirectory(target(), newFiles, {}, mover), fs::filesystem_error);
    }
    // A read-only directory mode must not keep the removal out.
    {
        ScriptedMover mover;
        mover.failMove = true;
        EXPECT_THROW(assembleDirectory(target(), newFiles, readOnlyDirectory(), mover), fs::filesystem_error);
    }
    // The good name comes first, so files handled in order would already include ok.txt when the
    // bad name is met, and that must be cleaned up too.
    const std::vector<AssembledFile> badName{{"ok.txt", "x"}, {"sub/escape.txt", "y"}};
    EXPECT_THROW(assembleDirectory(target(), badName, {}), fs::filesystem_error);

    EXPECT_FALSE(fs::exists(target()));
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(DirectoryAssemblyTest, AMissingParentFailsWithoutCreatingAnything)
{
    const fs::path deep = parent() / "missing" / "thing.capture";
    try {
        assembleDirectory(deep, newFiles, {});
        FAIL() << "no error";
    } catch (const fs::filesystem_error &error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // The parent is a precondition: assembly must not make the missing folder on its way to the
    // error.
    EXPECT_FALSE(fs::exists(parent() / "missing"));
}
