/*
 * Finds out whether a usable herdr server answers on this machine and condenses the findings into
 * one report. A run copies its inputs into a coroutine, lists sessions on the pool, puts the
 * running ones in order, pings them in turn and hands the tool path, session count and first
 * answer to the outcome rule. Failed listings and pings become empty results on the way, so that
 * rule only has to deal with absence.
 */
#include "HerdrClient/Sessions/HerdrSetupProbe.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SessionDirectory.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

constexpr double defaultPingTimeout = 2.0;

// Everything one run needs, copied, so the probe may go away while the run is suspended.
struct ProbeRun {
    // Absent means no listing, yet the default socket is still pinged when something exists there.
    std::optional<std::string> cliPath;
    std::string defaultSocketPath;
    HerdrSetupProbe::ListSessions listSessions;
    HerdrSetupProbe::Ping ping;
    // Shared, because destroying a QThreadPool waits for its running tasks: dropping the probe
    // must not block on a listing.
    std::shared_ptr<QThreadPool> pool;
};

// On the pool: a listing that fails counts as no sessions at all.
std::vector<SessionDescriptor> listedOrNothing(HerdrSetupProbe::ListSessions listSessions)
{
    // The run then carries on with the default socket, just as after an empty list.
    try {
        return listSessions();
    } catch (...) {
        return {};
    }
}

// The running ones, the default session first, then by name; ties keep the listed order.
std::vector<SessionDescriptor> runningInProbeOrder(std::vector<SessionDescriptor> listed)
{
    std::vector<SessionDescriptor> running;
    for (SessionDescriptor &descriptor : listed) {
        if (descriptor.isRunning)
            running.push_back(std::move(descriptor));
    }
    // Listed as "b", "a" and a default session "main", they come out as "main", "a", "b".
    std::stable_sort(running.begin(), running.end(), [](const SessionDescriptor &lhs, const SessionDescriptor &rhs) {
        if (lhs.isDefault != rhs.isDefault)
            return lhs.isDefault;
        return lhs.name() < rhs.name();
    });
    return running;
}

bool somethingExistsAt(const std::string &path)
{
    // Any kind of file passes, even a socket file whose server is gone; the ping settles that.
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

Task<std::optional<HerdrPingInfo>> answerOrNothing(HerdrSetupProbe::Ping ping, HerdrEndpoint endpoint)
{
    // Covers a throw from the call itself as well as one that arrives through the co_await.
    try {
        Task<HerdrPingInfo> pending = ping(std::move(endpoint));
        HerdrPingInfo info = co_await pending;
        co_return info;
    } catch (...) {
    }
    co_return std::nullopt;
}

Task<HerdrSetupReport> probe(ProbeRun run)
{
    std::vector<SessionDescriptor> running;
    if (run.cliPath) {
        QFuture<std::vector<SessionDescriptor>> pending =
            QtConcurrent::run(run.pool.get(), &listedOrNothing, run.listSessions);
        std::vector<SessionDescriptor> listed = co_await pending;
        running = runningInProbeOrder(std::move(listed));
    }

    // A copy, since `running` is still needed below for the session count and the report.
    std::vector<SessionDescriptor> candidates = running;
    if (candidates.empty()) {
        if (!somethingExistsAt(run.defaultSocketPath)) {
            const HerdrSetupReport::Outcome outcome = HerdrSetupReport::outcomeFor(run.cliPath, 0, std::nullopt);
            co_return HerdrSetupReport{run.cliPath, run.defaultSocketPath, {}, std::nullopt, outcome};
        }
        candidates.push_back(SessionDescriptor::localDefault(run.defaultSocketPath));
    }

    // One at a time, in order, no second pass: the first answer decides.
    std::optional<HerdrPingInfo> answer;
    // A server that is too old also ends the loop: if the first answers with protocol 15 and the
    // next would answer with 16, the outcome is tooOld.
    for (const SessionDescriptor &candidate : candidates) {
        HerdrEndpoint endpoint = HerdrEndpoint::unixSocket(candidate.serverSocketPath);
        Task<std::optional<HerdrPingInfo>> pending = answerOrNothing(run.ping, std::move(endpoint));
        std::optional<HerdrPingInfo> info = co_await pending;
        if (info) {
            answer = std::move(info);
            break;
        }
    }

    // Worked out before the moves below empty `running` and `answer`. The fallback candidate is
    // not counted, so a supported server found only at the default socket gives 0 sessions and the
    // outcome ready.
    const HerdrSetupReport::Outcome outcome = HerdrSetupReport::outcomeFor(run.cliPath, running.size(), answer);
    std::vector<SessionDescriptor> sessions = answer && running.empty() ? std::move(candidates) : std::move(running);
    co_return HerdrSetupReport{run.cliPath, run.defaultSocketPath, std::move(sessions), std::move(answer), outcome};
}

} // namespace

HerdrSetupProbe::HerdrSetupProbe(std::optional<std::string> cliPath, std::string defaultSocketPath,
                                 ListSessions listSessions, Ping ping)
    : m_cliPath(std::move(cliPath)), m_defaultSocketPath(std::move(defaultSocketPath)),
      m_listSessions(std::move(listSessions)), m_ping(std::move(ping)), m_pool(std::make_shared<QThreadPool>())
{
    // Captures the path by value, not `this`, so the copy held by a suspended run outlives the
    // probe.
    if (!m_listSessions) {
        m_listSessions = [cliPath = m_cliPath] { return listLocalSessions(cliPath); };
    }
    if (!m_ping)
        m_ping = &pingWithNewClient;
    m_pool->setObjectName(QStringLiteral("app.velquin.setup-probe"));
    // Each run lists once, so two overlapping runs can list side by side and a third waits its
    // turn.
    m_pool->setMaxThreadCount(2);
}

// Not a coroutine itself: the members are copied before this returns, and `this` is not touched
// afterwards.
Task<HerdrSetupReport> HerdrSetupProbe::run() const
{
    ProbeRun inputs{m_cliPath, m_defaultSocketPath, m_listSessions, m_ping, m_pool};
    return probe(std::move(inputs));
}

std::vector<SessionDescriptor> HerdrSetupProbe::listLocalSessions(std::optional<std::string> cliPath)
{
    // ssh is looked up now, in the environment of this moment.
    std::optional<std::string> sshPath = ExecutableLocator::locate("ssh", SocketPath::processEnvironment());
    const SessionDirectory directory(std::make_shared<ProcessCommandRunner>(), std::move(cliPath), std::move(sshPath));
    return directory.localSessions();
}

Task<HerdrPingInfo> HerdrSetupProbe::pingWithNewClient(HerdrEndpoint endpoint)
{
    // Lives in this frame until the answer is in; nothing survives between calls.
    const std::unique_ptr<HerdrClient> client = std::make_unique<HerdrClient>(std::move(endpoint), defaultPingTimeout);
    Task<HerdrPingInfo> pending = pingInfo(*client);
    HerdrPingInfo info = co_await pending;
    co_return info;
}

} // namespace velquin
