#pragma once

#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Task.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class SSHTunnelProcess;

// Keeps one herdr session on another host reachable: ssh forwards a Unix socket in our private
// runtime folder to the remote herdr socket, the tunnel waits until herdr answers through it,
// reports each change of state, turns ssh's complaints into sentences a user can act on, and
// starts ssh again after every failure, waiting longer each time, until stopped.
//
// A socket rather than a loopback port: a port would let every local user and program drive the
// remote herdr. Lives on the main thread. Destroying it stops it; ssh never outlives the app.
class SSHTunnel final : public QObject {
    Q_OBJECT
public:
    class State {
    public:
        enum class Kind { idle, connecting, up, failed };

        static State idle() { return State(Kind::idle, {}); }
        static State connecting() { return State(Kind::connecting, {}); }
        static State up() { return State(Kind::up, {}); }
        static State failed(std::string reason) { return State(Kind::failed, std::move(reason)); }

        Kind kind() const { return m_kind; }
        // The user-facing sentence of a failed state; empty otherwise.
        const std::string &reason() const { return m_reason; }
        bool isUp() const { return m_kind == Kind::up; }

        friend bool operator==(const State &, const State &) = default;

    private:
        State(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) {}
        Kind m_kind;
        std::string m_reason;
    };

    struct Configuration {
        // The ssh destination.
        std::string target;
        // The herdr socket on the remote host.
        std::string remoteSocketPath;
        // The forward's local end, inside the private runtime folder (see localSocketPath).
        std::string localSocketPath;

        HerdrEndpoint localEndpoint() const { return HerdrEndpoint::unixSocket(localSocketPath); }

        friend bool operator==(const Configuration &, const Configuration &) = default;
    };

    // Whether herdr answers at an endpoint. Called on the main thread.
    using ReadinessProbe = std::function<Task<bool>(HerdrEndpoint endpoint)>;
    // Called on the main thread, synchronously, with the new state. It may call stop() or start().
    using StateChangeCallback = std::function<void(const State &state)>;

    static constexpr std::chrono::milliseconds readinessPollInterval{150};

    // Nothing starts here. An empty `readinessProbe` installs defaultProbe with the request time-out
    // of probeRequestTimeout(readinessTimeout). `sleeper` and `clock` default to real time.
    SSHTunnel(Configuration configuration, std::optional<std::string> sshPath, BackoffPolicy backoff,
              double readinessTimeout, ReadinessProbe readinessProbe = {}, std::shared_ptr<Sleeper> sleeper = nullptr,
              std::shared_ptr<const Clock> clock = nullptr, QObject *parent = nullptr);
    // Stops supervising and ends a running ssh (SIGTERM, SIGKILL after a grace); calls no callback.
    ~SSHTunnel() override;
    SSHTunnel(const SSHTunnel &) = delete;
    SSHTunnel &operator=(const SSHTunnel &) = delete;

    const State &state() const { return m_state; }
    const Configuration &configuration() const { return m_configuration; }

    // Stores the callback (replacing an earlier one) and, unless already supervising, starts
    // supervision on the next turn of the event loop. Makes no callback itself.
    void start(StateChangeCallback onStateChange);
    // Ends supervision, ends a running ssh (SIGTERM, SIGKILL after a grace) and, unless idle, sets
    // idle and calls back.
    // The callback stays; a later start() begins afresh.
    void stop();
    // Resolves once no supervision runs: after stop(), once the last run's ssh has ended and been
    // reaped (at once when nothing was started). A successor on the same local socket waits for it.
    [[nodiscard]] Task<> waitUntilStopped();

    // The whole ssh argument list: "-N", the tunnel multiplexing options, ExitOnForwardFailure,
    // BatchMode, PermitLocalCommand, ServerAliveInterval, ServerAliveCountMax, ConnectTimeout,
    // StreamLocalBindUnlink, StreamLocalBindMask, "-L" "<local socket>:<remote socket>", target.
    static std::vector<std::string> arguments(const Configuration &configuration);
    // The sentence for a run whose ssh ended on its own.
    static std::string explain(std::string_view standardError, int status, std::string_view target);
    // The sentence for a run the tunnel ended because herdr never answered.
    static std::string readinessFailure(std::string_view standardError, const Configuration &configuration);

    // Absolute, and free of ":", white space and control characters (ssh's "-L" could not carry
    // it otherwise).
    static bool isValidRemoteSocketPath(std::string_view path);
    // "<folder>/<16 hex digits of SHA-256 of target, NUL, remote path>.sock".
    static std::string localSocketPath(std::string_view target, std::string_view remoteSocketPath,
                                       std::string_view privateFolder);
    // The same in the process's private runtime folder, created when missing. Throws
    // RuntimeFolderError.
    static std::string localSocketPath(std::string_view target, std::string_view remoteSocketPath);

    // The readiness time-out limited to 0.1 ... 2.0 s.
    static double probeRequestTimeout(double readinessTimeout);
    // A fresh HerdrClient for `endpoint` sends "ping" ({} and id "1"); true for any result.
    [[nodiscard]] static Task<bool> defaultProbe(HerdrEndpoint endpoint, double requestTimeout);

private:
    struct Supervisions;
    class SupervisionScope;

    struct RunOutcome {
        std::string reason;
        bool cameUp = false;
    };

    [[nodiscard]] Task<> supervise(std::stop_token stop);
    [[nodiscard]] Task<RunOutcome> runOnce(std::stop_token stop);
    void setState(State state);

    Configuration m_configuration;
    std::optional<std::string> m_sshPath;
    BackoffPolicy m_backoff;
    double m_readinessTimeout;
    ReadinessProbe m_readinessProbe;
    std::shared_ptr<Sleeper> m_sleeper;
    std::shared_ptr<const Clock> m_clock;

    State m_state = State::idle();
    StateChangeCallback m_onStateChange;
    // The current run's ssh while it is believed to run.
    QPointer<SSHTunnelProcess> m_process;
    bool m_supervising = false;
    std::stop_source m_stopSource;
    // Shared with each supervision, which may outlive the tunnel while its ssh ends.
    std::shared_ptr<Supervisions> m_supervisions;
};

} // namespace velquin
