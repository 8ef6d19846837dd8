/*
 * Turns what the listings find into running session runtimes, with an SSH tunnel in front of each
 * remote one. A round lists on the pool, stores the local result, lines the tunnels up with the
 * wanted remote sessions and applies the current set. A new tunnel begins as connecting, so its
 * session joins when a queued state report finds it up and applies the set again. m_runtimesByID
 * owns the runtimes; m_runtimes is a sorted list of plain pointers into it. Removed tunnels wait
 * in m_retiringTunnels until stopped, and a successor under the same id waits for them before it
 * starts.
 */
#include "VelquinApp/Runtime/SessionRegistry.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/Runtime/SessionRuntimeHost.h"

#include <QFuture>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <iterator>
#include <utility>

namespace velquin {

namespace {

// A session without an entry counts as down, so a tunnel whose state was erased no longer carries
// a runtime.
bool isUp(const std::map<std::string, SSHTunnel::State> &states, const std::string &sessionID)
{
    const auto found = states.find(sessionID);
    return found != states.end() && found->second.isUp();
}

} // namespace

SessionRegistry::SessionRegistry(QObject *parent) : SessionRegistry(Options{}, parent) {}

SessionRegistry::SessionRegistry(Options options, QObject *parent)
    : QObject(parent), m_makeTunnel(std::move(options.makeTunnel)), m_privateFolder(std::move(options.privateFolder)),
      m_runtimeServices(std::move(options.runtimeServices)), m_pool(std::make_shared<QThreadPool>())
{
    if (!m_makeTunnel)
        m_makeTunnel = defaultTunnelFactory();
    m_pool->setObjectName(QStringLiteral("app.velquin.session-discovery"));
    // A round awaits one listing at a time, so the second thread lets a local round list while a
    // full round is still waiting on ssh.
    m_pool->setMaxThreadCount(2);
    // Listing sessions is background work; the app's own threads come first.
    m_pool->setThreadPriority(QThread::LowPriority);
}

SessionRegistry::~SessionRegistry() { stopEverything(); }

SessionRegistry::TunnelFactory SessionRegistry::defaultTunnelFactory()
{
    // Captures nothing, so it can be called at any time. A failed lookup passes an empty path on
    // to the tunnel instead of failing here.
    return [](SSHTunnel::Configuration configuration) -> std::shared_ptr<SessionTunnel> {
        std::optional<std::string> sshPath = ExecutableLocator::locate("ssh", SocketPath::processEnvironment());
        return std::make_shared<SSHSessionTunnel>(std::move(configuration), std::move(sshPath));
    };
}

// A strict ordering, as std::stable_sort needs: equal descriptors precede neither way. Local "b"
// marked default, local "a" and a remote session sort as b, a, remote. The default mark of remote
// sessions plays no part.
bool SessionRegistry::runtimeOrderPrecedes(const SessionDescriptor &lhs, const SessionDescriptor &rhs)
{
    if (lhs.isRemote() != rhs.isRemote())
        return !lhs.isRemote();
    if (!lhs.isRemote() && lhs.isDefault != rhs.isDefault)
        return lhs.isDefault;
    return lhs.id() < rhs.id();
}

// m_host is a plain pointer and may dangle once the host is destroyed. m_hostObject turns null at
// that moment, so callers must come through here and ask again after any call that could end the
// host.
SessionRuntimeHost *SessionRegistry::host() const { return m_hostObject ? m_host : nullptr; }

// --- life cycle ------------------------------------------------------------------------------------

void SessionRegistry::start(SessionRuntimeHost *host)
{
    m_host = host;
    m_hostObject = host != nullptr ? host->hostObject() : nullptr;
    m_isStarted = true;
    // Guarded copies: a runtime's start asks the host, which may act on the registry.
    std::vector<QPointer<SessionRuntime>> listed(m_runtimes.begin(), m_runtimes.end());
    // Asks host() anew on each turn, because starting one runtime may destroy the host or remove a
    // later runtime in the copy.
    for (const QPointer<SessionRuntime> &runtime : listed) {
        if (runtime)
            runtime->start(this->host());
    }
}

void SessionRegistry::stop()
{
    // Cleared before the runtimes stop, so an apply() triggered by one of those stops lists new
    // runtimes without starting them.
    m_isStarted = false;
    std::vector<QPointer<SessionRuntime>> listed(m_runtimes.begin(), m_runtimes.end());
    for (const QPointer<SessionRuntime> &runtime : listed) {
        if (runtime)
            runtime->stop();
    }
    // Emptied before the tunnels are retired, so their late reports find no registered tunnel and
    // are dropped. The reserved socket paths stay: a session listed again gets the same socket,
    // and its new tunnel waits for the retired one.
    std::map<std::string, std::shared_ptr<SessionTunnel>> taken = std::exchange(m_tunnels, {});
    setTunnelStates({});
    for (auto &entry : taken)
        retireTunnel(entry.first, std::move(entry.second));
}

// The destructor's form of stop(): it leaves the runtime list and the tunnel states alone, so it
// emits none of their signals while the registry is going away.
void SessionRegistry::stopEverything()
{
    m_isStarted = false;
    for (auto &entry : m_runtimesByID)
        entry.second->stop();
    // Each detached retirement shares ownership of its tunnel, so the tunnel lives until it has
    // stopped even though the registry is gone by then.
    std::map<std::string, std::shared_ptr<SessionTunnel>> taken = std::exchange(m_tunnels, {});
    for (auto &entry : taken)
        retireTunnel(entry.first, std::move(entry.second));
}

// --- apply ---------------------------------------------------------------------------------------

void SessionRegistry::apply(std::vector<ResolvedSession> sessions)
{
    // The first entry of an id wins; creation follows the given order.
    std::map<std::string, ResolvedSession> wanted;
    // The map sorts by id, so the given order is kept apart. Entries a, b, a give the order a, b,
    // with the first a's endpoint.
    std::vector<std::string> wantedOrder;
    for (ResolvedSession &session : sessions) {
        std::string id = session.id();
        if (wanted.emplace(id, std::move(session)).second)
            wantedOrder.push_back(std::move(id));
    }

    // Dropped runtimes live until the list no longer names them.
    std::vector<std::unique_ptr<SessionRuntime>> dropped;

    // Ids are gathered first because the loop below erases from the map and calls the host, which
    // may act on the registry. For the same reason each id is looked up again there.
    std::vector<std::string> vanished;
    for (const auto &entry : m_runtimesByID) {
        if (!wanted.contains(entry.first))
            vanished.push_back(entry.first);
    }
    for (const std::string &id : vanished) {
        const auto found = m_runtimesByID.find(id);
        if (found == m_runtimesByID.end())
            continue;
        std::unique_ptr<SessionRuntime> runtime = std::move(found->second);
        // Taken out of the map before stop(), so code that runs during the stop no longer finds
        // this runtime by its id.
        m_runtimesByID.erase(found);
        runtime->stop();
        dropped.push_back(std::move(runtime));
        if (SessionRuntimeHost *current = host())
            current->sessionRuntimeWasRemoved(id);
    }

    for (const std::string &id : wantedOrder) {
        const auto found = m_runtimesByID.find(id);
        // A runtime whose endpoint equals the wanted one is kept as it is; a different endpoint is
        // what forces a replacement.
        if (found == m_runtimesByID.end() || found->second->endpoint() == wanted.at(id).endpoint)
            continue;
        // Moved: a fresh runtime follows; the host keeps the session's notifications.
        std::unique_ptr<SessionRuntime> runtime = std::move(found->second);
        m_runtimesByID.erase(found);
        runtime->stop();
        dropped.push_back(std::move(runtime));
    }

    // Builds runtimes for new ids and for the moved ones erased just above.
    for (const std::string &id : wantedOrder) {
        if (m_runtimesByID.contains(id))
            continue;
        const ResolvedSession &session = wanted.at(id);
        auto client = std::make_shared<HerdrClient>(session.endpoint, SessionRuntime::requestTimeoutSeconds);
        auto runtime = std::make_unique<SessionRuntime>(session.descriptor, std::move(client), m_runtimeServices);
        SessionRuntime *created = runtime.get();
        m_runtimesByID.emplace(id, std::move(runtime));
        // The host still counts the old list here; the refresh below settles the choice.
        if (SessionRuntimeHost *current = host(); m_isStarted && current != nullptr)
            created->start(current);
    }

    std::vector<SessionRuntime *> ordered;
    ordered.reserve(m_runtimesByID.size());
    for (const auto &entry : m_runtimesByID)
        ordered.push_back(entry.second.get());
    std::stable_sort(ordered.begin(), ordered.end(), [](const SessionRuntime *lhs, const SessionRuntime *rhs) {
        return runtimeOrderPrecedes(lhs->descriptor(), rhs->descriptor());
    });
    // Must come before `dropped` is destroyed at the end of this function, because until now
    // m_runtimes still holds plain pointers to the dropped runtimes.
    setRuntimes(std::move(ordered));
    refreshEventSubscriptionPolicies();
}

// Rebuilds the wanted set from stored results, without a new listing. With local sessions main and
// work, work ignored, remote r up and remote q connecting, main and r are applied. A tunnel that
// leaves the up state therefore takes its runtime away until it is up again.
void SessionRegistry::applyCurrentSessions()
{
    if (m_pinnedSessionRefusal) {
        apply({});
        return;
    }
    std::vector<ResolvedSession> current;
    for (const ResolvedSession &session : m_localSessions) {
        if (!m_ignoredLocalSessionNames.contains(session.descriptor.name()))
            current.push_back(session);
    }
    for (const auto &entry : m_knownRemoteSessions) {
        if (isUp(m_tunnelStates, entry.first))
            current.push_back(entry.second);
    }
    apply(std::move(current));
}

void SessionRegistry::setIgnoredLocalSessionNames(std::set<std::string> names)
{
    if (names == m_ignoredLocalSessionNames)
        return;
    m_ignoredLocalSessionNames = std::move(names);
    applyCurrentSessions();
}

// Setting a refusal tears everything down at once. Lifting it just republishes the error, which
// becomes none because both listing errors were cleared; sessions return with the next round.
void SessionRegistry::setPinnedSessionRefusal(std::optional<std::string> sentence)
{
    if (sentence == m_pinnedSessionRefusal)
        return;
    m_pinnedSessionRefusal = std::move(sentence);
    if (m_pinnedSessionRefusal) {
        // What the listings found, and why they failed, belongs to watching every session.
        m_localSessions.clear();
        m_localDiscoveryError.reset();
        m_remoteDiscoveryError.reset();
        reconcileTunnels({});
        // reconcileTunnels() forgets the sessions that still have a tunnel. After stop() there can
        // be known sessions without one, and this clears those too.
        m_knownRemoteSessions.clear();
        apply({});
    }
    publishDiscoveryError();
}

void SessionRegistry::refreshEventSubscriptionPolicies()
{
    // Guarded copies, because a runtime's refresh may lead back into the registry and change or
    // destroy the listed runtimes.
    std::vector<QPointer<SessionRuntime>> listed(m_runtimes.begin(), m_runtimes.end());
    for (const QPointer<SessionRuntime> &runtime : listed) {
        if (runtime)
            runtime->refreshEventSubscriptionPolicy();
    }
}

// --- observable fields ---------------------------------------------------------------------------

void SessionRegistry::setRuntimes(std::vector<SessionRuntime *> runtimes)
{
    m_runtimes = std::move(runtimes);
    emit runtimesChanged();
    scheduleChanged();
}

void SessionRegistry::setTunnelStates(std::map<std::string, SSHTunnel::State> states)
{
    if (states == m_tunnelStates)
        return;
    m_tunnelStates = std::move(states);
    emit tunnelStatesChanged();
    scheduleChanged();
}

// An empty state removes the entry, which differs from an idle or failed state that stays visible
// in tunnelStates().
void SessionRegistry::setTunnelState(const std::string &sessionID, std::optional<SSHTunnel::State> state)
{
    if (state)
        m_tunnelStates.insert_or_assign(sessionID, std::move(*state));
    else
        m_tunnelStates.erase(sessionID);
    // A single entry notifies on every write.
    emit tunnelStatesChanged();
    scheduleChanged();
}

void SessionRegistry::setDiscoveryError(std::optional<std::string> error)
{
    if (error == m_discoveryError)
        return;
    m_discoveryError = std::move(error);
    emit discoveryErrorChanged();
    scheduleChanged();
}

void SessionRegistry::scheduleChanged() { m_changedNotice.schedule(); }

std::vector<std::string> SessionRegistry::pendingTunnelMessages() const
{
    std::vector<std::string> messages;
    for (const auto &entry : m_tunnelStates) {
        if (entry.second.kind() == SSHTunnel::State::Kind::failed)
            messages.push_back(entry.second.reason());
    }
    // The map is ordered by session id, so the reasons need their own sort.
    std::sort(messages.begin(), messages.end());
    return messages;
}

// --- discovery rounds ------------------------------------------------------------------------------

Task<> SessionRegistry::refresh(std::vector<RemoteHostConfiguration> remoteHosts, SessionDirectory directory,
                                std::stop_token stop)
{
    if (stop.stop_requested() || m_pinnedSessionRefusal)
        co_return;
    // The registry can be destroyed while a listing runs. After each await the guard is checked
    // before any member is touched, and the local copy of the pool stays usable without the
    // registry.
    const QPointer<SessionRegistry> self(this);
    const std::shared_ptr<QThreadPool> pool = m_pool;

    QFuture<SessionDiscovery::LocalListing> localPending =
        QtConcurrent::run(pool.get(), &SessionDiscovery::discoverLocal, directory);
    SessionDiscovery::LocalListing local = co_await localPending;
    if (!self || stop.stop_requested())
        co_return;
    // Asked again after the await, because a refusal may have been set while the listing ran, and
    // storing its result would bring back what the refusal cleared.
    if (m_pinnedSessionRefusal)
        co_return;
    // Stored before the remote hosts are asked, so a tunnel report arriving during the awaits
    // below already applies the new local sessions.
    storeLocalListing(std::move(local));

    const SessionDiscovery::HostGroups groups = SessionDiscovery::groupedByTarget(remoteHosts);
    // Known sessions the configuration still asks for survive a failed listing of their host.
    std::map<std::string, ResolvedSession> nextRemote;
    // Carries over remote sessions that are still asked for and still have a tunnel. After stop()
    // there are no tunnels, so nothing is carried and a session must be listed again to return.
    for (const auto &entry : m_knownRemoteSessions) {
        if (entry.second.descriptor.isRemote() && SessionDiscovery::isWanted(groups, entry.second.descriptor) &&
            m_tunnels.contains(entry.first))
            nextRemote.insert(entry);
    }
    std::vector<std::string> messages;

    // Hosts are asked one after another, so a slow one delays those after it and the final apply.
    for (const auto &group : groups) {
        const std::string target = group.first;
        QFuture<SessionDiscovery::RemoteListing> remotePending =
            QtConcurrent::run(pool.get(), &SessionDiscovery::discoverRemote, target, group.second, directory);
        SessionDiscovery::RemoteListing remote = co_await remotePending;
        if (!self || stop.stop_requested())
            co_return;
        if (m_pinnedSessionRefusal)
            co_return;
        // The sessions carried over for this target stay in nextRemote, so their tunnels survive
        // the failure.
        if (!remote.sessions) {
            messages.push_back(std::move(remote.failure));
            continue;
        }
        // A successful listing replaces all that was carried for its target. With x and y known
        // and y and z listed, y and z remain, and reconcileTunnels() then retires the tunnel of x.
        std::erase_if(nextRemote, [&](const auto &entry) { return entry.second.descriptor.sshTarget() == target; });
        for (const SessionDescriptor &descriptor : *remote.sessions) {
            // Reserving a socket path can throw. That costs this one session and adds its message,
            // while the rest of the round goes on.
            try {
                ResolvedSession resolved = resolvedRemoteSession(descriptor);
                std::string id = resolved.id();
                nextRemote.insert_or_assign(std::move(id), std::move(resolved));
            } catch (...) {
                messages.push_back(SessionDiscovery::describe(std::current_exception()));
            }
        }
    }

    // Comes before applyCurrentSessions(), which reads the known sessions and tunnel states
    // changed here. Tunnels created now are still connecting, so their sessions join later through
    // tunnelDidChangeState().
    reconcileTunnels(nextRemote);
    // Without messages this becomes none, so a full round with no failure clears the previous
    // remote error.
    m_remoteDiscoveryError = SessionDiscovery::joinedMessages(std::move(messages));
    publishDiscoveryError();
    applyCurrentSessions();
}

Task<> SessionRegistry::refreshLocalSessions(SessionDirectory directory, std::stop_token stop)
{
    if (stop.stop_requested() || m_pinnedSessionRefusal)
        co_return;
    const QPointer<SessionRegistry> self(this);
    const std::shared_ptr<QThreadPool> pool = m_pool;
    QFuture<SessionDiscovery::LocalListing> pending =
        QtConcurrent::run(pool.get(), &SessionDiscovery::discoverLocal, directory);
    SessionDiscovery::LocalListing local = co_await pending;
    // A round of a stopped loop must not touch the sessions: the pinned session may own them now.
    if (!self || stop.stop_requested())
        co_return;
    if (m_pinnedSessionRefusal)
        co_return;
    storeLocalListing(std::move(local));
    // The remote error is left as it was, so a failure from the last full round still shows after
    // a local round.
    publishDiscoveryError();
    applyCurrentSessions();
}

void SessionRegistry::storeLocalListing(SessionDiscovery::LocalListing listing)
{
    if (listing.sessions) {
        m_localSessions = std::move(*listing.sessions);
        m_localDiscoveryError.reset();
    } else {
        // The sessions already watched stay watched.
        m_localDiscoveryError = std::move(listing.failure);
    }
}

void SessionRegistry::publishDiscoveryError()
{
    if (m_pinnedSessionRefusal) {
        setDiscoveryError(m_pinnedSessionRefusal);
        return;
    }
    std::optional<std::string> joined;
    // Local comes first: failures A and B give A, a line break, then B, while B alone gives just
    // B.
    for (const std::optional<std::string> *part : {&m_localDiscoveryError, &m_remoteDiscoveryError}) {
        if (!*part)
            continue;
        joined = joined ? *joined + "\n" + **part : **part;
    }
    setDiscoveryError(std::move(joined));
}

ResolvedSession SessionRegistry::resolvedRemoteSession(const SessionDescriptor &descriptor)
{
    const std::string id = descriptor.id();
    // A reserved path is reused even if the session's own server socket has moved, so its
    // replacement tunnel serves the same local socket.
    if (const auto kept = m_remoteSocketPaths.find(id); kept != m_remoteSocketPaths.end())
        return ResolvedSession{descriptor, HerdrEndpoint::unixSocket(kept->second)};

    const std::string target = descriptor.sshTarget().value_or(std::string());
    // The path depends on the key and the server socket path, so another key gives the same server
    // socket a different local path.
    const auto socketFor = [&](const std::string &key) {
        return m_privateFolder ? SSHTunnel::localSocketPath(key, descriptor.serverSocketPath, *m_privateFolder)
                               : SSHTunnel::localSocketPath(key, descriptor.serverSocketPath);
    };
    std::string path = socketFor(target);
    const auto taken = [&](const std::string &candidate) {
        return std::any_of(m_remoteSocketPaths.begin(), m_remoteSocketPaths.end(),
                           [&](const auto &entry) { return entry.second == candidate; });
    };
    // Another session kept this socket after its own herdr socket moved: key ours by its id.
    if (taken(path))
        path = socketFor(id);
    // The reservation is made before a tunnel exists and is released when reconcileTunnels() drops
    // the session.
    m_remoteSocketPaths.emplace(id, path);
    return ResolvedSession{descriptor, HerdrEndpoint::unixSocket(std::move(path))};
}

// --- tunnels -------------------------------------------------------------------------------------

void SessionRegistry::reconcileTunnels(const std::map<std::string, ResolvedSession> &wanted)
{
    // Collected first, since erasing from m_tunnels while walking it would invalidate the
    // iterator.
    std::vector<std::string> unwanted;
    for (const auto &entry : m_tunnels) {
        if (!wanted.contains(entry.first))
            unwanted.push_back(entry.first);
    }
    for (const std::string &id : unwanted) {
        std::shared_ptr<SessionTunnel> tunnel = std::move(m_tunnels.at(id));
        // Unregistered before it is retired, so reports the tunnel still sends no longer match an
        // entry and are ignored.
        m_tunnels.erase(id);
        setTunnelState(id, std::nullopt);
        m_knownRemoteSessions.erase(id);
        m_remoteSocketPaths.erase(id);
        retireTunnel(id, std::move(tunnel));
    }

    for (const auto &entry : wanted) {
        const std::string &id = entry.first;
        const ResolvedSession &session = entry.second;
        if (const auto existing = m_tunnels.find(id); existing != m_tunnels.end()) {
            const auto known = m_knownRemoteSessions.find(id);
            // Unlike the removal above, this leaves the reserved socket path in place. The new
            // tunnel is created further down in the same pass.
            if (known != m_knownRemoteSessions.end() && !(known->second == session)) {
                // Another socket or default mark: a new tunnel on the same local socket.
                std::shared_ptr<SessionTunnel> tunnel = std::move(existing->second);
                m_tunnels.erase(existing);
                setTunnelState(id, std::nullopt);
                m_knownRemoteSessions.erase(known);
                retireTunnel(id, std::move(tunnel));
            }
        }
        m_knownRemoteSessions.insert_or_assign(id, session);
        // createTunnel() dereferences the endpoint's path, so an endpoint without one must not get
        // there. A session whose tunnel was kept is skipped.
        if (!m_tunnels.contains(id) && session.descriptor.isRemote() && session.endpoint.path() != nullptr)
            createTunnel(id, session);
    }
}

void SessionRegistry::createTunnel(const std::string &sessionID, const ResolvedSession &session)
{
    SSHTunnel::Configuration configuration{session.descriptor.sshTarget().value_or(std::string()),
                                           session.descriptor.serverSocketPath, *session.endpoint.path()};
    std::shared_ptr<SessionTunnel> tunnel = m_makeTunnel(std::move(configuration));
    // Registered before the launch is detached, because launchTunnel() starts a tunnel only if it
    // is still the one registered under this id.
    m_tunnels.insert_or_assign(sessionID, tunnel);
    setTunnelState(sessionID, SSHTunnel::State::connecting());
    detach(launchTunnel(sessionID, tunnel), "Starting the SSH tunnel of " + sessionID);
}

// Holds the tunnel weakly while it waits, so a launch that has become pointless does not keep a
// retired tunnel alive.
Task<> SessionRegistry::launchTunnel(std::string sessionID, std::weak_ptr<SessionTunnel> weakTunnel)
{
    const QPointer<SessionRegistry> self(this);
    // A predecessor on the same socket ends its ssh first: two never fight over one socket.
    std::vector<std::shared_ptr<SessionTunnel>> predecessors;
    const auto range = m_retiringTunnels.equal_range(sessionID);
    for (auto it = range.first; it != range.second; ++it)
        predecessors.push_back(it->second);
    for (const std::shared_ptr<SessionTunnel> &predecessor : predecessors) {
        Task<> stopping = predecessor->waitUntilStopped();
        co_await stopping;
        if (!self)
            co_return;
    }
    const std::shared_ptr<SessionTunnel> tunnel = weakTunnel.lock();
    const auto registered = m_tunnels.find(sessionID);
    // Retired while it waited: it never starts.
    if (!tunnel || registered == m_tunnels.end() || registered->second != tunnel)
        co_return;
    // Holds the registry and the tunnel weakly: the tunnel keeps this function.
    auto onStateChange = [self, sessionID, weakTunnel](const SSHTunnel::State &) {
        if (!self)
            return;
        // Never inside the tunnel's own call: the state is read again once this turn is over.
        QMetaObject::invokeMethod(
            self.data(),
            [self, sessionID, weakTunnel] {
                // The state is read when the queued call runs, not when it was reported. Two quick
                // changes may thus both deliver the later state, and a tunnel destroyed in between
                // delivers nothing.
                const std::shared_ptr<SessionTunnel> reporting = weakTunnel.lock();
                if (!self || !reporting)
                    return;
                self->tunnelDidChangeState(sessionID, reporting.get(), reporting->state());
            },
            Qt::QueuedConnection);
    };
    tunnel->start(std::move(onStateChange));
}

void SessionRegistry::retireTunnel(const std::string &sessionID, std::shared_ptr<SessionTunnel> tunnel)
{
    // The order matters: the tunnel is listed as retiring before control returns, so a tunnel
    // created right afterwards for the same id finds it and waits for it to end.
    tunnel->stop();
    m_retiringTunnels.emplace(sessionID, tunnel);
    detach(finishRetirement(sessionID, std::move(tunnel)), "Stopping the SSH tunnel of " + sessionID);
}

// Owns the tunnel through its parameter, so the wait can finish without the registry.
Task<> SessionRegistry::finishRetirement(std::string sessionID, std::shared_ptr<SessionTunnel> tunnel)
{
    const QPointer<SessionRegistry> self(this);
    Task<> stopping = tunnel->waitUntilStopped();
    co_await stopping;
    if (!self)
        co_return;
    const auto range = m_retiringTunnels.equal_range(sessionID);
    for (auto it = range.first; it != range.second; ++it) {
        // Several tunnels can be retiring under one id, so the entry is matched by pointer. The
        // erase invalidates the iterator, hence the break.
        if (it->second == tunnel) {
            m_retiringTunnels.erase(it);
            break;
        }
    }
}

// Compares the pointer as well as the id, because a replacement tunnel is registered under the
// same id as its predecessor.
void SessionRegistry::tunnelDidChangeState(const std::string &sessionID, const SessionTunnel *tunnel,
                                           SSHTunnel::State state)
{
    const auto registered = m_tunnels.find(sessionID);
    // A stopped or replaced tunnel's reports, its final idle among them, are dropped.
    if (registered == m_tunnels.end() || registered->second.get() != tunnel)
        return;
    setTunnelState(sessionID, std::move(state));
    // This is what adds a remote runtime once its tunnel comes up and removes it when the tunnel
    // goes down, without waiting for the next round.
    applyCurrentSessions();
}

} // namespace velquin
