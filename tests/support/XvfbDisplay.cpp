/*
 * Starts an Xvfb process for the lifetime of one object and learns from it which display it
 * serves. The constructor finds the program on the search path, spawns it with the write end of a
 * pipe as descriptor 3, and reads the number that Xvfb sends once it has chosen a display. That
 * number becomes the display name; a failure on the way is thrown. The destructor ends the process
 * through the stored pid.
 */
#include "support/XvfbDisplay.h"

#include "support/ChildProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

extern char **environ;

namespace velquin::test {
namespace {

constexpr std::chrono::seconds startLimit{20};
// The descriptor number Xvfb writes its display number to.
constexpr int displayFd = 3;

bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string XvfbDisplay::executablePath()
{
    const char *pathVariable = std::getenv("PATH");
    std::string path = pathVariable != nullptr ? pathVariable : "";
    // Appended so that Xvfb is still found when PATH is unset or leaves out the system
    // directories.
    path += ":/usr/bin:/bin";
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        // Skips empty entries, such as the one a leading colon leaves.
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + "/Xvfb";
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

XvfbDisplay::XvfbDisplay(std::string screen)
{
    const std::string program = executablePath();
    if (program.empty())
        throw std::runtime_error("Xvfb is not installed");

    // Close-on-exec keeps both ends out of other programs started meanwhile; the dup2 below gives
    // Xvfb a copy without the flag.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (report[1] == displayFd) {
        // dup2 onto itself would keep close-on-exec; go through a spare number.
        ::posix_spawn_file_actions_adddup2(&actions, report[1], displayFd + 1);
        ::posix_spawn_file_actions_adddup2(&actions, displayFd + 1, displayFd);
    } else {
        ::posix_spawn_file_actions_adddup2(&actions, report[1], displayFd);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, displayFd + 1);

    std::vector<std::string> arguments{program,     "-displayfd", std::to_string(displayFd),
                                       "-nolisten", "tcp",        "-noreset",
                                       "-screen",   "0",          std::move(screen)};
    // The pointers refer into the strings of `arguments`, which must stay unchanged until the
    // spawn.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The parent's write end is closed straight after, so that read returns 0 if Xvfb exits
    // without reporting.
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(report[0]);
        throw std::runtime_error("cannot start Xvfb");
    }

    std::string number;
    // One deadline covers the whole loop, so interrupted or partial reads do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    bool complete = false;
    while (!complete) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{report[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t count = ::read(report[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        // The number may arrive in pieces: "1" and then "2\n" give "12". Only the newline shows
        // that it is whole.
        for (ssize_t index = 0; index < count; ++index) {
            if (buffer[index] == '\n')
                complete = true;
            else if (!complete)
                number += buffer[index];
        }
    }
    ::close(report[0]);
    if (!complete || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        // The destructor does not run when a constructor throws, so the child is stopped here.
        stopChildProcess(m_pid);
        throw std::runtime_error("Xvfb reported no display");
    }
    m_name = ":" + number;
}

XvfbDisplay::~XvfbDisplay() { stopChildProcess(m_pid); }

} // namespace velquin::test
