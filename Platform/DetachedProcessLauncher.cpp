#include "Platform/DetachedProcessLauncher.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Support/Files/CloseOnExec.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velquin {
namespace {

// The report pipe carries ints: the program's process id from the helper, or a negated errno
// from the program when exec failed. Each is one write below PIPE_BUF, so they never interleave.
void writeReport(int fd, int value)
{
    const char *bytes = reinterpret_cast<const char *>(&value);
    std::size_t written = 0;
    while (written < sizeof value) {
        const ssize_t count = ::write(fd, bytes + written, sizeof value - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

// Runs in the forked grandchild before exec: only async-signal-safe calls.
[[noreturn]] void execDetached(const char *path, char *const *argv, char *const *envp, int nullFd, int reportFd)
{
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);

    for (int stream = 0; stream < 3; ++stream) {
        if (::dup2(nullFd, stream) < 0) {
            writeReport(reportFd, -errno);
            ::_exit(127);
        }
    }
    // Whatever another thread opened without close-on-exec stays with us, not with the app.
    markInheritedDescriptorsCloseOnExec();
    ::execve(path, argv, envp);
    writeReport(reportFd, -errno);
    ::_exit(127);
}

// Our environment with DISPLAY set to `display` (left as it is when `display` is empty).
std::vector<std::string> environmentWithDisplay(const std::string &display)
{
    std::vector<std::string> variables;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!display.empty() && std::strncmp(*entry, "DISPLAY=", 8) == 0)
            continue;
        variables.emplace_back(*entry);
    }
    if (!display.empty())
        variables.push_back("DISPLAY=" + display);
    return variables;
}

} // namespace

DetachedProcessLauncher::DetachedProcessLauncher(std::string displayName) : m_displayName(std::move(displayName)) {}

std::optional<std::string> DetachedProcessLauncher::resolveExecutable(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return ExecutableLocator::isExecutableFile(name) ? std::optional(name) : std::nullopt;
    return ExecutableLocator::locate(name, SocketPath::processEnvironment());
}

std::optional<std::int64_t> DetachedProcessLauncher::launch(const std::vector<std::string> &command)
{
    if (command.empty())
        return std::nullopt;
    const std::optional<std::string> path = resolveExecutable(command.front());
    if (!path)
        return std::nullopt;

    // Everything the children need is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> arguments = command;
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string display = m_displayName;
    if (display.empty()) {
        const char *inherited = std::getenv("DISPLAY");
        display = inherited != nullptr ? inherited : "";
    }
    std::vector<std::string> environment = environmentWithDisplay(display);
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0)
        return std::nullopt;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(nullFd);
        return std::nullopt;
    }

    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0)
            execDetached(path->c_str(), argv.data(), envp.data(), nullFd, report[1]);
        writeReport(report[1], program < 0 ? -errno : program);
        ::_exit(0);
    }
    ::close(nullFd);
    ::close(report[1]);
    if (intermediate < 0) {
        ::close(report[0]);
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe ends once the helper is gone and the program has exec'd (or died trying).
    std::optional<std::int64_t> processID;
    bool failed = false;
    for (;;) {
        int value = 0;
        std::size_t received = 0;
        while (received < sizeof value) {
            const ssize_t count =
                ::read(report[0], reinterpret_cast<char *>(&value) + received, sizeof value - received);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            received += static_cast<std::size_t>(count);
        }
        if (received < sizeof value)
            break;
        if (value > 0)
            processID = value;
        else
            failed = true;
    }
    ::close(report[0]);
    if (failed)
        return std::nullopt;
    return processID;
}

} // namespace velquin
