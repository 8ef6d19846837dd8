#include "HerdrClient/Sessions/ProcessCommandRunner.h"

#include "HerdrClient/Sessions/CommandFailure.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

extern char **environ;

namespace velquin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string errorText(int errorNumber)
{
    std::string text = ::strerrordesc_np(errorNumber) ? ::strerrordesc_np(errorNumber) : "Unknown error";
    if (const char *name = ::strerrorname_np(errorNumber))
        text += std::string(" (") + name + ")";
    else
        text += " (errno " + std::to_string(errorNumber) + ")";
    return text;
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Keeps our pipe ends off 0, 1 and 2, so the child's dup2 onto those numbers always copies (a
// dup2 onto itself would leave close-on-exec set and the stream closed in the child).
int aboveStandardStreams(int fd)
{
    if (fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return moved;
}

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Both ends close-on-exec; only the parent's read end is non-blocking (the child's end stays
// an ordinary blocking stream). Returns errno on failure.
int makePipe(Pipe &pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    Descriptor readEnd(aboveStandardStreams(fds[0]));
    Descriptor writeEnd(aboveStandardStreams(fds[1]));
    if (!readEnd || !writeEnd)
        return errno;
    const int flags = ::fcntl(readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    pipe.read = std::move(readEnd);
    pipe.write = std::move(writeEnd);
    return 0;
}

class SpawnFileActions {
public:
    SpawnFileActions() { m_error = ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions()
    {
        if (m_error == 0)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;
    // Standard input from /dev/null, the two pipes as standard output and error, nothing else.
    int prepare(int outputWrite, int errorWrite)
    {
        if (m_error != 0)
            return m_error;
        if (int error = ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0))
            return error;
        if (int error = ::posix_spawn_file_actions_adddup2(&m_actions, outputWrite, 1))
            return error;
        if (int error = ::posix_spawn_file_actions_adddup2(&m_actions, errorWrite, 2))
            return error;
        // Whatever someone else in this process opened without close-on-exec stays here too.
        return ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }
    const posix_spawn_file_actions_t *get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    int m_error = 0;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_error = ::posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes()
    {
        if (m_error == 0)
            ::posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    // A process group of its own (so a time-out can end everything it started), every signal at
    // its default (an ignored SIGPIPE of ours must not leak into it) and nothing blocked.
    int prepare()
    {
        if (m_error != 0)
            return m_error;
        sigset_t all;
        sigset_t none;
        ::sigfillset(&all);
        ::sigemptyset(&none);
        if (int error = ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                                      POSIX_SPAWN_SETSIGMASK))
            return error;
        if (int error = ::posix_spawnattr_setpgroup(&m_attributes, 0))
            return error;
        if (int error = ::posix_spawnattr_setsigdefault(&m_attributes, &all))
            return error;
        return ::posix_spawnattr_setsigmask(&m_attributes, &none);
    }
    const posix_spawnattr_t *get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    int m_error = 0;
};

// A descriptor that turns readable when the process exits; -1 where the kernel has none (before
// 5.3). Called directly: glibc 2.36's own wrapper is declared without C linkage for C++.
int exitNoticeFor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 255;
}

int pollTimeout(Clock::time_point now, Clock::time_point until)
{
    if (until <= now)
        return 0;
    const auto left = std::chrono::ceil<milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(left, 60'000));
}

// One started child: its pid, a pidfd that turns readable when it exits, the read ends of its
// two pipes and what came through them, each kept up to `outputLimit` bytes. The child is reaped
// only at the very end, so while we may still signal its process group the group id cannot pass
// to another process. Leaving early (an exception while collecting output) ends the whole group
// and reaps the child, so no child outlives a call.
class Child {
public:
    Child(std::string executable, pid_t pid, Descriptor output, Descriptor error, std::size_t outputLimit)
        : m_executable(std::move(executable)), m_pid(pid), m_exitNotice(exitNoticeFor(pid)), m_outputLimit(outputLimit)
    {
        m_streams[0] = std::move(output);
        m_streams[1] = std::move(error);
    }
    ~Child()
    {
        if (!m_reaped) {
            ::kill(-m_pid, SIGKILL);
            reap();
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool exited() const { return m_exited; }
    bool streamsClosed() const { return !m_streams[0] && !m_streams[1]; }
    // Exited and both streams read to their end.
    bool finished() const { return m_exited && streamsClosed(); }
    // A stream carried more than `outputLimit` bytes; nothing more is kept from then on.
    bool overflowed() const { return m_overflowed; }

    // Waits until `until` for output or the child's exit, then takes a bounded helping of what
    // is there, so a stream that never runs dry cannot keep us from looking at the clock.
    void pump(Clock::time_point until)
    {
        std::array<pollfd, 3> fds{};
        std::array<int, 3> source{};
        nfds_t count = 0;
        for (int stream = 0; stream < 2; ++stream) {
            if (m_streams[stream]) {
                fds[count] = pollfd{m_streams[stream].get(), POLLIN, 0};
                source[count++] = stream;
            }
        }
        if (!m_exited && m_exitNotice) {
            fds[count] = pollfd{m_exitNotice.get(), POLLIN, 0};
            source[count++] = 2;
        }
        int timeout = pollTimeout(Clock::now(), until);
        // Without a pidfd (kernels before 5.3) the exit is noticed by looking now and then.
        if (!m_exited && !m_exitNotice)
            timeout = std::min(timeout, 10);
        const int ready = ::poll(fds.data(), count, timeout);
        if (ready < 0 && errno != EINTR)
            throw CommandFailure::launchFailed(m_executable, errorText(errno));
        for (nfds_t index = 0; ready > 0 && index < count; ++index) {
            if (fds[index].revents != 0 && source[index] < 2)
                drain(source[index], readsPerPump);
        }
        if (!m_exited)
            noticeExit();
    }

    // Takes everything the streams hold right now, without waiting (still within the limit).
    void drainAvailable()
    {
        for (int stream = 0; stream < 2; ++stream) {
            if (m_streams[stream])
                drain(stream, std::numeric_limits<std::size_t>::max());
        }
    }

    // From now on output is read (so the child is not stalled on a full pipe) but not kept.
    void discardOutput() { m_discarding = true; }

    void signalGroup(int signal) const { ::kill(-m_pid, signal); }

    // After the group is killed, only a process that left it can still hold a pipe: stop reading.
    void abandonStreams()
    {
        m_streams[0].reset();
        m_streams[1].reset();
    }

    std::string takeOutput(int stream) { return std::move(m_captured[stream]); }

    // Collects the exit status; blocks until the child has exited.
    int reap()
    {
        int waitStatus = 0;
        pid_t result;
        do {
            result = ::waitpid(m_pid, &waitStatus, 0);
        } while (result < 0 && errno == EINTR);
        m_reaped = true;
        // No status to read when someone else reaped it (SIGCHLD set to be ignored).
        return result == m_pid ? statusOf(waitStatus) : 255;
    }

private:
    static constexpr std::size_t readsPerPump = 16;

    // Reads until the pipe is empty, at its end, or `maximumReads` reads were made. Never keeps
    // more than `outputLimit` bytes of a stream (plus one read, which tells us it overflowed).
    void drain(int stream, std::size_t maximumReads)
    {
        char buffer[65536];
        std::string &into = m_captured[stream];
        for (std::size_t reads = 0; reads < maximumReads; ++reads) {
            const ssize_t got = ::read(m_streams[stream].get(), buffer, sizeof buffer);
            if (got > 0) {
                if (m_discarding || m_overflowed)
                    continue;
                into.append(buffer, static_cast<std::size_t>(got));
                if (into.size() > m_outputLimit) {
                    m_overflowed = true;
                    return;
                }
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of file, or an error that will not go away.
            m_streams[stream].reset();
            return;
        }
    }

    // Looks without reaping (WNOWAIT): the zombie keeps the group id ours.
    void noticeExit()
    {
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        if ((result == 0 && info.si_pid == m_pid) || result < 0) {
            m_exited = true;
            m_exitNotice.reset();
        }
    }

    std::string m_executable;
    pid_t m_pid;
    Descriptor m_exitNotice;
    std::size_t m_outputLimit;
    std::array<Descriptor, 2> m_streams;
    std::array<std::string, 2> m_captured;
    bool m_exited = false;
    bool m_reaped = false;
    bool m_overflowed = false;
    bool m_discarding = false;
};

// Asks the whole group to end, waits up to `grace` for it, then insists; reaps the child.
void endGroup(Child &child, milliseconds grace)
{
    child.discardOutput();
    child.signalGroup(SIGTERM);
    const Clock::time_point graceEnd = Clock::now() + std::max(grace, milliseconds(0));
    while (!child.finished() && Clock::now() < graceEnd)
        child.pump(graceEnd);
    child.signalGroup(SIGKILL);
    child.abandonStreams();
    child.reap();
}

} // namespace

CommandOutput ProcessCommandRunner::run(const std::string &executable, const std::vector<std::string> &arguments,
                                        milliseconds timeLimit)
{
    // A zero byte would silently cut the argument short in the child.
    constexpr std::string_view zero("\0", 1);
    if (executable.find(zero) != std::string::npos ||
        std::any_of(arguments.begin(), arguments.end(),
                    [&](const std::string &argument) { return argument.find(zero) != std::string::npos; }))
        throw CommandFailure::launchFailed(executable, "an argument holds a NUL byte");

    Pipe output;
    Pipe error;
    if (int failure = makePipe(output))
        throw CommandFailure::launchFailed(executable, errorText(failure));
    if (int failure = makePipe(error))
        throw CommandFailure::launchFailed(executable, errorText(failure));

    SpawnFileActions actions;
    if (int failure = actions.prepare(output.write.get(), error.write.get()))
        throw CommandFailure::launchFailed(executable, errorText(failure));
    SpawnAttributes attributes;
    if (int failure = attributes.prepare())
        throw CommandFailure::launchFailed(executable, errorText(failure));

    std::vector<char *> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char *>(executable.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a failed exec here, not as a child that exits 127.
    if (int failure = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ))
        throw CommandFailure::launchFailed(executable, errorText(failure));

    // Our copies of the write ends must go, or the reads never reach end of file.
    output.write.reset();
    error.write.reset();
    Child child(executable, pid, std::move(output.read), std::move(error.read), maximumOutputBytes);

    const Clock::time_point deadline = Clock::now() + std::max(timeLimit, milliseconds(0));
    while (!child.exited() && !child.overflowed() && Clock::now() < deadline)
        child.pump(deadline);

    if (child.exited() && !child.overflowed()) {
        // Whatever it started in the background may hold the streams open for good: read only a
        // little longer, then take what is there.
        const Clock::time_point outputEnd = Clock::now() + std::max(m_outputGrace, milliseconds(0));
        while (!child.streamsClosed() && !child.overflowed() && Clock::now() < outputEnd)
            child.pump(outputEnd);
        if (!child.overflowed())
            child.drainAvailable();
    }
    if (child.overflowed()) {
        endGroup(child, m_terminationGrace);
        throw CommandFailure::outputTooLarge(executable, maximumOutputBytes);
    }
    if (!child.exited()) {
        endGroup(child, m_terminationGrace);
        throw CommandFailure::timedOut(executable, timeLimit);
    }
    child.abandonStreams();
    const int status = child.reap();
    return CommandOutput{status, child.takeOutput(0), child.takeOutput(1)};
}

} // namespace velquin
