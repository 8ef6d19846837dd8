/*
 * Checks how readBoundedFile sorts paths into outcomes and how it enforces its byte limit, using
 * real files, links, pipes, sockets and devices. The reads go through readPromptly, which turns a
 * blocked read into a test failure. Tables of cases prepare a path in a fresh folder, read it once
 * and compare the outcome, the error number and the bytes, along with the attributes where a file
 * was there to examine.
 */
#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace velquin;
using namespace velquin::fileTests;
namespace fs = std::filesystem;
using Outcome = BoundedFileRead::Outcome;

namespace {

const char *outcomeName(Outcome outcome)
{
    // There is no default branch, so compilers that check enum switches can warn when an outcome
    // is added without a name. The final return serves values outside the enum.
    switch (outcome) {
    case Outcome::ok: return "ok";
    case Outcome::missing: return "missing";
    case Outcome::notRegularFile: return "notRegularFile";
    case Outcome::tooLarge: return "tooLarge";
    case Outcome::unreadable: return "unreadable";
    }
    return "?";
}

// Runs the read on a worker with a watchdog. Should it block (a FIFO opened without O_NONBLOCK
// waits for a writer), the watchdog opens the path for writing to release it and the test fails
// instead of hanging.
BoundedFileRead readPromptly(const fs::path &path, std::uint64_t maxBytes, BoundedReadOptions options = {})
{
    // The async policy forces a separate thread; a deferred task would not start until get, and
    // the wait could not time out. The lambda copies its arguments, so it holds no references into
    // the caller.
    auto pending = std::async(std::launch::async, [=] { return readBoundedFile(path, maxBytes, options); });
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading " << path << " blocked";
        // O_NONBLOCK protects the watchdog itself: opening a FIFO for writing would otherwise wait
        // for a reader, whereas this open fails at once if none is there. Closing the descriptor
        // again lets the released reader see the end of the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    return pending.get();
}

void makeFifo(const fs::path &path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

// A bound Unix socket leaves a socket file behind; the descriptor can go at once.
void makeSocketFile(const fs::path &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path field of a Unix address is a short fixed array, so the copy is bounded by its size
    // and always ends in a NUL.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
    // Tested after the close so that the descriptor is released on the failing path too.
    if (bound != 0)
        throw std::runtime_error("bind failed");
}

} // namespace

TEST(BoundedFileReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &root)> prepare;
        BoundedReadOptions options;
        Outcome outcome;
        int errorNumber;
    };
    // Refusing a file by its type is a decision and not a system error, so those rows expect error
    // number 0. ENOENT and ENOTDIR both count as missing, because either way no such file exists,
    // while a link loop is reported as unreadable.
    const std::vector<Case> cases = {
        {"FIFO without a writer",
         [](const fs::path &root) {
             makeFifo(root / "pipe");
             return root / "pipe";
         },
         {},
         Outcome::notRegularFile,
         0},
        {"symbolic link to a FIFO",
         [](const fs::path &root) {
             makeFifo(root / "pipe");
             // The link is followed by default, so the type that counts is that of the pipe behind
             // it.
             fs::create_symlink(root / "pipe", root / "link");
             return root / "link";
         },
         {},
         Outcome::notRegularFile,
         0},
        {"endless device", [](const fs::path &) { return fs::path("/dev/zero"); }, {}, Outcome::notRegularFile, 0},
        {"folder",
         [](const fs::path &root) {
             fs::create_directory(root / "asks");
             return root / "asks";
         },
         {},
         Outcome::notRegularFile,
         0},
        {"socket",
         [](const fs::path &root) {
             makeSocketFile(root / "sock");
             return root / "sock";
         },
         {},
         Outcome::notRegularFile,
         0},
        {"symbolic link when links are refused",
         [](const fs::path &root) {
             // The link leads to an ordinary file that could be read, so only followSymlinks =
             // false can cause the refusal.
             writePlainFile(root / "real.json", "{}");
             fs::create_symlink(root / "real.json", root / "link.json");
             return root / "link.json";
         },
         {.followSymlinks = false},
         Outcome::notRegularFile,
         0},
        {"missing file", [](const fs::path &root) { return root / "absent.json"; }, {}, Outcome::missing, ENOENT},
        {"path through a regular file",
         [](const fs::path &root) {
             writePlainFile(root / "plain", "x");
             return root / "plain" / "data.json";
         },
         {},
         Outcome::missing,
         ENOTDIR},
        {"dangling symbolic link",
         [](const fs::path &root) {
             fs::create_symlink(root / "gone.json", root / "link.json");
             return root / "link.json";
         },
         {},
         Outcome::missing,
         ENOENT},
        {"symbolic link loop",
         [](const fs::path &root) {
             fs::create_symlink(root / "loop", root / "loop");
             return root / "loop";
         },
         {},
         Outcome::unreadable,
         ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = c.prepare(folder.path());
        const BoundedFileRead result = readPromptly(path, 1024, c.options);
        EXPECT_EQ(result.outcome, c.outcome) << outcomeName(result.outcome);
        EXPECT_EQ(result.errorNumber, c.errorNumber);
        EXPECT_TRUE(result.bytes.empty());
        if (c.outcome == Outcome::notRegularFile) {
            // Attributes must be present for a refused type, and the next line reads through them,
            // so their absence ends the test here.
            ASSERT_TRUE(result.attributes.has_value());
            EXPECT_FALSE(result.attributes->isRegular);
        }
    }
}

