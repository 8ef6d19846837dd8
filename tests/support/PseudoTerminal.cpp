#include "support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velquin::test {

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> result;
    for (std::string &text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace

PseudoTerminalProcess::PseudoTerminalProcess(const std::string &program, const std::vector<std::string> &arguments,
                                             const std::vector<std::string> &environment, Options options)
{
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0)
        throw systemError("openpty");
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environment;
    std::vector<char *> argv = pointers(argumentTexts);
    std::vector<char *> envp = pointers(environmentTexts);
    const int slave = m_slave;
    const bool inputFromNull = options.inputFromNull;

    m_pid = ::fork();
    if (m_pid < 0)
        throw systemError("fork");
    if (m_pid == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT})
            ::signal(signal, SIG_DFL);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const int input = inputFromNull ? ::open("/dev/null", O_RDONLY) : slave;
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(slave, STDOUT_FILENO) < 0 ||
            ::dup2(slave, STDERR_FILENO) < 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pidFD = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

PseudoTerminalProcess::~PseudoTerminalProcess()
{
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
    for (const int fd : {m_master, m_slave, m_pidFD})
        if (fd >= 0)
            ::close(fd);
}

void PseudoTerminalProcess::type(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw systemError("writing to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool PseudoTerminalProcess::reap(bool block)
{
    if (m_status)
        return true;
    int status = 0;
    pid_t result = 0;
    do
        result = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result != m_pid)
        return false;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void PseudoTerminalProcess::readAvailable(std::chrono::milliseconds wait)
{
    // Without a process descriptor the child's end is noticed between short waits.
    if (m_pidFD < 0)
        wait = std::min(wait, std::chrono::milliseconds(10));
    std::array<pollfd, 2> sources{{{m_master, POLLIN, 0}, {m_pidFD, POLLIN, 0}}};
    const nfds_t count = (m_status || m_pidFD < 0) ? 1 : 2;
    const int ready = ::poll(sources.data(), count, static_cast<int>(wait.count()));
    if (ready > 0 && (sources[0].revents & POLLIN)) {
        std::array<char, 4096> buffer{};
        const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
        if (got > 0)
            m_transcript.append(buffer.data(), static_cast<std::size_t>(got));
    }
    reap(false);
}

bool PseudoTerminalProcess::waitForOutput(std::string_view text, std::chrono::milliseconds limit, std::size_t from)
{
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (m_transcript.size() >= from && m_transcript.find(text, from) != std::string::npos)
            return true;
        if (m_status) {
            // Ended: whatever it wrote is already in the terminal's buffer.
            const std::size_t before = m_transcript.size();
            readAvailable(std::chrono::milliseconds(0));
            if (m_transcript.size() == before)
                return m_transcript.find(text, from) != std::string::npos;
            continue;
        }
        if (Clock::now() >= deadline)
            return false;
        readAvailable(remaining(deadline));
    }
}

std::optional<int> PseudoTerminalProcess::waitForExit(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (!m_status && Clock::now() < deadline)
        readAvailable(remaining(deadline));
    if (!m_status)
        return std::nullopt;
    for (std::size_t before = 0; before != m_transcript.size();) {
        before = m_transcript.size();
        readAvailable(std::chrono::milliseconds(0));
    }
    return m_status;
}

termios PseudoTerminalProcess::terminalAttributes() const
{
    termios attributes{};
    if (::tcgetattr(m_slave, &attributes) != 0)
        throw systemError("tcgetattr");
    return attributes;
}

} // namespace velquin::test
