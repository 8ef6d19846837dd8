#include "HerdrClient/Protocol/NonBlockingRequest.h"

#include "HerdrClient/Protocol/SocketError.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <utility>

namespace velquin {

namespace {

// The wait bound that matches the blocking socket's timeouts: none when absent, not finite, negative
// or below the microsecond the socket counts in (a zero socket timeout means none).
std::optional<int> waitLimitOf(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.000001)
        return std::nullopt;
    // A timer counts in int milliseconds, about 24 days; far beyond any caller's need.
    const double milliseconds = std::ceil(*seconds * 1000);
    return static_cast<int>(std::min(milliseconds, static_cast<double>(INT_MAX)));
}

// A Unix listener's backlog drains as fast as herdr accepts; look again soon, then less often.
constexpr int longestBusyRetryMilliseconds = 64;

} // namespace

NonBlockingRequest::NonBlockingRequest(HerdrEndpoint endpoint, std::optional<double> timeout,
                                       std::optional<double> deadline, std::string method, std::string envelope)
    : m_connection(std::move(endpoint)), m_method(std::move(method)), m_line(std::move(envelope)),
      m_waitLimit(waitLimitOf(timeout)), m_exchangeLimit(waitLimitOf(deadline))
{
    m_line.push_back('\n');
}

NonBlockingRequest::~NonBlockingRequest()
{
    // Notifiers go before the descriptor they watch.
    m_readable.reset();
    m_writable.reset();
    m_connection.close();
}

void NonBlockingRequest::start()
{
    if (m_exchangeLimit) {
        m_deadline = timeoutTimer();
        m_deadline->start(*m_exchangeLimit);
    }
    connect();
}

void NonBlockingRequest::abandon()
{
    if (finished())
        return;
    finish(SocketError::closed());
    if (m_waiter)
        resumeWaiterLater();
}

void NonBlockingRequest::connect()
{
    SocketConnection::ConnectProgress progress = SocketConnection::ConnectProgress::connected;
    try {
        progress = m_connection.connectWithoutWaiting();
    } catch (...) {
        finishWithCurrentException();
        return;
    }
    switch (progress) {
    case SocketConnection::ConnectProgress::connected: writeMore(); return;
    case SocketConnection::ConnectProgress::inProgress: waitOn(m_writable, true); return;
    case SocketConnection::ConnectProgress::listenerBusy:
        if (!m_retry) {
            m_retry = std::make_unique<QTimer>();
            m_retry->setSingleShot(true);
            QObject::connect(m_retry.get(), &QTimer::timeout, m_retry.get(), [this] {
                connect();
                resumeWaiterIfFinished();
            });
        }
        // One bound for the whole wait for room, as a blocking connect has.
        if (m_busyRetries == 0)
            armTimeout();
        m_retry->start(std::min(1 << std::min(m_busyRetries, 16), longestBusyRetryMilliseconds));
        ++m_busyRetries;
        return;
    }
}

void NonBlockingRequest::connectionReady()
{
    try {
        m_connection.finishConnect();
    } catch (...) {
        finishWithCurrentException();
        return;
    }
    writeMore();
}

void NonBlockingRequest::writeMore()
{
    m_phase = Phase::writing;
    try {
        while (m_written < m_line.size()) {
            const std::size_t sent = m_connection.sendWithoutWaiting(std::string_view(m_line).substr(m_written));
            if (sent == 0) {
                waitOn(m_writable, true);
                return;
            }
            m_written += sent;
        }
    } catch (...) {
        finishWithCurrentException();
        return;
    }
    // A writable socket stays writable: its notifier must stop before the long wait for the reply.
    if (m_writable)
        m_writable->setEnabled(false);
    m_phase = Phase::reading;
    waitOn(m_readable, false);
}

void NonBlockingRequest::readMore()
{
    try {
        SocketConnection::PendingLine pending = m_connection.readLineWithoutWaiting();
        if (pending.wouldWait) {
            armTimeout(); // what arrived so far was progress
            return;
        }
        if (pending.line && pending.line->size() > largestReplyParsedInline) {
            m_unparsedReply = std::move(pending.line);
            finish(JSONValue()); // stands in until the caller has parsed the line
            return;
        }
        finish(interpretReply(pending.line, m_method));
    } catch (...) {
        finishWithCurrentException();
    }
}

void NonBlockingRequest::socketReady()
{
    switch (m_phase) {
    case Phase::connecting: connectionReady(); return;
    case Phase::writing: writeMore(); return;
    case Phase::reading: readMore(); return;
    }
}

void NonBlockingRequest::waitOn(std::unique_ptr<QSocketNotifier> &notifier, bool forWriting)
{
    if (!notifier) {
        notifier = std::make_unique<QSocketNotifier>(m_connection.fd(),
                                                     forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
            socketReady();
            resumeWaiterIfFinished();
        });
    } else {
        notifier->setEnabled(true);
    }
    armTimeout();
}

void NonBlockingRequest::armTimeout()
{
    if (!m_waitLimit)
        return;
    if (!m_idle)
        m_idle = timeoutTimer();
    m_idle->start(*m_waitLimit);
}

// The idle time-out and the whole exchange's deadline end the request the same way.
std::unique_ptr<QTimer> NonBlockingRequest::timeoutTimer()
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this] {
        timeoutRanOut();
        resumeWaiterIfFinished();
    });
    return timer;
}

void NonBlockingRequest::timeoutRanOut()
{
    if (m_phase != Phase::connecting) {
        finish(SocketError::timedOut());
        return;
    }
    // What a blocking connect reports when its send timeout runs out: a Unix listener still
    // without room, or a TCP handshake still under way.
    const int error = m_connection.endpoint().path() ? EAGAIN : EINPROGRESS;
    finish(SocketError::connectFailed(m_connection.endpoint().description(), error));
}

void NonBlockingRequest::finish(RequestOutcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = std::move(outcome);
    if (m_readable)
        m_readable->setEnabled(false);
    if (m_writable)
        m_writable->setEnabled(false);
    if (m_idle)
        m_idle->stop();
    if (m_deadline)
        m_deadline->stop();
    if (m_retry)
        m_retry->stop();
    m_connection.close();
}

void NonBlockingRequest::resumeWaiterIfFinished()
{
    if (finished() && m_waiter)
        std::exchange(m_waiter, {}).resume();
}

void NonBlockingRequest::resumeWaiterLater()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            const std::shared_ptr<NonBlockingRequest> self = weak.lock();
            if (!self)
                return;
            if (std::coroutine_handle<> waiter = std::exchange(self->m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void NonBlockingRequest::finishWithCurrentException()
{
    try {
        throw;
    } catch (const SocketError &error) {
        finish(error);
    } catch (const HerdrError &error) {
        finish(error);
    } catch (const JSONError &error) {
        finish(error);
    } catch (...) {
        // Only allocation failures remain; the exchange broke off like a failed receive.
        finish(SocketError::closed());
    }
}

} // namespace velquin
