#pragma once

#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/BackoffSleeping.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/Protocol/SubscriptionLoop.h"
#include "HerdrClient/Support/Async/AsyncQueue.h"
#include "HerdrClient/Support/Async/Task.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

namespace velquin {

class EventLoopState;

// One herdr event subscription. Its loop runs on a thread of its own for the stream's whole life
// and hands every element to the main thread; the consumer awaits next() there. A lost connection
// never ends the stream; stop(), the destructor, or herdr rejecting the subscription (reported
// first as an element whose "event" is "__subscribe_error") do.
class EventStream {
public:
    // Starts at once. `sleeper` blocks the loop thread between reconnect attempts.
    EventStream(HerdrEndpoint endpoint, SubscriptionsProvider subscriptions, BackoffPolicy backoff,
                std::shared_ptr<BackoffSleeping> sleeper, EventDebugSink debug,
                std::size_t maxLineLength = SocketConnection::defaultMaxLineLength);
    // Stops and waits for the loop thread, which a stop frees at once.
    ~EventStream();
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    // Main thread, one consumer at a time. The next element, or nothing once the stream has ended
    // and every element delivered before the end has been taken.
    [[nodiscard]] Task<std::optional<JSONValue>> next();

    // Any thread. Shuts the socket down and wakes a back-off sleep; no element read after the
    // stop reaches the consumer, which sees the end after the elements already handed over.
    void stop();

private:
    std::shared_ptr<EventLoopState> m_state;
    AsyncQueue<JSONValue> m_queue;
    std::thread m_thread; // last: started once everything it uses exists
};

} // namespace velquin
