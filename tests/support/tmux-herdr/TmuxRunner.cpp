#include "TmuxRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace velquin::tmuxherdr {

namespace {

constexpr std::size_t outputLimit = 16 * 1024 * 1024;

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TmuxRunner::TmuxRunner(std::string tmuxPath, std::string serverName)
    : m_tmuxPath(std::move(tmuxPath)), m_serverName(std::move(serverName))
{
}

TmuxOutput TmuxRunner::run(const std::vector<std::string> &arguments, std::chrono::milliseconds limit,
                           const std::optional<std::string> &clientPATH) const
{
    TmuxOutput output;
    std::vector<std::string> argv{m_tmuxPath, "-L", m_serverName, "-f", "/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    for (std::string &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    std::vector<std::string> variables;
    std::vector<char *> variablePointers;
    if (clientPATH) {
        for (char **entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "PATH=", 5) != 0)
                variables.emplace_back(*entry);
        variables.push_back("PATH=" + *clientPATH);
        for (std::string &variable : variables)
            variablePointers.push_back(variable.data());
        variablePointers.push_back(nullptr);
    }

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return output;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(outPipe[1]);
        return output;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out ends whatever it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, m_tmuxPath.c_str(), &actions, &attributes, pointers.data(),
                                      clientPATH ? variablePointers.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    if (spawned != 0) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(errPipe[0]);
        output.err = std::string("cannot start tmux: ") + std::strerror(spawned);
        return output;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    while (outPipe[0] >= 0 || errPipe[0] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int index = 0; index < 2; ++index) {
            int &fd = index == 0 ? outPipe[0] : errPipe[0];
            if (fd < 0 || fds[index].revents == 0)
                continue;
            char chunk[8192];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got > 0) {
                std::string &sink = index == 0 ? output.out : output.err;
                if (sink.size() < outputLimit)
                    sink.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                closeIfOpen(fd);
            }
        }
    }
    closeIfOpen(outPipe[0]);
    closeIfOpen(errPipe[0]);
    if (timedOut) {
        ::kill(-child, SIGKILL);
        output.err += "tmux did not answer in time";
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    output.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

} // namespace velquin::tmuxherdr
