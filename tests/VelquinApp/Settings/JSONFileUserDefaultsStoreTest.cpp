/*
 * Exercises the JSON-backed preferences store against real files in a temporary folder, and checks
 * the rule that picks its folder from the environment. The store tests share one fixture: they set
 * values, see them at once in memory, and look at the file only after flush() or after the store
 * has gone out of scope. What the disk holds is judged by reading its bytes or by opening another
 * store on the same path. Damaged files and environments run from tables, one row to a test.
 */
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as given, and the stream closes on return, so the content is
// there for the next reader. The parent folder must already exist, because ofstream does not make
// one.
void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Matches on the prefix alone, since the store picks the rest of the name. The folder must exist,
// or directory_iterator throws.
std::vector<fs::path> setAsideFiles(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("defaults.json.damaged-"))
            found.push_back(entry.path());
    return found;
}

class JSONFileStore : public testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // order of declaration.
    test::TemporaryFolder temporary{"velquin-prefs"};
    // A folder that does not exist yet: the store makes it.
    fs::path folder = temporary.path() / "config" / "velquin";
    fs::path file = folder / "defaults.json";
};

TEST_F(JSONFileStore, EveryTypeComesBackFromTheFileAsItsOwnType)
{
    // The odd 123 milliseconds would be lost by a form that rounds to whole seconds, and the
    // comparison below would then fail.
    const UserDefaultsDate date = UserDefaultsDate(1765754115123ms);
    // The values are chosen to be easy to confuse in JSON: 2.0 beside a whole number, the text
    // "true" beside a boolean, empty text beside an empty list. The bytes give their length, 9,
    // because they hold a NUL: seven characters of JSON, the NUL and 0xff. Without the length the
    // string would stop after seven.
    const std::vector<std::pair<std::string, UserDefaultsValue>> values = {
        {"flag", true},
        {"falseFlag", false},
        {"whole", std::int64_t{-42}},
        {"wholeDouble", 2.0},
        {"fraction", 0.25},
        {"text", std::string("true")},
        {"emptyText", std::string()},
        {"texts", std::vector<std::string>{"a", "", "ü"}},
        {"emptyTexts", std::vector<std::string>{}},
        {"bytes", UserDefaultsData{std::string("{\"k\":1}\0\xff", 9)}},
        {"emptyBytes", UserDefaultsData{}},
        {"date", date},
    };
    {
        // No flush here: the end of this block destroys the store, and that writes the values out.
        JSONFileUserDefaultsStore store(file);
        for (const auto &[key, value] : values)
            store.set(key, value);
    }
    JSONFileUserDefaultsStore reread(file);
    for (const auto &[key, value] : values)
        EXPECT_EQ(reread.object(key), std::optional<UserDefaultsValue>(value)) << key;

    // The typed getters refuse every other type.
    EXPECT_EQ(reread.string("flag"), std::nullopt);
    // The text is "true", so a getter that parsed strings would wrongly answer here.
    EXPECT_EQ(reread.boolean("text"), std::nullopt);
    EXPECT_EQ(reread.string("bytes"), std::nullopt);
    EXPECT_EQ(reread.data("text"), std::nullopt);
    EXPECT_EQ(reread.boolean("whole"), std::nullopt);
    EXPECT_EQ(reread.date("fraction"), std::nullopt);
    EXPECT_EQ(reread.stringArray("text"), std::nullopt);
    // Empty data is a value of its own: the optional holds "", which differs from nullopt for a
    // missing key.
    EXPECT_EQ(reread.data("emptyBytes"), std::optional<std::string>(""));

    struct stat fileStatus {};
    struct stat folderStatus {};
    ASSERT_EQ(::stat(file.c_str(), &fileStatus), 0);
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    // The mask drops the file-type bits but keeps setuid, setgid and sticky, so a stray special
    // bit would fail the check too.
    EXPECT_EQ(fileStatus.st_mode & 07777, 0600u);
    EXPECT_EQ(folderStatus.st_mode & 07777, 0700u);
}

// A preferences file kept elsewhere (a dotfile manager's link) or opened to a group by its owner
// keeps the mode it was given; only a file the store makes starts private.
TEST_F(JSONFileStore, AWriteKeepsTheModeOfTheFileItReplacesLinkedOrNot)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link" : "plain file");
        // A new folder for each pass, so the linked pass does not meet the plain pass's files.
        test::TemporaryFolder scratch{"velquin-prefs"};
        const fs::path target = scratch.path() / "dotfiles" / "defaults.json";
        fs::create_directories(target.parent_path());
        writeFile(target, "{}");
        // Set by chmod because the umask shapes the mode of a new file. 0640 also differs from the
        // 0600 the store gives its own files, so finding it afterwards shows the mode was carried
        // over.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        const fs::path opened = linked ? scratch.path() / "defaults.json" : target;
        if (linked)
            fs::create_symlink(target, opened);

        JSONFileUserDefaultsStore store(opened);
        store.set("soundEnabled", false);
        store.flush();

        EXPECT_EQ(JSONValue::parse(test::fileContent(target)), JSONValue::object({{"soundEnabled", false}}));
        // is_symlink looks at the path itself, so a rename over the link, rather than over its
        // target, would turn this false in the linked pass.
        EXPECT_EQ(fs::is_symlink(opened), linked);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
}

