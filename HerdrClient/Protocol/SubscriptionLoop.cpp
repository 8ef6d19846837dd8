/*
 * Keeps an event stream from herdr going. run connects, registers the connection with the shared
 * EventLoopState and calls listen, which subscribes and hands incoming messages to the delivery
 * callback. When listen returns, run releases and closes the connection, waits for the backoff
 * delay and starts over. A stop of the state ends the loop, and a rejected subscription causes
 * such a stop itself.
 */
#include "HerdrClient/Protocol/SubscriptionLoop.h"

#include "HerdrClient/Protocol/EventLoopState.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

namespace velquin {

namespace {

constexpr std::size_t debugLineCharacters = 80;

std::string errorText(std::exception_ptr error)
{
    // Rethrowing is the way to reach the exception behind the pointer, so `error` must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

std::chrono::nanoseconds sleepDuration(double seconds)
{
    // NaN, infinity and negative delays become no wait at all, since converting them to an integer
    // count would be undefined or meaningless. 0.5 gives 500000000 nanoseconds.
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

} // namespace

SubscriptionLoop::SubscriptionLoop(HerdrEndpoint endpoint, SubscriptionsProvider subscriptions, BackoffPolicy backoff,
                                   std::shared_ptr<BackoffSleeping> sleeper, EventDelivery deliver,
                                   EventDebugSink debug, std::size_t maxLineLength)
    : m_endpoint(std::move(endpoint)), m_subscriptions(std::move(subscriptions)), m_backoff(backoff),
      m_sleeper(std::move(sleeper)), m_deliver(std::move(deliver)), m_debug(std::move(debug)),
      m_maxLineLength(maxLineLength)
{
}

std::string SubscriptionLoop::subscribeRequest(const std::vector<Subscription> &subscriptions)
{
    JSONValue::Array list;
    list.reserve(subscriptions.size());
    for (const Subscription &subscription : subscriptions)
        list.push_back(subscription.encode());
    const JSONValue params = JSONValue::object({{"subscriptions", std::move(list)}});
    // listen recognises the reply by this same "sub", so both places must change together. The
    // newline that ends the request is added by writeLine.
    return JSONValue::object({{"id", "sub"}, {"method", "events.subscribe"}, {"params", params}}).serialized();
}

void SubscriptionLoop::run(EventLoopState &state) const
{
    int attempt = 0;
    while (!state.isStopped()) {
        {
            // A fresh connection per attempt, without a timeout: events may be minutes apart.
            SocketConnection connection(m_endpoint, std::nullopt, m_maxLineLength);
            bool connected = false;
            try {
                connection.connect();
                connected = true;
            } catch (...) {
                debugLine("[events] error: " + errorText(std::current_exception()));
            }
            // When connecting fails or adopt refuses, `attempt` keeps its value. Three failed
            // connects in a row therefore ask the backoff for delays 1, 2 and 3, while a lost
            // connection that had been adopted asks for delay 1.
            if (connected && state.adopt(connection)) {
                // Having been connected, the next retry starts from the shortest delay again.
                attempt = 0;
                try {
                    listen(connection, state);
                } catch (...) {
                    // listen handles its own socket errors, but an exception from the delivery
                    // callback gets here. The state must let go of the connection before unwinding
                    // destroys it and closes the descriptor.
                    state.release();
                    throw;
                }
                state.release();
            }
            // Only this thread closes the descriptor, and only after release().
            connection.close();
        }
        // Skips the backoff wait when the stop came during this attempt.
        if (state.isStopped())
            break;
        ++attempt;
        m_sleeper->sleepFor(sleepDuration(m_backoff.delay(attempt)), state.stopToken());
    }
}

void SubscriptionLoop::listen(SocketConnection &connection, EventLoopState &state) const
{
    std::size_t count = 0;
    try {
        // Asked anew for each connection, so a reconnect subscribes to the current set. A provider
        // that throws counts as a failed attempt and leads to a retry.
        const std::vector<Subscription> subscriptions = m_subscriptions();
        count = subscriptions.size();
        connection.writeLine(subscribeRequest(subscriptions));
    } catch (...) {
        debugLine("[events] error: " + errorText(std::current_exception()));
        return;
    }
    debugLine("[events] subscribed with " + std::to_string(count) + " subs");

    while (!state.isStopped()) {
        std::optional<std::string> line;
        try {
            // Blocks without a time limit. A shutdown of the connection from another thread wakes
            // it, and the loop condition then sees a stop.
            line = connection.readLine();
        } catch (...) {
            debugLine("[events] error: " + errorText(std::current_exception()));
            return;
        }
        // The peer has closed; returning lets run reconnect.
        if (!line)
            return;
        // Tested here as well as in debugLine, to spare the text work on each line when nobody
        // listens. A line that is not valid UTF-8 shows up with empty text.
        if (m_debug)
            debugLine("[events] line: " +
                      (text::isValidUTF8(*line) ? text::graphemePrefix(*line, debugLineCharacters) : std::string()));
        JSONValue value;
        try {
            value = JSONValue::parse(*line);
        } catch (const JSONError &) {
            // A malformed line is dropped and the stream goes on.
            continue;
        }
        const JSONValue *error = value.member("error");
        // A message with "error": null counts as having no error.
        if (error && !error->isNull()) {
            const JSONValue *message = error->member("message");
            const std::string *messageText = message ? message->stringValue() : nullptr;
            debugLine("[events] subscribe rejected: " + (messageText ? *messageText : std::string()));
            // The receiver learns of the rejection as an event of its own, delivered before the
            // stop. state.stop() then makes run leave its loop instead of reconnecting with the
            // same request.
            m_deliver(JSONValue::object({{"event", std::string(subscribeErrorEvent)}, {"data", *error}}));
            state.stop();
            return;
        }
        const JSONValue *id = value.member("id");
        // This is the acknowledgement of the subscribe request, not an event. Other messages are
        // delivered without checking their shape.
        if (id && id->stringValue() && *id->stringValue() == "sub")
            continue;
        m_deliver(std::move(value));
    }
}

void SubscriptionLoop::debugLine(std::string_view line) const
{
    if (m_debug)
        m_debug(line);
}

// Only the exact text "1" enables it; null, "" and "true" do not.
bool debugEventsEnabled(const char *value) { return value && std::strcmp(value, "1") == 0; }

EventDebugSink standardErrorDebugSink()
{
    return [](std::string_view line) {
        std::string text(line);
        text.push_back('\n');
        // One write per line keeps lines of several streams whole; a short write is not retried.
        (void)!::write(STDERR_FILENO, text.data(), text.size());
    };
}

} // namespace velquin
