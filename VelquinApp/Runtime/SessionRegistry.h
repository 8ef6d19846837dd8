#pragma once

#include "HerdrClient/Sessions/SSHTunnel.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Sessions/SessionDirectory.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"
#include "VelquinApp/Runtime/ResolvedSession.h"
#include "VelquinApp/Runtime/SessionDiscovery.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Runtime/SessionTunnel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class QThreadPool;

namespace velquin {

class SessionRuntimeHost;

// Decides which herdr sessions are watched: owns one runtime per connected session, in runtime
// order, the tunnels to remote sessions, and what the discovery rounds found. Lives on the main
// thread; its host (the vadoz view model) is held weakly.
//
// A remote session is reached through its tunnel's private Unix socket, never a loopback port: a
// port would let every local user drive the remote herdr. Each remote session keeps its socket
// path while its tunnel exists.
class SessionRegistry final : public QObject {
    Q_OBJECT
public:
    using TunnelFactory = std::function<std::shared_ptr<SessionTunnel>(SSHTunnel::Configuration configuration)>;

    struct Options {
        // Builds each remote session's tunnel; empty means defaultTunnelFactory().
        TunnelFactory makeTunnel;
        // Where the tunnels' local sockets go; absent means the process's private runtime folder.
        std::optional<std::string> privateFolder;
        // Handed to every runtime the registry builds.
        SessionRuntime::Services runtimeServices;
    };

    explicit SessionRegistry(QObject *parent = nullptr);
    explicit SessionRegistry(Options options, QObject *parent = nullptr);
    // Stops everything: runtimes, tunnels and their ssh (reaped once the event loop runs again).
    ~SessionRegistry() override;
    SessionRegistry(const SessionRegistry &) = delete;
    SessionRegistry &operator=(const SessionRegistry &) = delete;

    // Looks ssh up on the process's PATH at every call, so a later install is found.
    static TunnelFactory defaultTunnelFactory();
    // Local before remote; among local sessions the default one first; otherwise ascending id.
    static bool runtimeOrderPrecedes(const SessionDescriptor &lhs, const SessionDescriptor &rhs);

    // --- life cycle ------------------------------------------------------------------------------
    // Remembers the host and starts every listed runtime.
    void start(SessionRuntimeHost *host);
    // Stops every runtime and every tunnel; the runtimes stay listed and restart with start().
    void stop();
    bool isStarted() const { return m_isStarted; }

    // Makes the runtimes match `sessions` (the first of several with one id counts), re-sorts them
    // and settles their event-subscription choices.
    void apply(std::vector<ResolvedSession> sessions);
    const std::set<std::string> &ignoredLocalSessionNames() const { return m_ignoredLocalSessionNames; }
    // A changed set applies the current sessions again.
    void setIgnoredLocalSessionNames(std::set<std::string> names);
    // Restarts the event stream of each running runtime whose per-pane status choice changed.
    void refreshEventSubscriptionPolicies();

    // --- a refused pinned session ----------------------------------------------------------------
    // The person pinned a session by a name that was refused. Watching every session instead would
    // go against their choice, so while a refusal is held nothing is watched: every runtime and
    // tunnel goes, discovery rounds list nothing, and discoveryError() reads the refusal's sentence
    // in place of any listing failure. None lifts it; the next round then discovers as before.
    void setPinnedSessionRefusal(std::optional<std::string> sentence);
    const std::optional<std::string> &pinnedSessionRefusal() const { return m_pinnedSessionRefusal; }

    // --- discovery rounds ----------------------------------------------------------------------
    // Lists local sessions and those of every configured host, brings the tunnels in line and
    // applies the result. A stop request drops whatever is not applied yet. Never fails.
    [[nodiscard]] Task<> refresh(std::vector<RemoteHostConfiguration> remoteHosts, SessionDirectory directory,
                                 std::stop_token stop = {});
    // Lists local sessions only and applies them with the remote sessions of the last full round.
    [[nodiscard]] Task<> refreshLocalSessions(SessionDirectory directory, std::stop_token stop = {});

