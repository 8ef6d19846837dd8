#include "HerdrClient/Protocol/EventStream.h"

#include "HerdrClient/Protocol/EventLoopState.h"

namespace velquin {

namespace {

void runStream(SubscriptionLoop loop, std::shared_ptr<EventLoopState> state, const AsyncQueue<JSONValue> *queue)
{
    try {
        loop.run(*state);
    } catch (...) {
        // Only a failed hand-over (out of memory) gets here; end the stream rather than the process.
        state->stop();
    }
    queue->finish();
}

} // namespace

EventStream::EventStream(HerdrEndpoint endpoint, SubscriptionsProvider subscriptions, BackoffPolicy backoff,
                         std::shared_ptr<BackoffSleeping> sleeper, EventDebugSink debug, std::size_t maxLineLength)
    : m_state(std::make_shared<EventLoopState>())
{
    const AsyncQueue<JSONValue> *queue = &m_queue;
    EventDelivery deliver = [queue](JSONValue element) { queue->push(std::move(element)); };
    SubscriptionLoop loop(std::move(endpoint), std::move(subscriptions), backoff, std::move(sleeper),
                          std::move(deliver), std::move(debug), maxLineLength);
    m_thread = std::thread(&runStream, std::move(loop), m_state, queue);
}

EventStream::~EventStream()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

Task<std::optional<JSONValue>> EventStream::next() { return m_queue.next(); }

void EventStream::stop()
{
    m_state->stop();
    // Elements the loop hands over from now on arrive after the end and are dropped.
    m_queue.finish();
}

} // namespace velquin
