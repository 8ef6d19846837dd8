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
#include <unordered_set>

class QThreadPool;

namespace velquin {

class NonBlockingRequest;
struct FailureLog;

// Talks to one herdr server. Every request runs on a non-blocking connection of its own, watched by
// the main thread's event loop while the caller is suspended; any number wait side by side and none
// holds a thread. A long reply is parsed on the client's own pool, so the main thread only reads it.
// Each event stream holds a thread of its own. Lives on the main thread; call and await its tasks
// there. The memory a large reply took, used or not, goes back to the system once the caller is
// done with the reply.
//
// Failures that a person cannot tell from the sentence alone (a socket of another user, a reply
// too large, cut off or unreadable) are logged with their detail, each once until another comes.
class HerdrClient final : public RequestSending {
public:
    // `requestTimeout`: seconds bounding every single wait of a request and also the whole exchange,
    // so neither a silent server nor one that trickles its reply holds a request longer; absent means
    // none (a silent server then keeps the request waiting).
    explicit HerdrClient(HerdrEndpoint endpoint, std::optional<double> requestTimeout = std::nullopt);
    // The Unix socket at SocketPath::resolve of `socketPath` and the process environment.
    // Throws SocketPathError when HERDR_SESSION names an impossible session.
    explicit HerdrClient(std::optional<std::string> socketPath = std::nullopt,
                         std::optional<double> requestTimeout = std::nullopt);
    // Closes the connections of requests in flight at once; their callers resume later, from the
    // event loop, with SocketError closed. Never waits.
    ~HerdrClient() override;
    HerdrClient(const HerdrClient &) = delete;
    HerdrClient &operator=(const HerdrClient &) = delete;

    // Ends every request in flight at once, as the destructor does: each closes its connection and
    // its caller resumes later, from the event loop, with SocketError closed. Never waits.
    void abandonRequestsInFlight();

    const HerdrEndpoint &endpoint() const { return m_endpoint; }
    // The endpoint's text: the path, or "127.0.0.1:<port>".
    std::string socketPath() const { return m_endpoint.description(); }
    std::optional<double> requestTimeout() const { return m_requestTimeout; }

    // Fails with JSONError before any connection when `params` holds a number that is not finite;
    // then with SocketError, HerdrError or JSONError as the exchange goes (a reply that does not
    // parse carries a sentence for a person, its detail goes to the log).
    [[nodiscard]] Task<JSONValue> request(std::string method, JSONValue params, std::string id = "1") override;

    // Resolves true when "ping" returns any result, false on any failure.
    [[nodiscard]] Task<bool> ping();

    // A new subscription stream; HERDR_DEBUG_EVENTS exactly "1" turns its debug lines on (read now).
    std::unique_ptr<EventStream> events(SubscriptionsProvider subscriptions,
                                        BackoffPolicy backoff = BackoffPolicy::defaultPolicy());

private:
    HerdrEndpoint m_endpoint;
    std::optional<double> m_requestTimeout;
    using InFlight = std::unordered_set<NonBlockingRequest *>;
    // Requests not yet finished with; shared with them, as they may outlive the client.
    std::shared_ptr<InFlight> m_inFlight;
    // Parses long replies; shared with the requests parsing, which may outlive the client.
    std::shared_ptr<QThreadPool> m_pool;
    std::shared_ptr<FailureLog> m_failureLog;
};

} // namespace velquin
