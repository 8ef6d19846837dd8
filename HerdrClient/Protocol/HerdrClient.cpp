#include "HerdrClient/Protocol/HerdrClient.h"

#include "HerdrClient/Protocol/NonBlockingRequest.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketPath.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace velquin {

namespace {

// Keeps a request listed as in flight for as long as its coroutine waits on it.
class InFlightEntry {
public:
    InFlightEntry(std::shared_ptr<std::unordered_set<NonBlockingRequest *>> inFlight, NonBlockingRequest *request)
        : m_inFlight(std::move(inFlight)), m_request(request)
    {
        m_inFlight->insert(m_request);
    }
    ~InFlightEntry() { m_inFlight->erase(m_request); }
    InFlightEntry(const InFlightEntry &) = delete;
    InFlightEntry &operator=(const InFlightEntry &) = delete;

private:
    std::shared_ptr<std::unordered_set<NonBlockingRequest *>> m_inFlight;
    NonBlockingRequest *m_request;
};

} // namespace

HerdrClient::HerdrClient(HerdrEndpoint endpoint, std::optional<double> requestTimeout)
    : m_endpoint(std::move(endpoint)), m_requestTimeout(requestTimeout), m_inFlight(std::make_shared<InFlight>())
{
}

HerdrClient::HerdrClient(std::optional<std::string> socketPath, std::optional<double> requestTimeout)
    : HerdrClient(HerdrEndpoint::unixSocket(SocketPath::resolve(socketPath, SocketPath::processEnvironment())),
                  requestTimeout)
{
}

HerdrClient::~HerdrClient() { abandonRequestsInFlight(); }

void HerdrClient::abandonRequestsInFlight()
{
    // abandon() resumes nobody here, so the set stays as it is while we walk it.
    for (NonBlockingRequest *request : *m_inFlight)
        request->abandon();
}

Task<JSONValue> HerdrClient::request(std::string method, JSONValue params, std::string id)
{
    // Serialized here, so a bad value fails before anything is connected.
    std::string envelope = requestEnvelope(method, params, id);
    auto exchange = std::make_shared<NonBlockingRequest>(m_endpoint, m_requestTimeout, m_requestTimeout,
                                                         std::move(method), std::move(envelope));
    const InFlightEntry entry(m_inFlight, exchange.get());
    exchange->start();
    co_await *exchange;
    RequestOutcome outcome = exchange->takeOutcome();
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
