#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketConnection.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QSocketNotifier;
class QTimer;

namespace velquin {

// One herdr request on a non-blocking connection, driven by the main thread's event loop: the same
// exchange and outcomes as exchangeRequest, but the thread is never blocked, so any number of
// requests wait at once without holding a thread each. Main thread only.
//
// The timeout bounds each wait for the socket (connect, send, receive) like the blocking socket's
// timeouts bound each call; the deadline bounds the whole exchange from start(), so a server that
// trickles its reply cannot hold the request forever. Either running out ends the request as the
// blocking call would have: timedOut, or connectFailed while connecting. Both in seconds; absent,
// not finite or negative means none.
class NonBlockingRequest : public std::enable_shared_from_this<NonBlockingRequest> {
public:
    NonBlockingRequest(HerdrEndpoint endpoint, std::optional<double> timeout, std::optional<double> deadline,
                       std::string method, std::string envelope);
    ~NonBlockingRequest();
    NonBlockingRequest(const NonBlockingRequest &) = delete;
    NonBlockingRequest &operator=(const NonBlockingRequest &) = delete;

    // Starts connecting; a failure that comes at once leaves the request finished on return.
    void start();
    // Ends an unfinished request at once as SocketError closed and closes its connection. Its
    // waiter resumes later, from the event loop, never inside this call.
    void abandon();

    // A reply line longer than this is not parsed here, on the main thread, but handed on whole.
    static constexpr std::size_t largestReplyParsedInline = 64 * 1024;

    bool finished() const { return m_outcome.has_value(); }
    // What the server sent, counted as it arrived, whether the reply was used or not.
    std::size_t bytesReceived() const { return m_connection.bytesReceived(); }
    // Once finished. When takeUnparsedReply() gives a line, the outcome is that line's meaning
    // (replyOutcome), which the caller works out away from the main thread.
    RequestOutcome takeOutcome() { return std::move(*m_outcome); }
    std::optional<std::string> takeUnparsedReply() { return std::exchange(m_unparsedReply, std::nullopt); }

    // A request that ends on the socket or its timer resumes its waiter right there, inside that
    // notifier's or timer's emission (the waiter may delete the request, and with it both: Qt allows
    // it, as QProcess does with its own notifiers); this saves a trip through the event queue. One
    // that had ended before the wait, or was abandoned, resumes it through a queued call, so the
    // caller never continues inside its own call of request() or inside the client's destructor.
    struct Awaiter {
        std::shared_ptr<NonBlockingRequest> request;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept
        {
            request->m_waiter = handle;
            if (request->finished())
                request->resumeWaiterLater();
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{shared_from_this()}; }

private:
    enum class Phase { connecting, writing, reading };

    void connect();
    void connectionReady();
    void writeMore();
    void readMore();
    void socketReady();
    void waitOn(std::unique_ptr<QSocketNotifier> &notifier, bool forWriting);
    void armTimeout();
    void timeoutRanOut();
    std::unique_ptr<QTimer> timeoutTimer();
    void finish(RequestOutcome outcome);
    void finishWithCurrentException();
    void resumeWaiterLater();
    // At the end of a notifier's or timer's callback; this may be gone afterwards.
    void resumeWaiterIfFinished();

    SocketConnection m_connection;
    std::string m_method;
    std::string m_line; // the envelope and its newline
    std::size_t m_written = 0;
    Phase m_phase = Phase::connecting;
    // Milliseconds of each wait, and of the whole exchange; absent means unbounded.
    std::optional<int> m_waitLimit;
    std::optional<int> m_exchangeLimit;
    int m_busyRetries = 0;
    // Declared after the connection: they go before its descriptor is closed.
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::unique_ptr<QTimer> m_idle;
    std::unique_ptr<QTimer> m_deadline;
    std::unique_ptr<QTimer> m_retry;
    std::optional<RequestOutcome> m_outcome;
    std::optional<std::string> m_unparsedReply;
    std::coroutine_handle<> m_waiter;
};

} // namespace velquin
