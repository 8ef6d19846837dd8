#include "HerdrClient/Protocol/HerdrClient.h"

#include "HerdrClient/Protocol/NonBlockingRequest.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Memory/FreedMemory.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

#include <QCoro/QCoroFuture>

#include <cstddef>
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

// A reply this large leaves more freed memory behind than the allocator hands back by itself.
constexpr std::size_t largeReplyBytes = 1024 * 1024;

// Hands back the memory of a large reply once its caller has dropped the reply, which it does
// before its next wait, so before the event loop takes this call; the release runs on the pool.
void releaseMemoryAfterThisTurn(std::shared_ptr<QThreadPool> pool)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pool = std::move(pool)] { (void)QtConcurrent::run(pool.get(), &releaseFreedMemory); }, Qt::QueuedConnection);
}

// On the client's pool. Shared, so that handing the parsed reply to the main thread copies nothing.
std::shared_ptr<RequestOutcome> parseReply(std::string line, std::string method)
{
    return std::make_shared<RequestOutcome>(replyOutcome(std::move(line), std::move(method)));
}

// The detail behind a failure the log should keep; none for the everyday ones (herdr not running,
// an error answer), which the person's sentence already says in full.
std::optional<std::string> loggedDetail(const RequestOutcome &outcome, const std::string &method)
{
    if (const SocketError *error = std::get_if<SocketError>(&outcome)) {
        if (error->kind == SocketError::Kind::foreignOwner || error->kind == SocketError::Kind::lineTooLong)
            return error->userMessage();
        return std::nullopt;
    }
    if (const JSONError *error = std::get_if<JSONError>(&outcome))
        return "herdr's reply to " + method + " could not be read: " + error->what();
    return std::nullopt;
}

} // namespace

// The last detail logged, so a failure that comes back every poll is logged once.
struct FailureLog {
    std::string last;
};

HerdrClient::HerdrClient(HerdrEndpoint endpoint, std::optional<double> requestTimeout)
    : m_endpoint(std::move(endpoint)), m_requestTimeout(requestTimeout), m_inFlight(std::make_shared<InFlight>()),
      m_pool(std::make_shared<QThreadPool>()), m_failureLog(std::make_shared<FailureLog>())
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
    // The client may be gone once anything was awaited; these outlive it.
    const std::shared_ptr<QThreadPool> pool = m_pool;
    const std::shared_ptr<FailureLog> failureLog = m_failureLog;
    auto exchange = std::make_shared<NonBlockingRequest>(m_endpoint, m_requestTimeout, m_requestTimeout, method,
                                                         std::move(envelope));
    const InFlightEntry entry(m_inFlight, exchange.get());
    exchange->start();
    co_await *exchange;
    const bool largeReply = exchange->bytesReceived() >= largeReplyBytes;
    RequestOutcome outcome = exchange->takeOutcome();
    if (std::optional<std::string> line = exchange->takeUnparsedReply()) {
        QFuture<std::shared_ptr<RequestOutcome>> parsing =
            QtConcurrent::run(pool.get(), &parseReply, std::move(*line), method);
        const std::shared_ptr<RequestOutcome> parsed = co_await parsing;
        outcome = std::move(*parsed);
    }
    if (const std::optional<std::string> detail = loggedDetail(outcome, method)) {
        if (*detail != failureLog->last) {
            qWarning("velquin: %s", detail->c_str());
            failureLog->last = *detail;
        }
    } else if (std::holds_alternative<JSONValue>(outcome)) {
        failureLog->last.clear();
    }
    if (largeReply)
        releaseMemoryAfterThisTurn(pool);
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