TEST(BoundedFileReaderTest, ReadsRegularFilesUpToTheLimit)
{
    struct Case {
        const char *name;
        std::string content;
        std::uint64_t maxBytes;
        Outcome outcome;
    };
    // The limit is inclusive: 5 bytes pass with a limit of 5, and 6 do not. A limit of 0 still
    // admits an empty file. The large pair repeats this boundary at 200,000 bytes, where an error
    // in adding up partial reads would show.
    const std::vector<Case> cases = {
        {"empty file", "", 16, Outcome::ok},
        {"empty file, zero limit", "", 0, Outcome::ok},
        {"one byte, zero limit", "x", 0, Outcome::tooLarge},
        {"exactly at the limit", "12345", 5, Outcome::ok},
        {"one byte over the limit", "123456", 5, Outcome::tooLarge},
        {"binary bytes kept", std::string("a\0b\xff\n", 5), 5, Outcome::ok},
        {"several read chunks", std::string(200'000, 'q'), 200'000, Outcome::ok},
        {"several read chunks, one over", std::string(200'001, 'q'), 200'000, Outcome::tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / "ask.json";
        writePlainFile(path, c.content);

        const BoundedFileRead result = readPromptly(path, c.maxBytes);
        EXPECT_EQ(result.outcome, c.outcome) << outcomeName(result.outcome);
        EXPECT_EQ(result.errorNumber, 0);
        // A file over the limit yields no bytes at all, not a truncated beginning that a caller
        // might take for the whole.
        EXPECT_EQ(result.bytes, c.outcome == Outcome::ok ? c.content : std::string());
        ASSERT_TRUE(result.attributes.has_value());
        // The size is the real one even when the file is refused: the last case reports 200,001
        // although its bytes are empty.
        EXPECT_EQ(result.attributes->size, c.content.size());
        EXPECT_TRUE(result.attributes->isRegular);
    }
}

TEST(BoundedFileReaderTest, FollowsSymbolicLinksToRegularFilesByDefault)
{
    TemporaryFolder folder;
    writePlainFile(folder.path() / "real.json", "{\"ask\":1}");
    fs::create_symlink(folder.path() / "real.json", folder.path() / "link.json");

    const BoundedFileRead result = readPromptly(folder.path() / "link.json", 64);
    EXPECT_EQ(result.outcome, Outcome::ok) << outcomeName(result.outcome);
    EXPECT_EQ(result.bytes, "{\"ask\":1}");
}

TEST(BoundedFileReaderTest, RefusesAFileThatHoldsMoreThanItsSizeSaid)
{
    // procfs reports these files as empty, yet reading yields text: exactly the case of a file
    // that grows between the size check and the read.
    const BoundedFileRead result = readPromptly("/proc/self/status", 64);
    ASSERT_TRUE(result.attributes.has_value());
    // A size of 0 is within the limit of 64, so checking the size alone would let the file
    // through. Only counting the bytes as they arrive can give tooLarge.
    EXPECT_EQ(result.attributes->size, 0u);
    EXPECT_EQ(result.outcome, Outcome::tooLarge) << outcomeName(result.outcome);
    EXPECT_TRUE(result.bytes.empty());
}

TEST(BoundedFileReaderTest, ReportsTheModificationTimeOfTheFileItRead)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "registry.json";
    writePlainFile(path, "{}");
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    const timespec times[2] = {{.tv_sec = 1'700'000'000, .tv_nsec = 250'000'000},
                               {.tv_sec = 1'700'000'000, .tv_nsec = 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const BoundedFileRead result = readPromptly(path, 64);
    ASSERT_EQ(result.outcome, Outcome::ok) << outcomeName(result.outcome);
    ASSERT_TRUE(result.attributes.has_value());
    // 250,000,000 ns are a quarter of a second, which a double holds exactly at this magnitude, so
    // comparing for equality is sound. A fraction such as 0.1 would need a tolerance.
    EXPECT_EQ(result.attributes->modificationSecondsSince1970(), 1'700'000'000.25);
    EXPECT_EQ(
        result.attributes->modificationTime,
        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000) + std::chrono::milliseconds(250)));
}
