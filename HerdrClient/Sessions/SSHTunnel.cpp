/*
 * Runs ssh in a loop of coroutines: start() detaches supervise(), which awaits runOnce() for one
 * ssh process, reports the failure, pauses for the backoff delay and goes round again. runOnce()
 * starts ssh, probes the local socket until it answers or the window closes, then waits for ssh to
 * exit and turns its error text into a sentence. stop() and the destructor ask the process to end,
 * but the coroutine frames own it and wind down later. After an await or a state callback, the
 * code must therefore check that the tunnel still exists before touching a member.
 */
#include "HerdrClient/Sessions/SSHTunnel.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Sessions/SSHMultiplexing.h"
#include "HerdrClient/Sessions/SSHTarget.h"
#include "HerdrClient/Sessions/SSHTunnelProcess.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Wakeup.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Searching.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace velquin {

namespace {

std::chrono::nanoseconds wholeNanoseconds(double seconds)
{
    // Written as a negation so that NaN also gives 0; NaN fails every comparison.
    if (!(seconds > 0))
        return std::chrono::nanoseconds(0);
    const double nanoseconds = seconds * 1e9;
    // The limit rounds up to 2^63 as a double, so >= keeps out every value the cast below could
    // not hold. 1.5 s passes and becomes 1500000000.
    if (nanoseconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

// A readiness window of 0 or less (or not a number) ends at once; an enormous one is capped.
TimePoint::duration readinessWindow(double seconds)
{
    if (!(seconds > 0))
        return TimePoint::duration::zero();
    // The cap of 1e9 s is 1e18 ns, which still fits a 64-bit count, so the cast cannot overflow
    // even with nanosecond ticks.
    const std::chrono::duration<double> window(std::min(seconds, 1e9));
    return std::chrono::duration_cast<TimePoint::duration>(window);
}

} // namespace

// How many supervisions still run (a stopped one runs on until its ssh is reaped), and who waits
// for none to run.
struct SSHTunnel::Supervisions {
    // Can exceed 1: after stop() and a prompt start(), the old supervision may still await its ssh
    // while the new one runs.
    int running = 0;
    std::vector<Wakeup> waiting;
};

// Held by a supervision's frame for its whole body, whichever way it ends.
class SSHTunnel::SupervisionScope {
public:
    explicit SupervisionScope(std::shared_ptr<Supervisions> supervisions) : m_supervisions(std::move(supervisions))
    {
        ++m_supervisions->running;
    }
    ~SupervisionScope()
    {
        // Only the last supervision to end wakes the waiters.
        if (--m_supervisions->running > 0)
            return;
        // The list is taken out before firing, so a waiter that registers again lands in a fresh
        // list and not in the one being walked.
        const std::vector<Wakeup> waiting = std::exchange(m_supervisions->waiting, {});
        for (const Wakeup &wakeup : waiting)
            wakeup.fire();
    }
    // A copy would decrement the count a second time for one supervision.
    SupervisionScope(const SupervisionScope &) = delete;
    SupervisionScope &operator=(const SupervisionScope &) = delete;

private:
    std::shared_ptr<Supervisions> m_supervisions;
};

SSHTunnel::SSHTunnel(Configuration configuration, std::optional<std::string> sshPath, BackoffPolicy backoff,
                     double readinessTimeout, ReadinessProbe readinessProbe, std::shared_ptr<Sleeper> sleeper,
                     std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_sshPath(std::move(sshPath)), m_backoff(backoff),
      m_readinessTimeout(readinessTimeout), m_readinessProbe(std::move(readinessProbe)), m_sleeper(std::move(sleeper)),
      m_clock(std::move(clock)), m_supervisions(std::make_shared<Supervisions>())
{
    if (!m_readinessProbe) {
        const double requestTimeout = probeRequestTimeout(readinessTimeout);
        // Captures the number and not the tunnel, because runOnce() keeps a copy of the probe that
        // may outlive the tunnel.
        m_readinessProbe = [requestTimeout](HerdrEndpoint endpoint) {
            return defaultProbe(std::move(endpoint), requestTimeout);
        };
    }
    if (!m_sleeper)
        m_sleeper = std::make_shared<TimerSleeper>();
    if (!m_clock)
        m_clock = std::make_shared<SystemClock>();
}

SSHTunnel::~SSHTunnel()
{
    m_stopSource.request_stop();
    if (m_process)
        m_process->terminate();
}

void SSHTunnel::start(StateChangeCallback onStateChange)
{
    // Stored before the early return, so calling start() while supervising just swaps the
    // callback.
    m_onStateChange = std::move(onStateChange);
    if (m_supervising)
        return;
    m_supervising = true;
    // A stop source cannot be reset. A new one lets this supervision run while an earlier one,
    // holding the old token, stays stopped.
    m_stopSource = std::stop_source();
    detach(supervise(m_stopSource.get_token()), "SSH tunnel to " + m_configuration.target);
}

void SSHTunnel::stop()
{
    // Comes before terminate(), so that the supervision sees the stop when ssh's exit resumes it
    // and does not start another run.
    m_stopSource.request_stop();
    m_supervising = false;
    if (m_process)
        m_process->terminate();
    // Only forgets the process; runOnce() still owns it and waits for its exit.
    m_process = nullptr;
    // Last, because the callback may call start(), which needs m_supervising already cleared.
    if (m_state.kind() != State::Kind::idle)
        setState(State::idle());
}

void SSHTunnel::setState(State state)
{
    m_state = std::move(state);
    // A copy: the callback may replace itself through start().
    const StateChangeCallback callback = m_onStateChange;
    // Also a copy: a callback that calls stop() changes m_state while still reading its argument.
    // Nothing after the callback touches the tunnel, so callers check for its survival.
    const State reported = m_state;
    if (callback)
        callback(reported);
}

Task<> SSHTunnel::waitUntilStopped()
{
    // Keeps the count alive if the tunnel is destroyed during the wait; no member is used after
    // this.
    const std::shared_ptr<Supervisions> supervisions = m_supervisions;
    // Checks again after waking, since a new supervision may have begun before this coroutine
    // resumed.
    while (supervisions->running > 0) {
        const Wakeup noneRunning;
        supervisions->waiting.push_back(noneRunning);
        co_await noneRunning;
    }
}

// The token is taken by value, so it lives in the frame and can be read after the tunnel has gone.
Task<> SSHTunnel::supervise(std::stop_token stop)
{
    const SupervisionScope scope(m_supervisions);
    // Turns null when the tunnel is destroyed, which can happen during any suspension or callback.
    const QPointer<SSHTunnel> self(this);
    // Never inside start(): the first run begins on a later turn of the event loop.
    const Wakeup nextTurn;
    nextTurn.fire();
    co_await nextTurn;
    if (!self)
        co_return;
    // Held by the frame: the tunnel may go away during a pause.
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    int attempt = 0;
    for (;;) {
        if (stop.stop_requested())
            co_return;
        Task<RunOutcome> running = runOnce(stop);
        RunOutcome outcome = co_await running;
        if (!self || stop.stop_requested())
            co_return;
        // A run that came up resets the backoff. Three runs in a row that never came up pause for
        // delay(1), delay(2), delay(3); if the next one comes up and then ends, its pause is
        // delay(1) again.
        const int exponent = outcome.cameUp ? 0 : attempt;
        const int nextAttempt = exponent + 1;
        const State failed = State::failed(outcome.reason);
        // Runs refused before connecting leave the state as it was, so a repeated identical
        // failure, such as an invalid target, is reported once although it is retried.
        if (m_state != failed) {
            setState(failed);
            if (!self || stop.stop_requested())
                co_return;
        }
        const std::chrono::nanoseconds delay = wholeNanoseconds(m_backoff.delay(nextAttempt));
        Task<bool> pausing = sleeper->sleep(delay, stop);
        // The result is not needed: the check below asks the token itself.
        co_await pausing;
        if (!self || stop.stop_requested())
            co_return;
        attempt = nextAttempt;
    }
}

Task<SSHTunnel::RunOutcome> SSHTunnel::runOnce(std::stop_token stop)
{
    const QPointer<SSHTunnel> self(this);
    const Configuration configuration = m_configuration;
    // These three checks come before the connecting state, so a configuration that cannot work
    // never shows as connecting.
    if (!SSHTarget::isValid(configuration.target))
        co_return RunOutcome{"Invalid SSH target: " + configuration.target, false};
    if (!isValidRemoteSocketPath(configuration.remoteSocketPath))
        co_return RunOutcome{"Invalid remote herdr socket path: " + configuration.remoteSocketPath, false};
    if (!m_sshPath)
        co_return RunOutcome{"Couldn't find the ssh command.", false};
    if (m_state.kind() != State::Kind::connecting) {
        setState(State::connecting());
        // The empty outcome is never shown: supervise() makes the same check and returns first.
        if (!self || stop.stop_requested())
            co_return RunOutcome{};
    }

    // Held by the frame for the sleeps and probes below, whatever happens to the tunnel.
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    const std::shared_ptr<const Clock> clock = m_clock;
    const ReadinessProbe probe = m_readinessProbe;

    // Owned by this run; the tunnel only points at it, so stop() can end it.
    const auto process = std::make_unique<SSHTunnelProcess>(sleeper);
    m_process = process.get();
    Task<bool> starting = process->start(*m_sshPath, arguments(configuration));
    const bool started = co_await starting;
    if (!self)
        co_return RunOutcome{};
    if (!started) {
        // stop() may have cleared the pointer, and a later start() may have set it to another
        // run's process, which must not be lost.
        if (m_process == process.get())
            m_process = nullptr;
        co_return RunOutcome{"Couldn't start ssh: " + process->startError(), false};
    }

    // The window opens once ssh has started. With a window of 0 no probe is made and ssh is ended
    // below.
    const TimePoint deadline = clock->now() + readinessWindow(m_readinessTimeout);
    bool ready = false;
    for (;;) {
        // Checked only between probes, so a probe begun just before the deadline may finish after
        // it and still count.
        if (!(clock->now() < deadline) || stop.stop_requested())
            break;
        Task<bool> probing = probe(configuration.localEndpoint());
        const bool answered = co_await probing;
        if (!self)
            co_return RunOutcome{};
        if (answered) {
            // Set even if ssh has just exited or a stop has come: the run then counts as having
            // come up for the backoff, but up is not reported.
            ready = true;
            if (process->isRunning() && !stop.stop_requested() && m_state.kind() != State::Kind::up) {
                setState(State::up());
                if (!self)
                    co_return RunOutcome{};
            }
            break;
        }
        // A dead ssh cannot answer, so the rest of the window is skipped; a differing pointer
        // means stop() has let go of this run.
        if (m_process != process.get() || !process->isRunning())
            break;
        Task<bool> pausing = sleeper->sleep(readinessPollInterval, stop);
        co_await pausing;
        if (!self)
            co_return RunOutcome{};
    }

    bool endedByReadinessWait = false;
    // Tells a run ended here from one where ssh quit by itself or was stopped, because the two
    // need different sentences.
    if (!ready && process->isRunning() && !stop.stop_requested()) {
        process->terminate();
        endedByReadinessWait = true;
    }
    // A tunnel that is up spends its life in this wait, and only ssh's exit leads on to a retry.
    Task<> exiting = process->waitForExit();
    co_await exiting;
    if (!self)
        co_return RunOutcome{};
    if (m_process == process.get())
        m_process = nullptr;

    // Trimming turns output of nothing but white space into empty text, which explain() and
    // readinessFailure() treat as no complaint.
    const std::string standardError = text::trimmedFully(text::validUTF8(process->standardErrorTail()));
    std::string reason = endedByReadinessWait ? readinessFailure(standardError, configuration)
                                              : explain(standardError, process->exitStatus(), configuration.target);
    co_return RunOutcome{std::move(reason), ready};
}

std::vector<std::string> SSHTunnel::arguments(const Configuration &configuration)
{
    std::vector<std::string> arguments{"-N"};
    for (std::string &argument : SSHMultiplexing::tunnelArguments(configuration.target))
        arguments.push_back(std::move(argument));
    // ssh exits when the forward cannot be set up, never prompts, and gives up after about 3 x 15
    // = 45 s without a server reply; each exit lets supervise() retry. Unlinking removes a socket
    // file left by an earlier run, which would block the bind, and mask 0177 leaves the socket at
    // mode 0600.
    for (const char *argument :
         {"-o", "ExitOnForwardFailure=yes", "-o", "BatchMode=yes", "-o", "PermitLocalCommand=no", "-o",
          "ServerAliveInterval=15", "-o", "ServerAliveCountMax=3", "-o", "ConnectTimeout=10", "-o",
          "StreamLocalBindUnlink=yes", "-o", "StreamLocalBindMask=0177", "-L"})
        arguments.emplace_back(argument);
    arguments.push_back(configuration.localSocketPath + ":" + configuration.remoteSocketPath);
    // Goes last as the destination; runOnce() has already refused a target starting with "-".
    arguments.push_back(configuration.target);
    return arguments;
}

std::string SSHTunnel::explain(std::string_view standardError, int status, std::string_view target)
{
    // The phrases below are lower case, so "Permission denied (publickey)" matches. The first
    // match wins, which is why the broad "bind" and "forwarding" come last.
    const std::string lowered = text::lowercased(standardError);
    const std::string name(target);
    if (text::containsAny(lowered, {"permission denied", "publickey"}))
        return "SSH couldn't authenticate to " + name + ". Load your key with `ssh-add`, or check your ~/.ssh/config.";
    if (text::containsAny(lowered, {"could not resolve", "name or service not known"}))
        return "SSH couldn't resolve " + name + ". Check the host name.";
    if (text::containsAny(lowered, {"connection refused", "connection timed out", "operation timed out"}))
        return "Couldn't reach " + name + " over SSH.";
    if (text::containsAny(lowered, {"forwarding", "bind"}))
        return "SSH connected to " + name + " but couldn't forward the herdr socket. Is herdr running there?";
    if (standardError.empty())
        return "The SSH tunnel to " + name + " exited (status " + std::to_string(status) + ").";
    return "SSH tunnel to " + name + " failed: " + std::string(standardError);
}

std::string SSHTunnel::readinessFailure(std::string_view standardError, const Configuration &configuration)
{
    const std::string lowered = text::lowercased(standardError);
    const std::string &target = configuration.target;
    const std::string &remotePath = configuration.remoteSocketPath;
    // Here "permission denied" concerns the remote socket, not the login as in explain(), because
    // this sentence is for an ssh that was still running when the window closed.
    if (text::containsAny(lowered, {"administratively prohibited", "open failed"}))
        return "SSH connected to " + target + ", but its server or proxy refused Unix-socket forwarding.";
    if (text::containsAny(lowered, {"no such file or directory"}))
        return "SSH connected to " + target + ", but the remote herdr socket does not exist at " + remotePath + ".";
    if (text::containsAny(lowered, {"permission denied"}))
        return "SSH connected to " + target + ", but it cannot access the remote herdr socket at " + remotePath + ".";
    std::string sentence = "SSH connected to " + target + ", but herdr did not answer through " + remotePath + ".";
    if (!standardError.empty())
        sentence += " SSH reported: " + std::string(standardError);
    return sentence;
}

bool SSHTunnel::isValidRemoteSocketPath(std::string_view path)
{
    // The colon separates the two paths in "-L". "/run/herdr.sock" passes; "herdr.sock" and
    // "/run/a:b" do not.
    return !path.empty() && path.front() == '/' && path.find(':') == std::string_view::npos &&
           !SSHTarget::containsSpaceOrControl(path);
}

std::string SSHTunnel::localSocketPath(std::string_view target, std::string_view remoteSocketPath,
                                       std::string_view privateFolder)
{
    std::string key(target);
    // The NUL keeps the pairs "ab", "/c" and "a", "b/c" apart, which would otherwise both hash
    // "ab/c" and share a socket.
    key.push_back('\0');
    key.append(remoteSocketPath);
    std::string folder(privateFolder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    // The name is always 21 characters, however long the target and remote path are, which helps
    // stay within the short limit on Unix socket paths.
    return folder + SHA256Digest::hex(key).substr(0, 16) + ".sock";
}

std::string SSHTunnel::localSocketPath(std::string_view target, std::string_view remoteSocketPath)
{
    return localSocketPath(target, remoteSocketPath, RuntimeFolder::ensureForProcess());
}

double SSHTunnel::probeRequestTimeout(double readinessTimeout)
{
    // NaN lands here too. 0.05 gives 0.1, 1 gives 1 and 10 gives 2, so one silent probe cannot use
    // up a long window.
    if (!(readinessTimeout > 0.1))
        return 0.1;
    return std::min(readinessTimeout, 2.0);
}

Task<bool> SSHTunnel::defaultProbe(HerdrEndpoint endpoint, double requestTimeout)
{
    // Lives in this frame until the ping has finished, so the caller need not keep anything alive.
    HerdrClient client(std::move(endpoint), requestTimeout);
    Task<bool> pinging = client.ping();
    const bool answered = co_await pinging;
    co_return answered;
}

} // namespace velquin
