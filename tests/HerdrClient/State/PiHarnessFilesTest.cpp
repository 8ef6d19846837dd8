/*
 * Checks how a cache over two files in one folder, a registry kept as raw text and a journal kept
 * parsed, follows what is on disk. The fixture points one reader at a temporary folder; a test
 * writes or replaces the files, calls refresh() and compares the cached values. A missing file
 * empties its value, while one that is refused, such as a FIFO or an oversized file, leaves the
 * last good value in place. The separate freshEscalation() path reads the journal again for one
 * question and must not alter what refresh() stored.
 */
#include "HerdrClient/State/PiHarnessFiles.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {
namespace {

using namespace velquin::fileTests;
namespace fs = std::filesystem;

// Two lines are needed for an open question: the record that names the panes and the event that
// escalates it. The record alone would give an empty list.
const std::string openQuestion =
    R"({"questionId":"q1","owner":{"paneId":"p1"},"child":{"paneId":"p2"},"origin":{"paneId":"p1"}})"
    "\n"
    R"({"questionId":"q1","type":"escalated"})"
    "\n";
// Differs from the first journal in id and child pane, so a test can tell from the result which
// content was read.
const std::string otherQuestion = R"({"questionId":"q2","owner":{"paneId":"p1"},"child":{"paneId":"p3"}})"
                                  "\n"
                                  R"({"questionId":"q2","type":"escalated"})"
                                  "\n";

std::vector<std::string> openIDs(const PiHarnessJournal &journal)
{
    std::vector<std::string> result;
    for (const EscalatedQuestion &question : journal.escalations)
        result.push_back(question.id);
    return result;
}

// Gives the file a fixed modification time, so that a rewrite of the same size looks unchanged.
void setModificationTime(const fs::path &path, std::time_t seconds)
{
    // utimensat takes the access time first and the modification time second. Nanoseconds are set
    // to zero so that two calls with the same second give identical times.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs `work` on a worker with a watchdog; should it block on a FIFO, the watchdog opens the FIFO
// for writing to release it and the test fails instead of hanging.
void runPromptly(const std::function<void()> &work, const std::vector<fs::path> &fifos)
{
    // The async policy forces a real thread. With a deferred task wait_for would return at once
    // with another status, and the work would then run unwatched inside get().
    auto pending = std::async(std::launch::async, work);
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading the harness files blocked";
        for (const fs::path &fifo : fifos) {
            // Opening a FIFO for writing wakes a reader blocked in open, and closing it again
            // gives that reader end of file. O_NONBLOCK makes the open fail at once when nobody is
            // reading, so the watchdog cannot get stuck itself.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Waits for the worker to finish, so variables it captured by reference may be read
    // afterwards, and rethrows an exception it ended with.
    pending.get();
}

class PiHarnessFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder.path() / "questions"); }

    fs::path registryPath() const { return folder.path() / PiHarnessFiles::registryRelativePath; }
    fs::path journalPath() const { return folder.path() / PiHarnessFiles::journalRelativePath; }

    // Declared before the reader because members are built in this order and the reader's
    // constructor takes the folder's path.
    TemporaryFolder folder;
    PiHarnessFiles files{folder.path()};
};

TEST_F(PiHarnessFilesTest, DirectoryComesFromTheEnvironmentOrTheHomeFolder)
{
    // An empty variable counts as unset. The last row shows that HOME inside the environment is
    // ignored in favour of the home folder passed as an argument.
    const struct {
        SocketPath::Environment environment;
        fs::path expected;
    } cases[] = {
        {{{"VELQUIN_PI_ORDWEN_DIR", "/srv/ordwen"}}, "/srv/ordwen"},
        {{{"VELQUIN_PI_ORDWEN_DIR", ""}}, "/home/ann/.pi/agent/ordwen"},
        {{{"HOME", "/elsewhere"}}, "/home/ann/.pi/agent/ordwen"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(PiHarnessFiles::directoryFor(testCase.environment, "/home/ann"), testCase.expected);
}

TEST_F(PiHarnessFilesTest, StartsEmptyAndReadsOnRefresh)
{
    writePlainFile(registryPath(), R"({"entries":[]})");
    writePlainFile(journalPath(), openQuestion);
    // Both files exist by now, yet the values stay empty, since nothing is loaded until refresh()
    // is called.
    EXPECT_EQ(files.registry(), "");
    EXPECT_TRUE(files.journal().escalations.empty());
    EXPECT_EQ(files.directory(), folder.path());

    files.refresh();
    EXPECT_EQ(files.registry(), R"({"entries":[]})");
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});
}