TEST_F(JSONFileStore, RemovingAKeyRewritesTheFileWithoutIt)
{
    JSONFileUserDefaultsStore store(file);
    store.set("a", true);
    store.set("b", std::string("x"));
    store.remove("a");
    EXPECT_EQ(store.keys(), std::vector<std::string>{"b"});
    store.flush();
    EXPECT_EQ(JSONValue::parse(test::fileContent(file)), JSONValue::object({{"b", "x"}}));
}

TEST_F(JSONFileStore, MembersInNoFormOfOursAreKeptAndWrittenBackUntouched)
{
    fs::create_directories(folder);
    // Valid JSON throughout, but in no shape the store can turn into a value: an object, a list of
    // mixed types, a null, and a data wrapper whose text does not decode.
    const JSONValue kept = JSONValue::object({
        {"nested", JSONValue::object({{"a", 1}, {"b", 2}})},
        {"mixed", JSONValue::array({"a", 1})},
        {"nothing", nullptr},
        {"badData", JSONValue::object({{"$data", "not base64!"}})},
    });
    JSONValue::Object document = *kept.objectValue();
    document.emplace("fromANewerVersion", "value");
    writeFile(file, JSONValue(document).serialized());

    JSONFileUserDefaultsStore store(file);
    EXPECT_EQ(store.object("nested"), std::nullopt);
    EXPECT_EQ(store.data("badData"), std::nullopt);
    EXPECT_EQ(store.string("fromANewerVersion"), std::optional<std::string>("value"));
    // Four members from kept plus fromANewerVersion. Keys are listed even when object() has
    // nothing to give for them.
    EXPECT_EQ(store.keys().size(), 5u);
    store.set("mine", true);
    store.flush();

    document.emplace("mine", true);
    EXPECT_EQ(JSONValue::parse(test::fileContent(file)), JSONValue(document));
}

struct DamagedFileCase {
    const char *name;
    // Called with a path whose folder already exists, and leaves something there that the store
    // cannot use.
    std::function<void(const fs::path &file)> make;
};

class DamagedFile : public JSONFileStore, public testing::WithParamInterface<DamagedFileCase> {};

