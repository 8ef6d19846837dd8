#include "HerdrClient/Protocol/HerdrClient.h"

#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Async/Wakeup.h"

#include <QThreadPool>

#include <cstdlib>
#include <memory>
#include <utility>

namespace velquin {

namespace {

// Filled by the worker, read on the main thread once `done` has resumed the request.
struct PendingRequest {
    RequestOutcome outcome;
    Wakeup done;
};

} // namespace

HerdrClient::HerdrClient(HerdrEndpoint endpoint, std::optional<double> requestTimeout)
    : m_endpoint(std::move(endpoint)), m_requestTimeout(requestTimeout), m_pool(std::make_shared<QThreadPool>())
{
    m_pool->setObjectName(QStringLiteral("app.velquin.herdr-client"));
    m_pool->setMaxThreadCount(maxRequestThreads);
}

HerdrClient::HerdrClient(std::optional<std::string> socketPath, std::optional<double> requestTimeout)
    : HerdrClient(HerdrEndpoint::unixSocket(SocketPath::resolve(socketPath, SocketPath::processEnvironment())),
                  requestTimeout)
{
}

HerdrClient::~HerdrClient() = default;

Task<JSONValue> HerdrClient::request(std::string method, JSONValue params, std::string id)
{
    // Serialized here, so a bad value fails before anything is queued or connected.
    std::string envelope = requestEnvelope(method, params, id);
    // Held by this frame: the pool outlives the client while this request is in flight.
    std::shared_ptr<QThreadPool> pool = m_pool;
    HerdrEndpoint endpoint = m_endpoint;
    const std::optional<double> timeout = m_requestTimeout;
    // The worker hands its outcome back with one queued call: a QFuture and the watcher that awaiting
    // it takes cost the main thread twice as much per request.
    auto pending = std::make_shared<PendingRequest>();
    pool->start([pending, endpoint = std::move(endpoint), timeout, method = std::move(method),
                 envelope = std::move(envelope)]() mutable {
        pending->outcome = exchangeRequest(std::move(endpoint), timeout, std::move(method), std::move(envelope));
        pending->done.fire();
    });
    co_await pending->done;
    RequestOutcome outcome = std::move(pending->outcome);
    co_return resultOrThrow(std::move(outcome));
}

Task<bool> HerdrClient::ping()
{
    std::string method = "ping";
    JSONValue params = JSONValue::Object{};
    std::string id = "1";
    Task<JSONValue> pending = request(std::move(method), std::move(params), std::move(id));
    try {
        const JSONValue result = co_await pending;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

std::unique_ptr<EventStream> HerdrClient::events(SubscriptionsProvider subscriptions, BackoffPolicy backoff)
{
    EventDebugSink debug;
    if (debugEventsEnabled(std::getenv("HERDR_DEBUG_EVENTS")))
        debug = standardErrorDebugSink();
    return std::make_unique<EventStream>(m_endpoint, std::move(subscriptions), backoff,
                                         std::make_shared<ThreadBackoffSleeper>(), std::move(debug));
}

} // namespace velquin
