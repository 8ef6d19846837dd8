#include "Platform/DetachedProcessLauncher.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Support/Files/CloseOnExec.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velquin {
namespace {

void writeErrno(int fd, int error)
{
    const char *bytes = reinterpret_cast<const char *>(&error);
    std::size_t written = 0;
    while (written < sizeof error) {
        const ssize_t count = ::write(fd, bytes + written, sizeof error - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

// Runs in the forked grandchild before exec: only async-signal-safe calls.
[[noreturn]] void execDetached(const char *path, char *const *argv, int nullFd, int reportFd)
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
            writeErrno(reportFd, errno);
            ::_exit(127);
        }
    }
    // Whatever another thread opened without close-on-exec stays with us, not with the app.
    markInheritedDescriptorsCloseOnExec();
    ::execve(path, argv, environ);
    writeErrno(reportFd, errno);
    ::_exit(127);
}

} // namespace

std::optional<std::string> DetachedProcessLauncher::resolveExecutable(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return ExecutableLocator::isExecutableFile(name) ? std::optional(name) : std::nullopt;
    return ExecutableLocator::locate(name, SocketPath::processEnvironment());
}

bool DetachedProcessLauncher::launch(const std::vector<std::string> &command)
{
    if (command.empty())
        return false;
    const std::optional<std::string> path = resolveExecutable(command.front());
    if (!path)
        return false;

    // Everything the children need is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> arguments = command;
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0)
        return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(nullFd);
        return false;
    }

    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0)
            execDetached(path->c_str(), argv.data(), nullFd, report[1]);
        if (program < 0)
            writeErrno(report[1], errno);
        ::_exit(0);
    }
    ::close(nullFd);
    ::close(report[1]);
    if (intermediate < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes unread when exec succeeds; an errno arrives when it fails.
    int error = 0;
    ssize_t count = 0;
    do {
        count = ::read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    ::close(report[0]);
    return count == 0;
}

} // namespace velquin
