// How and when the preferences file is written: one write per event-loop turn off the main
// thread, in order, flushed at destruction; through a dotfile manager's link; under a file-size
// limit.
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;
constexpr int watchdogMilliseconds = 10'000;

// The real writer, watched: each write's content and thread, and a gate that can hold writes
// until the test lets them go.
class WatchedWriter {
public:
    struct Write {
        std::string bytes;
        std::thread::id thread;
    };

    ~WatchedWriter() { release(); }

    JSONFileUserDefaultsStore::FileWriter writer()
    {
        return [this](const fs::path &path, std::string_view bytes) {
            {
                std::unique_lock lock(m_mutex);
                m_writes.push_back({std::string(bytes), std::this_thread::get_id()});
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_holding; });
            }
            AtomicWriteOptions options = AtomicWriteOptions::privateData();
            options.followLinks = true;
            writeFileAtomically(path, bytes, options);
            std::lock_guard lock(m_mutex);
            ++m_finished;
        };
    }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    bool waitForStarted(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(watchdogMilliseconds),
                                  [&] { return m_writes.size() >= count; });
    }
    std::vector<Write> writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    int finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    std::vector<Write> m_writes;
    int m_finished = 0;
};

JSONValue fileJSON(const fs::path &file) { return JSONValue::parse(test::fileContent(file)); }

class StoreWriting : public testing::Test {
protected:
    test::TemporaryFolder temporary{"velquin-prefs"};
    fs::path folder = temporary.path() / "config" / "velquin";
    fs::path file = folder / "defaults.json";
    WatchedWriter watched;
};

TEST_F(StoreWriting, TenAssignmentsInOneTurnMakeOneWriteOffTheMainThread)
{
    JSONFileUserDefaultsStore store(file, watched.writer());
    for (std::int64_t value = 0; value < 10; ++value)
        store.set("count", value);
    store.remove("count");
    store.set("count", std::int64_t{9});
    // Reads see every assignment at once; the file waits for the end of the turn.
    EXPECT_EQ(store.object("count"), std::optional<UserDefaultsValue>(std::int64_t{9}));
    EXPECT_TRUE(watched.writes().empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.finished() == 1; }, watchdogMilliseconds));
    EXPECT_EQ(fileJSON(file), JSONValue::object({{"count", 9}}));
    EXPECT_NE(watched.writes().front().thread, std::this_thread::get_id());

    // Assigning what the file already holds writes nothing.
    store.set("count", std::int64_t{9});
    QCoreApplication::processEvents();
    store.flush();
    EXPECT_EQ(watched.writes().size(), 1u);
}

TEST_F(StoreWriting, ALaterTurnIsNeverOverwrittenByAnEarlierOne)
{
    JSONFileUserDefaultsStore store(file, watched.writer());
    watched.hold();
    store.set("value", std::string("first turn"));
    QCoreApplication::processEvents();
    // The first turn's write is under way, and held there while the second turn hands over its own.
    ASSERT_TRUE(watched.waitForStarted(1));
    store.set("value", std::string("second turn"));
    QCoreApplication::processEvents();
    watched.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.finished() == 2; }, watchdogMilliseconds));
    const std::vector<WatchedWriter::Write> writes = watched.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(JSONValue::parse(writes[0].bytes), JSONValue::object({{"value", "first turn"}}));
    EXPECT_EQ(JSONValue::parse(writes[1].bytes), JSONValue::object({{"value", "second turn"}}));
    EXPECT_EQ(fileJSON(file), JSONValue::object({{"value", "second turn"}}));
}

TEST_F(StoreWriting, DestructionWritesThePendingChangeAfterTheWriteUnderWay)
{
    {
        JSONFileUserDefaultsStore store(file, watched.writer());
        watched.hold();
        store.set("value", std::string("handed over"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(watched.waitForStarted(1));
        // Assigned, then the store goes before any further turn.
        store.set("value", std::string("pending at destruction"));
        watched.release();
    }
    EXPECT_EQ(fileJSON(file), JSONValue::object({{"value", "pending at destruction"}}));
    const std::vector<WatchedWriter::Write> writes = watched.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].thread, std::this_thread::get_id());

    // With no event loop turn at all.
    {
        JSONFileUserDefaultsStore store(file);
        store.set("value", std::string("never a turn"));
    }
    EXPECT_EQ(fileJSON(file), JSONValue::object({{"value", "never a turn"}}));
}