TEST_F(PiHarnessFilesTest, RereadsOnlyWhenSizeOrTimeChanged)
{
    // "first" and "fresh" are both five bytes long, so with the time pinned as well a rewrite
    // leaves size and time as they were.
    writePlainFile(registryPath(), "first");
    setModificationTime(registryPath(), 1'700'000'000);
    files.refresh();
    ASSERT_EQ(files.registry(), "first");

    // Same size, same time: not read again.
    writePlainFile(registryPath(), "fresh");
    setModificationTime(registryPath(), 1'700'000'000);
    files.refresh();
    EXPECT_EQ(files.registry(), "first");

    // The content is already "fresh"; moving the time on by one second is enough to have it read.
    setModificationTime(registryPath(), 1'700'000'001);
    files.refresh();
    EXPECT_EQ(files.registry(), "fresh");

    // The reverse case: the time stays the same and only the size changes, from five bytes to ten.
    writePlainFile(registryPath(), "longer one");
    setModificationTime(registryPath(), 1'700'000'001);
    files.refresh();
    EXPECT_EQ(files.registry(), "longer one");
}

TEST_F(PiHarnessFilesTest, AFileThatGoesAwayEmptiesItsValueOnceAndIsReadWhenItReturns)
{
    writePlainFile(registryPath(), "registry");
    writePlainFile(journalPath(), openQuestion);
    files.refresh();

    fs::remove(registryPath());
    fs::remove(journalPath());
    files.refresh();
    EXPECT_EQ(files.registry(), "");
    EXPECT_TRUE(files.journal().escalations.empty());
    // A second refresh with the files still missing must keep the values empty and not bring back
    // older ones.
    files.refresh();
    EXPECT_EQ(files.registry(), "");
    EXPECT_TRUE(files.journal().escalations.empty());

    // The journal returns with the same bytes, and so the same size, as before it was removed; it
    // has to be read all the same.
    writePlainFile(journalPath(), openQuestion);
    files.refresh();
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});
}

TEST_F(PiHarnessFilesTest, WhatCannotBeReadLeavesTheCacheAndDoesNotBlock)
{
    writePlainFile(registryPath(), "registry");
    writePlainFile(journalPath(), openQuestion);
    files.refresh();

    // A FIFO in place of each file: refused without opening it for reading, tried again later.
    fs::remove(registryPath());
    fs::remove(journalPath());
    ASSERT_EQ(::mkfifo(registryPath().c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(journalPath().c_str(), 0600), 0);
    std::optional<EscalatedQuestion> fresh;
    runPromptly(
        [&] {
            files.refresh();
            fresh = files.freshEscalation("q1");
        },
        {registryPath(), journalPath()});
    EXPECT_EQ(files.registry(), "registry");
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});
    // The cache still holds q1, but the fresh lookup does not fall back on it when the journal
    // cannot be read.
    EXPECT_EQ(fresh, std::nullopt);

    // A link to a FIFO is refused the same way.
    fs::remove(journalPath());
    const fs::path fifo = folder.path() / "elsewhere.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, journalPath());
    // The watchdog gets the link's target, the FIFO on which a reader would be waiting.
    runPromptly([&] { files.refresh(); }, {fifo});
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});

    // Readable again: read at once, as its signature was never stored.
    fs::remove(registryPath());
    fs::remove(journalPath());
    writePlainFile(registryPath(), "back");
    writePlainFile(journalPath(), otherQuestion);
    files.refresh();
    EXPECT_EQ(files.registry(), "back");
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q2"});
}

TEST_F(PiHarnessFilesTest, FilesOverTheirLimitAreNotRead)
{
    // Padding with line feeds keeps the journal's one question and reaches any size.
    const auto journalOfSize = [](std::uint64_t size) {
        // The size must be at least the length of the question text; a smaller one would make
        // resize cut the journal short.
        std::string bytes = otherQuestion;
        bytes.resize(size, '\n');
        return bytes;
    };
    const auto registryOfSize = [](std::uint64_t size) { return std::string(size, ' '); };

    writePlainFile(registryPath(), "registry");
    writePlainFile(journalPath(), openQuestion);
    files.refresh();

    // One byte over the limit is enough for refusal, and the cached values from the first refresh
    // remain.
    writePlainFile(registryPath(), registryOfSize(PiHarnessFiles::registryMaximumBytes + 1));
    writePlainFile(journalPath(), journalOfSize(PiHarnessFiles::journalMaximumBytes + 1));
    files.refresh();
    EXPECT_EQ(files.registry(), "registry");
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});
    // The oversized journal does contain q2, so an empty result shows that the limit holds for the
    // fresh lookup too.
    EXPECT_EQ(files.freshEscalation("q2"), std::nullopt);

    // A file of exactly the maximum size is still read, so the limit is inclusive.
    writePlainFile(registryPath(), registryOfSize(PiHarnessFiles::registryMaximumBytes));
    writePlainFile(journalPath(), journalOfSize(PiHarnessFiles::journalMaximumBytes));
    files.refresh();
    EXPECT_EQ(files.registry().size(), PiHarnessFiles::registryMaximumBytes);
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q2"});
}

TEST_F(PiHarnessFilesTest, FreshEscalationReadsTheJournalAnewAndLeavesTheCache)
{
    writePlainFile(journalPath(), openQuestion);
    files.refresh();
    ASSERT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});

    // The file now holds q1 with a started resolution and a new q2, while the cache still has the
    // earlier state of q1.
    writePlainFile(journalPath(), openQuestion + otherQuestion +
                                      R"({"questionId":"q1","type":"resolve-intent"})"
                                      "\n");
    const std::optional<EscalatedQuestion> q1 = files.freshEscalation("q1");
    ASSERT_TRUE(q1.has_value());
    EXPECT_TRUE(q1->resolutionStarted);
    EXPECT_EQ(q1->ownerPaneID, "p1");
    EXPECT_EQ(q1->originPaneID, "p1");
    EXPECT_EQ(files.freshEscalation("q2")->childPaneID, "p3");
    EXPECT_EQ(files.freshEscalation("q9"), std::nullopt);
    // The lookups above saw the new content, but the cached list must still show q1 alone and
    // without a started resolution.
    EXPECT_EQ(openIDs(files.journal()), std::vector<std::string>{"q1"});
    EXPECT_FALSE(files.journal().escalations.front().resolutionStarted);

    // With the journal gone the answer is nothing, even though q1 is still cached.
    fs::remove(journalPath());
    EXPECT_EQ(files.freshEscalation("q1"), std::nullopt);
}

} // namespace
} // namespace velquin