TEST_P(DamagedFile, ReadsAsEmptyIsSetAsideAndTheNextWriteMakesAValidFile)
{
    fs::create_directories(folder);
    GetParam().make(file);
    // symlink_status does not follow links, so the FIFO and the link to it both count as not
    // regular. Opening a FIFO for reading with no writer would block, so the content is taken only
    // from regular files.
    const bool wasRegular = fs::is_regular_file(fs::symlink_status(file));
    const std::string before = wasRegular ? test::fileContent(file) : std::string();

    JSONFileUserDefaultsStore store(file);
    EXPECT_TRUE(store.isUsable());
    EXPECT_TRUE(store.keys().empty());
    // Nothing has been set yet: constructing the store is enough to move the damaged file away.
    const std::vector<fs::path> aside = setAsideFiles(folder);
    ASSERT_EQ(aside.size(), 1u);
    if (wasRegular) {
        EXPECT_EQ(test::fileContent(aside.front()), before);
    }

    store.set("soundEnabled", false);
    store.flush();
    EXPECT_EQ(JSONValue::parse(test::fileContent(file)), JSONValue::object({{"soundEnabled", false}}));
    EXPECT_EQ(JSONFileUserDefaultsStore(file).boolean("soundEnabled"), std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    testing::Values(DamagedFileCase{"NotJSON", [](const fs::path &file) { writeFile(file, "{\"soundEnabled\": tru"); }},
                    DamagedFileCase{"AnArrayNotAnObject", [](const fs::path &file) { writeFile(file, "[true]"); }},
                    DamagedFileCase{"EmptyFile", [](const fs::path &file) { writeFile(file, ""); }},
                    DamagedFileCase{"OverFourMebibytes",
                                    [](const fs::path &file) {
                                        // Well-formed JSON, so its size is what gets it refused: 6
                                        // characters before the run of x, 4194304 in it and 2
                                        // after make 4194312 bytes, 8 over the limit in the case's
                                        // name.
                                        writeFile(file, "{\"k\":\"" + std::string(4 * 1024 * 1024, 'x') + "\"}");
                                    }},
                    DamagedFileCase{"AFIFO", [](const fs::path &file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
                    DamagedFileCase{"ALinkToAFIFO",
                                    [](const fs::path &file) {
                                        // Sits in the same folder under a name without the
                                        // set-aside prefix, so setAsideFiles counts only the moved
                                        // link.
                                        const fs::path fifo = file.parent_path() / "fifo";
                                        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                        fs::create_symlink(fifo, file);
                                    }}),
    [](const testing::TestParamInfo<DamagedFileCase> &info) { return info.param.name; });

// Root ignores folder permissions, so the write is made to fail by the file-size limit instead:
// the temporary cannot take the new content, and the rename never happens.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored,
        // it lets the write fail with an error the store can handle, so this comes before the
        // limit is lowered.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit drops. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // After the limit is back, so no write can meet the low limit with the old handler in
        // place.
        std::signal(SIGXFSZ, m_savedHandler);
        // The failure's line may itself have hit the limit when standard error is a file; the
        // stream would then stay failed and swallow every later test's output.
        std::cerr.clear();
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

TEST_F(JSONFileStore, AFailedWriteLeavesTheOldFileByteForByteAndKeepsTheValueInMemory)
{
    JSONFileUserDefaultsStore store(file);
    store.set("sessionName", std::string("work"));
    store.flush();
    const std::string before = test::fileContent(file);
    {
        // Room for the old content and 64 bytes more. The new list alone holds 100 names of 24
        // characters, 2400 bytes before quotes and commas, so it cannot fit.
        FileSizeLimit limit(before.size() + 64);
        store.set("ignoredSessionNames", std::vector<std::string>(100, "a-session-nobody-watches"));
        store.flush();
    }
    EXPECT_EQ(test::fileContent(file), before);
    EXPECT_EQ(store.stringArray("ignoredSessionNames")->size(), 100u);
    // Nothing was left beside it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(JSONFileStore, AFolderThatCannotBeMadeGivesAStoreThatNeverWrites)
{
    fs::create_directories(temporary.path() / "config");
    // A regular file takes the name the store needs for its folder, so creating the folder fails
    // even for root.
    writeFile(temporary.path() / "config" / "velquin", "a file where the folder should be");
    JSONFileUserDefaultsStore store(file);
    EXPECT_FALSE(store.isUsable());
    store.set("a", true);
    EXPECT_EQ(store.boolean("a"), std::optional<bool>(true));
    EXPECT_EQ(test::fileContent(temporary.path() / "config" / "velquin"), "a file where the folder should be");
}

TEST_F(JSONFileStore, TwoStoresOnOneFileDoNotSeeEachOtherAndTheLastWriterWins)
{
    // Both stores open before either writes, so each starts from an empty view.
    JSONFileUserDefaultsStore first(file);
    JSONFileUserDefaultsStore second(file);
    first.set("fromFirst", true);
    first.flush();
    EXPECT_EQ(second.object("fromFirst"), std::nullopt);

    second.set("fromSecond", true);
    second.flush();
    // The file is the second store's whole view: valid, and without the first one's key.
    EXPECT_EQ(JSONValue::parse(test::fileContent(file)), JSONValue::object({{"fromSecond", true}}));
    EXPECT_EQ(first.object("fromSecond"), std::nullopt);
    EXPECT_EQ(first.boolean("fromFirst"), std::optional<bool>(true));

    // Opened after both writes, so it reads what the second store left.
    const JSONFileUserDefaultsStore third(file);
    EXPECT_EQ(third.keys(), std::vector<std::string>{"fromSecond"});
}

struct FolderCase {
    const char *name;
    // Passed in as a value, so the rows need not touch the process's own variables.
    SocketPath::Environment environment;
    std::string expected;
};

class PreferencesFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(PreferencesFolder, FollowsTheXDGRule)
{
    EXPECT_EQ(JSONFileUserDefaultsStore::folder(GetParam().environment).string(), GetParam().expected);
}

// A relative "cfg" and an empty string both fall through to HOME, giving /home/u/.config with
// velquin appended. Only the absolute /x/cfg is used in place of HOME/.config.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesFolder,
    testing::Values(
        FolderCase{"XDGConfigHome", {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/x/cfg/velquin"},
        FolderCase{
            "RelativeXDGIsIgnored", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/velquin"},
        FolderCase{"EmptyXDGIsIgnored", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/velquin"},
        FolderCase{"OnlyHome", {{"HOME", "/home/u"}}, "/home/u/.config/velquin"}),
    [](const testing::TestParamInfo<FolderCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