TEST_F(StoreWriting, ALinkedFileStaysALinkAndItsTargetGetsTheContent)
{
    const fs::path dotfiles = temporary.path() / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(folder);
    std::ofstream(dotfiles / "velquin.json") << R"({"soundEnabled":false})";
    fs::create_symlink("../../dotfiles/velquin.json", file);

    {
        JSONFileUserDefaultsStore store(file);
        EXPECT_EQ(store.boolean("soundEnabled"), std::optional<bool>(false));
        store.set("respectDND", true);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "../../dotfiles/velquin.json");
    EXPECT_EQ(fileJSON(dotfiles / "velquin.json"), JSONValue::object({{"respectDND", true}, {"soundEnabled", false}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
}

struct BrokenLinkCase {
    const char *name;
    std::function<void(const fs::path &file)> make;
    const char *said;
    std::vector<std::string> folderHolds;
};

class BrokenLink : public StoreWriting, public testing::WithParamInterface<BrokenLinkCase> {};

// Nothing to read and nowhere sound to write: the link stays as the user made it, and the values
// live in memory for this run.
TEST_P(BrokenLink, IsLeftAloneWithOneLineAndNothingWritten)
{
    fs::create_directories(folder);
    GetParam().make(file);
    const fs::path linkTarget = fs::read_symlink(file);

    testing::internal::CaptureStderr();
    {
        JSONFileUserDefaultsStore store(file);
        EXPECT_FALSE(store.isUsable());
        store.set("soundEnabled", false);
        EXPECT_EQ(store.boolean("soundEnabled"), std::optional<bool>(false));
        QCoreApplication::processEvents();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    EXPECT_EQ(fs::read_symlink(file), linkTarget);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().folderHolds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLink,
    testing::Values(BrokenLinkCase{"Dangling",
                                   [](const fs::path &file) { fs::create_symlink("../dotfiles/velquin.json", file); },
                                   "is a symbolic link that leads to no file",
                                   {"defaults.json"}},
                    BrokenLinkCase{"Loop",
                                   [](const fs::path &file) {
                                       fs::create_symlink("other.json", file);
                                       fs::create_symlink("defaults.json", file.parent_path() / "other.json");
                                   },
                                   "is a symbolic link that goes round in a loop",
                                   {"defaults.json", "other.json"}}),
    [](const testing::TestParamInfo<BrokenLinkCase> &info) { return info.param.name; });

// A child with a small file-size limit and SIGXFSZ at its default action, which ends a process:
// the write fails as any failed write does, and the child lives on to say so.
TEST_F(StoreWriting, AFileSizeLimitBelowTheFileFailsTheWriteAndKeepsTheOldFile)
{
    {
        JSONFileUserDefaultsStore store(file);
        store.set("sessionName", std::string("work"));
    }
    const std::string before = test::fileContent(file);

    // The child's standard error is a pipe, which no file-size limit applies to, so only the
    // preferences write meets the limit; the parent reads what the child said.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // a stuck child fails the test rather than hanging it
        ::dup2(said[1], STDERR_FILENO);
        ::close(said[0]);
        ::close(said[1]);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = before.size() + 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        {
            JSONFileUserDefaultsStore store(file);
            store.set("ignoredSessionNames", std::vector<std::string>(100, "a-session-nobody-watches"));
        }
        ::_exit(42);
    }
    ::close(said[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string line;
    char buffer[4096];
    for (ssize_t count; (count = ::read(said[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(count));
    ::close(said[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_NE(line.find("(File too large); the previous file is unchanged\n"), std::string::npos) << line;
    EXPECT_EQ(test::fileContent(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace velquin
