/*
 * Launches real programs and checks both the answer given to the caller and the state in which the
 * program runs. The first test goes through commands that can and cannot start; the second has a
 * shell script describe its own process in a file, which the test then reads. After each launch
 * the test process must have no child left, so the launcher has to clean up whatever it forked on
 * the way.
 */
#include "Platform/DetachedProcessLauncher.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

class DetachedProcessLauncherTest : public ::testing::Test {
protected:
    // The mode is set after writing, so the umask has no say in it and the cases differ by exactly
    // the permission they name.
    std::string writeFile(const std::string &name, const std::string &content, mode_t mode)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }

    // Neither the launched program nor the helper between us is left as our child.
    static void expectNoChildLeft()
    {
        int status = 0;
        // Cleared first, so that an ECHILD left over from an earlier call cannot pass the check.
        errno = 0;
        // A child still running would give 0, and one that ended without being reaped would give
        // its id. Just -1 with ECHILD means there is no child at all, so a test must not keep one
        // of its own.
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    test::TemporaryFolder m_scratch{"velquin-launcher"};
    // Taken from the scratch folder, so it has to stay declared after it.
    std::string m_folder = m_scratch.path().string();
};

TEST_F(DetachedProcessLauncherTest, ReportsWhetherTheProgramStarted)
{
    // The literal is split because a hex escape takes in every hex digit that follows: joined, the
    // E of ELF would become part of it.
    const std::string garbage = writeFile("not-a-program",
                                          "\x7f"
                                          "ELF garbage",
                                          0755);
    const std::string plain = writeFile("plain", "#!/bin/sh\n", 0644);
    struct Case {
        const char *name;
        std::vector<std::string> command;
        bool started;
    };
    // Started means that the exec worked. /bin/false counts although it ends with a failure,
    // whereas the file with the garbage content has execute permission and is refused by exec
    // itself.
    const Case cases[] = {
        {"absolute path", {"/bin/true"}, true},
        {"name found on PATH, with arguments", {"true", "--ignored"}, true},
        {"a program that fails still started", {"/bin/false"}, true},
        {"missing path", {m_folder + "/velquin-no-such-terminal"}, false},
        {"name not on PATH", {"velquin-no-such-terminal"}, false},
        {"file without execute permission", {plain}, false},
        {"folder", {m_folder}, false},
        {"exec refuses the file", {garbage}, false},
        {"empty command", {}, false},
        {"empty program", {""}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DetachedProcessLauncher launcher;
        const std::optional<std::int64_t> processID = launcher.launch(c.command);
        EXPECT_EQ(processID.has_value(), c.started);
        if (processID) {
            // An id of 0 or below would address process groups if it were passed to kill, and 1 is
            // the init process.
            EXPECT_GT(*processID, 1);
        }
        expectNoChildLeft();
    }
}

TEST_F(DetachedProcessLauncherTest, TheProgramRunsDetachedFromUs)
{
    // A descriptor of ours without close-on-exec, at a number no shell uses for itself.
    const int ours = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(ours, 0);
    const int leaked = ::fcntl(ours, F_DUPFD, 200);
    ::close(ours);
    // The duplicate gets the lowest free number from 200 up, which may be higher, so the script is
    // told the number as an argument.
    ASSERT_GE(leaked, 200);

    const std::string report = m_folder + "/report";
    // The word sh after the script fills $0, so the report path is $1 and the descriptor $2. $$
    // stays the shell's own id inside the helper commands, so the answers describe the launched
    // program; field 6 of its stat file is the session id. The report is written under another
    // name and then renamed, so the waiting loop cannot find it half written.
    const std::string script = "{ readlink /proc/$$/fd/0; readlink /proc/$$/fd/2; cut -d' ' -f6 /proc/$$/stat;"
                               "  if [ -e /proc/$$/fd/$2 ]; then echo inherited; else echo closed; fi;"
                               "  echo $$; echo \"$DISPLAY\"; env | grep -c '^DISPLAY=';"
                               "} > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"";
    // The display our windows are on, whatever our own environment names.
    DetachedProcessLauncher launcher(":77.0");
    const std::optional<std::int64_t> processID =
        launcher.launch({"/bin/sh", "-c", script, "sh", report, std::to_string(leaked)});
    ASSERT_TRUE(processID.has_value());
    ::close(leaked);
    expectNoChildLeft();

    // The program lives on its own; wait for its report.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Without a child to wait for, the file's appearance is the sign that the program is done; the
    // deadline ends the wait if it never ran.
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream input(report);
    ASSERT_TRUE(input) << "the launched program never ran";
    std::string standardInput, standardError, session, descriptor, ownProcessID, display, displayCount;
    // The lines are read in the order in which the script prints them, so the two have to change
    // together.
    std::getline(input, standardInput);
    std::getline(input, standardError);
    std::getline(input, session);
    std::getline(input, descriptor);
    std::getline(input, ownProcessID);
    std::getline(input, display);
    std::getline(input, displayCount);
    EXPECT_EQ(standardInput, "/dev/null");
    EXPECT_EQ(standardError, "/dev/null");
    // A session of its own keeps the program apart from our terminal and the signals that come
    // from it.
    EXPECT_NE(session, std::to_string(::getsid(0)));
    EXPECT_EQ(descriptor, "closed");
    // The returned id has to be that of the program itself and not of the helper in between.
    EXPECT_EQ(ownProcessID, std::to_string(*processID));
    EXPECT_EQ(display, ":77.0");
    // A DISPLAY already in the environment must be replaced: adding a second entry would give 2
    // here.
    EXPECT_EQ(displayCount, "1");
}

} // namespace
} // namespace velquin
