#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquin::tmuxherdr {

// The subscribers of events.subscribe and their queues of event lines.
class EventHub {
public:
    struct Subscription {
        std::string type;
        std::optional<std::string> paneID;
    };

    class Subscriber {
    public:
        explicit Subscriber(std::vector<Subscription> subscriptions);
        ~Subscriber();
        Subscriber(const Subscriber &) = delete;
        Subscriber &operator=(const Subscriber &) = delete;

        // An eventfd that becomes readable when lines are queued.
        int wakeFD() const { return m_wake; }
        // Takes every queued line (each ends in a newline).
        std::vector<std::string> take();

    private:
        friend class EventHub;
        bool wants(const std::string &event, const std::optional<std::string> &paneID) const;
        void queue(std::string line);

        std::vector<Subscription> m_subscriptions;
        std::mutex m_mutex;
        std::deque<std::string> m_lines;
        int m_wake = -1;
    };

    std::shared_ptr<Subscriber> subscribe(std::vector<Subscription> subscriptions);
    void unsubscribe(const std::shared_ptr<Subscriber> &subscriber);

    // herdr names its events with underscores ("pane_agent_status_changed") and subscriptions
    // with dots ("pane.agent_status_changed"); a subscription with a pane id gets only that
    // pane's events. Returns how many subscribers the event reached.
    std::size_t push(const std::string &event, const JSONValue &data);

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
};

} // namespace velquin::tmuxherdr
