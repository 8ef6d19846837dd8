#pragma once

#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/EventStream.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/SubscriptionLoop.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>
#include <optional>
#include <string>

class QThreadPool;

namespace velquin {

// Talks to one herdr server. Every request runs on a connection of its own, blocking a thread of
// the client's own pool while the caller is suspended; any number run side by side. Each event
// stream holds a thread of its own. Lives on the main thread; await its tasks there.
class HerdrClient final : public RequestSending {
public:
    // Requests blocked at once beyond this wait for a free thread.
    static constexpr int maxRequestThreads = 64;

    // `requestTimeout`: seconds bounding every single send and receive of a request; absent means
    // none (a silent server then keeps the request waiting).
    explicit HerdrClient(HerdrEndpoint endpoint, std::optional<double> requestTimeout = std::nullopt);
    // The Unix socket at SocketPath::resolve of `socketPath` and the process environment.
    // Throws SocketPathError when HERDR_SESSION names an impossible session.
    explicit HerdrClient(std::optional<std::string> socketPath = std::nullopt,
                         std::optional<double> requestTimeout = std::nullopt);
    // Never waits for requests in flight: they finish on the pool, which lives until the last of
    // them has resumed its caller.
    ~HerdrClient() override;
    HerdrClient(const HerdrClient &) = delete;
    HerdrClient &operator=(const HerdrClient &) = delete;

    const HerdrEndpoint &endpoint() const { return m_endpoint; }
    // The endpoint's text: the path, or "127.0.0.1:<port>".
    std::string socketPath() const { return m_endpoint.description(); }
    std::optional<double> requestTimeout() const { return m_requestTimeout; }

    // Fails with JSONError before any connection when `params` holds a number that is not finite;
    // then with SocketError, HerdrError or JSONError as the exchange goes.
    [[nodiscard]] Task<JSONValue> request(std::string method, JSONValue params, std::string id = "1") override;

    // Resolves true when "ping" returns any result, false on any failure.
    [[nodiscard]] Task<bool> ping();

    // A new subscription stream; HERDR_DEBUG_EVENTS exactly "1" turns its debug lines on (read now).
    std::unique_ptr<EventStream> events(SubscriptionsProvider subscriptions,
                                        BackoffPolicy backoff = BackoffPolicy::defaultPolicy());

private:
    HerdrEndpoint m_endpoint;
    std::optional<double> m_requestTimeout;
    // Shared with every request in flight, so destroying the client neither blocks nor strands one.
    std::shared_ptr<QThreadPool> m_pool;
};

} // namespace velquin
