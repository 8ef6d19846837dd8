/*
 * Passes events to many subscribers, each with its own queue. A push turns the event into one JSON
 * line and queues it for each subscriber whose subscriptions match; queueing also signals that
 * subscriber's eventfd, which a reader can poll before it takes the lines. The hub's mutex guards
 * the list of subscribers, and each subscriber's own mutex guards its lines.
 */
#include "EventHub.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace velquin::tmuxherdr {

namespace {

// The id may stand at the top level or inside a "pane" object; the top level wins.
std::optional<std::string> eventPaneID(const JSONValue &data)
{
    if (const JSONValue *id = data.member("pane_id"); id && id->stringValue())
        return *id->stringValue();
    if (const JSONValue *pane = data.member("pane"))
        if (const JSONValue *id = pane->member("pane_id"); id && id->stringValue())
            return *id->stringValue();
    return std::nullopt;
}

} // namespace

EventHub::Subscriber::Subscriber(std::vector<Subscription> subscriptions)
    : m_subscriptions(std::move(subscriptions)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

EventHub::Subscriber::~Subscriber()
{
    if (m_wake >= 0)
        ::close(m_wake);
}

std::vector<std::string> EventHub::Subscriber::take()
{
    // The counter is reset before the lines are taken. In the other order, a line queued in
    // between would lose its wake-up and sit unread until the next one.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(m_wake, &count, sizeof count);
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines(std::make_move_iterator(m_lines.begin()), std::make_move_iterator(m_lines.end()));
    m_lines.clear();
    return lines;
}

bool EventHub::Subscriber::wants(const std::string &event, const std::optional<std::string> &paneID) const
{
    return std::any_of(m_subscriptions.begin(), m_subscriptions.end(), [&](const Subscription &subscription) {
        std::string name = subscription.type;
        std::replace(name.begin(), name.end(), '.', '_');
        // A subscription with a pane id does not match an event that carries none.
        return name == event && (!subscription.paneID || subscription.paneID == paneID);
    });
}

void EventHub::Subscriber::queue(std::string line)
{
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe(std::vector<Subscription> subscriptions)
{
    auto subscriber = std::make_shared<Subscriber>(std::move(subscriptions));
    std::lock_guard lock(m_mutex);
    m_subscribers.push_back(subscriber);
    return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber> &subscriber)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_subscribers, subscriber);
}

std::size_t EventHub::push(const std::string &event, const JSONValue &data)
{
    const std::optional<std::string> paneID = eventPaneID(data);
    const std::string line = JSONValue::object({{"data", data}, {"event", event}}).serialized() + '\n';
    // Held during the queueing, so concurrent pushes reach the subscribers in one order.
    std::lock_guard lock(m_mutex);
    std::size_t reached = 0;
    for (const auto &subscriber : m_subscribers) {
        if (!subscriber->wants(event, paneID))
            continue;
        subscriber->queue(line);
        ++reached;
    }
    return reached;
}

} // namespace velquin::tmuxherdr