    // --- observable fields ---------------------------------------------------------------------
    // In runtime order; owned by the registry. Valid until the next runtimesChanged().
    const std::vector<SessionRuntime *> &runtimes() const { return m_runtimes; }
    // The last state each remote session's tunnel reported, by session id.
    const std::map<std::string, SSHTunnel::State> &tunnelStates() const { return m_tunnelStates; }
    // Why the sessions shown may be incomplete: a held pinned-session refusal, else the failures of
    // the last listings, one per line. A failed listing stays here until a later one of the same
    // kind (local, or the remote hosts of a full round) succeeds; a stopped round changes nothing.
    const std::optional<std::string> &discoveryError() const { return m_discoveryError; }
    // The reasons of failed tunnels, sorted.
    std::vector<std::string> pendingTunnelMessages() const;

signals:
    // On every assignment of the list, also an equal one.
    void runtimesChanged();
    void tunnelStatesChanged();
    void discoveryErrorChanged();
    // Once per event-loop turn after any of the above.
    void changed();

private:
    SessionRuntimeHost *host() const;
    void setRuntimes(std::vector<SessionRuntime *> runtimes);
    void setTunnelStates(std::map<std::string, SSHTunnel::State> states);
    void setTunnelState(const std::string &sessionID, std::optional<SSHTunnel::State> state);
    void setDiscoveryError(std::optional<std::string> error);
    void scheduleChanged();

    void applyCurrentSessions();
    void storeLocalListing(SessionDiscovery::LocalListing listing);
    void publishDiscoveryError();
    // The session with its tunnel's socket as endpoint. Throws when the private folder fails.
    ResolvedSession resolvedRemoteSession(const SessionDescriptor &descriptor);

    void reconcileTunnels(const std::map<std::string, ResolvedSession> &wanted);
    void createTunnel(const std::string &sessionID, const ResolvedSession &session);
    // Stops the tunnel and keeps it until its ssh has ended, so no successor shares its socket.
    void retireTunnel(const std::string &sessionID, std::shared_ptr<SessionTunnel> tunnel);
    void tunnelDidChangeState(const std::string &sessionID, const SessionTunnel *tunnel, SSHTunnel::State state);
    void stopEverything();

    [[nodiscard]] Task<> launchTunnel(std::string sessionID, std::weak_ptr<SessionTunnel> tunnel);
    [[nodiscard]] Task<> finishRetirement(std::string sessionID, std::shared_ptr<SessionTunnel> tunnel);

    std::vector<SessionRuntime *> m_runtimes;
    std::map<std::string, SSHTunnel::State> m_tunnelStates;
    std::optional<std::string> m_discoveryError;

    std::map<std::string, std::unique_ptr<SessionRuntime>> m_runtimesByID;
    std::map<std::string, std::shared_ptr<SessionTunnel>> m_tunnels;
    // Stopped tunnels whose ssh may still run, by session id.
    std::multimap<std::string, std::shared_ptr<SessionTunnel>> m_retiringTunnels;
    // The local socket reserved for each remote session.
    std::map<std::string, std::string> m_remoteSocketPaths;
    // The discovered remote sessions that have a tunnel.
    std::map<std::string, ResolvedSession> m_knownRemoteSessions;
    // The running local sessions of the last successful local listing.
    std::vector<ResolvedSession> m_localSessions;
    std::set<std::string> m_ignoredLocalSessionNames;
    std::optional<std::string> m_localDiscoveryError;
    std::optional<std::string> m_remoteDiscoveryError;
    std::optional<std::string> m_pinnedSessionRefusal;

    SessionRuntimeHost *m_host = nullptr;
    QPointer<QObject> m_hostObject;
    bool m_isStarted = false;
    ChangeCoalescer m_changedNotice{this, [this] { emit changed(); }};

    TunnelFactory m_makeTunnel;
    std::optional<std::string> m_privateFolder;
    SessionRuntime::Services m_runtimeServices;
    // Runs the listings; shared with rounds in flight, which may outlive the registry.
    std::shared_ptr<QThreadPool> m_pool;
};

} // namespace velquin
