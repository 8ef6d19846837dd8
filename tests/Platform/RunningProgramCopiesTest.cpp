#include "Platform/Desktop/RunningProgramCopies.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char **environ;

namespace velquin {
namespace {

namespace fs = std::filesystem;

// A child running `program` (a copy of sleep), ended and reaped when the test ends.
class Child {
public:
    explicit Child(const fs::path &program)
    {
        const std::string path = program.string();
        char *argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>("30"), nullptr};
        EXPECT_EQ(::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The signal that ended it, once it ended within a few seconds; 0 while it runs.
    int endingSignal()
    {
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    bool running() { return ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Lets exec finish, so /proc names the program and no longer us.
    void waitForExec(const fs::path &program)
    {
        for (int i = 0; i < 500; ++i) {
            std::error_code error;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error);
            if (!error && exe.string().starts_with(program.string()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

TEST(RunningProgramCopies, SignalsTheInstalledProgramOnlyNeverOneOfTheSameName)
{
    test::TemporaryFolder folder{"velquin-copies"};
    const fs::path installed = folder.path() / "installed" / "velquin-screensaver";
    const fs::path elsewhere = folder.path() / "elsewhere" / "velquin-screensaver";
    for (const fs::path &path : {installed, elsewhere}) {
        fs::create_directories(path.parent_path());
        fs::copy_file("/bin/sleep", path);
    }
    Child ours(installed);
    Child namesake(elsewhere);
    ours.waitForExec(installed);
    namesake.waitForExec(elsewhere);

    EXPECT_EQ(RunningProgramCopies::signal(installed, SIGTERM), 1);
    EXPECT_EQ(ours.endingSignal(), SIGTERM);
    EXPECT_TRUE(namesake.running());
}

TEST(RunningProgramCopies, ACopyStillRunningAReplacedBuildIsFoundToo)
{
    test::TemporaryFolder folder{"velquin-copies"};
    const fs::path installed = folder.path() / "velquin-screensaver";
    fs::copy_file("/bin/sleep", installed);
    Child old(installed);
    old.waitForExec(installed);
    // An update renames a new copy over the file the running one was started from.
    const fs::path fresh = folder.path() / ".velquin-screensaver.new";
    fs::copy_file("/bin/sleep", fresh);
    fs::rename(fresh, installed);

    EXPECT_EQ(RunningProgramCopies::signal(installed, SIGTERM), 1);
    EXPECT_EQ(old.endingSignal(), SIGTERM);
}

} // namespace
} // namespace velquin
