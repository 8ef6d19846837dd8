#pragma once

#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Sessions/SSHTunnel.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace velquin {

// What the session registry needs of the tunnel to one remote session, so its logic can run
// against a tunnel that starts no ssh.
class SessionTunnel {
public:
    using State = SSHTunnel::State;
    using StateChangeCallback = SSHTunnel::StateChangeCallback;

    virtual ~SessionTunnel() = default;

    virtual const State &state() const = 0;
    // Stores the callback and begins supervising; the callback runs on the main thread.
    virtual void start(StateChangeCallback onStateChange) = 0;
    // Ends supervising; reports idle unless already idle.
    virtual void stop() = 0;
    // Resolves once a stop has finished: no ssh of this tunnel runs or waits to be reaped.
    [[nodiscard]] virtual Task<> waitUntilStopped() = 0;
};

// The tunnel over the user's ssh.
class SSHSessionTunnel final : public SessionTunnel {
public:
    // The back-off between failed runs and how long ssh has to make herdr answer.
    static constexpr BackoffPolicy backoff{1.0, 30.0, 2.0};
    static constexpr double readinessTimeout = 15.0;

    SSHSessionTunnel(SSHTunnel::Configuration configuration, std::optional<std::string> sshPath);

    const State &state() const override { return m_tunnel.state(); }
    void start(StateChangeCallback onStateChange) override { m_tunnel.start(std::move(onStateChange)); }
    void stop() override { m_tunnel.stop(); }
    [[nodiscard]] Task<> waitUntilStopped() override { return m_tunnel.waitUntilStopped(); }

private:
    SSHTunnel m_tunnel;
};

} // namespace velquin
