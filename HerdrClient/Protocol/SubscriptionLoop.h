#pragma once

#include "HerdrClient/Protocol/BackoffPolicy.h"
#include "HerdrClient/Protocol/BackoffSleeping.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/Protocol/Subscription.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class EventLoopState;

// Called afresh on every connection attempt, on the stream's own thread.
using SubscriptionsProvider = std::function<std::vector<Subscription>()>;
// Receives one debug line at a time, without its newline; empty means debugging is off.
using EventDebugSink = std::function<void(std::string_view line)>;
// Receives each element of the stream, in the order the lines arrived.
using EventDelivery = std::function<void(JSONValue element)>;

// The element reported once when herdr rejects the subscription, before the stream ends.
inline constexpr std::string_view subscribeErrorEvent = "__subscribe_error";

// The blocking body of one event stream, free of Qt: subscribe, hand over every line, reconnect
// with back-off after any loss, until the state is stopped (by the consumer or by a rejection).
class SubscriptionLoop {
public:
    SubscriptionLoop(HerdrEndpoint endpoint, SubscriptionsProvider subscriptions, BackoffPolicy backoff,
                     std::shared_ptr<BackoffSleeping> sleeper, EventDelivery deliver, EventDebugSink debug,
                     std::size_t maxLineLength = SocketConnection::defaultMaxLineLength);

    // Returns once `state` is stopped. Exceptions of `deliver` pass through.
    void run(EventLoopState &state) const;

    // The subscribe request line {"id":"sub","method":"events.subscribe","params":{...}}.
    static std::string subscribeRequest(const std::vector<Subscription> &subscriptions);

private:
    // One connected attempt: subscribe, then read until the connection ends or the state stops.
    void listen(SocketConnection &connection, EventLoopState &state) const;
    void debugLine(std::string_view line) const;

    HerdrEndpoint m_endpoint;
    SubscriptionsProvider m_subscriptions;
    BackoffPolicy m_backoff;
    std::shared_ptr<BackoffSleeping> m_sleeper;
    EventDelivery m_deliver;
    EventDebugSink m_debug;
    std::size_t m_maxLineLength;
};

// True only for exactly "1" (so not for "true" or "01").
bool debugEventsEnabled(const char *value);
// Writes each line and its newline to standard error in one write.
EventDebugSink standardErrorDebugSink();

} // namespace velquin
