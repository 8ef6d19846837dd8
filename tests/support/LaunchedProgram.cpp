/*
 * Starts a child process through posix_spawn with its standard streams redirected, and follows it
 * until it is reaped. The constructor stores the child's pid, and waitForEnd polls for the end and
 * keeps the outcome in m_ending. Once that is set, the other methods leave the pid alone, because
 * the system may give a reaped number to another process.
 */
#include "support/LaunchedProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace velquin::test {

std::vector<std::string>
LaunchedProgram::environmentWith(const std::map<std::string, std::optional<std::string>> &changes)
{
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        // Only the part before the first "=" is compared: a change for "HOME" drops "HOME=/root"
        // here, and the loop below adds the new value if there is one.
        const std::string variable = *entry;
        if (!changes.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto &[name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    return variables;
}

LaunchedProgram::LaunchedProgram(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                                 const std::string &outputPath, const std::string &errorPath)
{
    if (arguments.empty())
        throw std::runtime_error("no program to start");
    // posix_spawn takes null-terminated arrays of non-const pointers. They point into these
    // copies, which must stay alive and unchanged until the call returns.
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char *> argv;
    for (std::string &argument : argumentCopies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variableCopies = environment;
    std::vector<char *> envp;
    for (std::string &variable : variableCopies)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int spawned = ::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno, so strerror gets that
    // result.
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(spawned));
    }
}

LaunchedProgram::~LaunchedProgram()
{
    if (m_pid > 0 && !m_ending) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

void LaunchedProgram::signal(int signal)
{
    if (m_pid > 0 && !m_ending)
        ::kill(m_pid, signal);
}

std::optional<LaunchedProgram::Ending> LaunchedProgram::waitForEnd(std::chrono::milliseconds limit)
{
    if (m_ending || m_pid <= 0)
        return m_ending;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // With WNOHANG this returns 0 while the child runs, so even a zero limit checks once.
        const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped == m_pid) {
            // An exit with status 3 gives {true, 3}; a death by SIGKILL gives {false, 9}.
            m_ending = WIFEXITED(status) ? Ending{true, WEXITSTATUS(status)} : Ending{false, WTERMSIG(status)};
            return m_ending;
        }
        if (reaped < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace velquin::test
