#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Wakeup.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {

// A RequestSending that answers on the main thread from a script and records every request in
// arrival order. Unheld requests are answered at once (the task finishes before request()
// returns); a request can be held on a gate the test opens.
//
// How a request is answered, first match wins:
//   1. the oldest queued one-shot answer or failure for its method (answer / fail);
//   2. the handler for its method (setHandler / accept), which may throw to fail the request;
//   3. otherwise HerdrError.api("unscripted", "no answer scripted for <method>").
// Held requests are answered when their gate opens, from the script as it is then.
class ScriptedRequestSender final : public RequestSending {
public:
    struct Request {
        std::string method;
        JSONValue params;
        std::string id;
        std::optional<TimePoint> at; // the clock's time on arrival, when a clock was given
    };

    using Handler = std::function<JSONValue(const JSONValue &params)>;

    // Holds requests until opened. Once open, it stays open.
    class Gate {
    public:
        void open();
        bool isOpen() const { return m_open; }
        // Requests that reached the gate (waiting now or already let through).
        std::size_t reached() const { return m_reached; }

    private:
        friend class ScriptedRequestSender;
        bool m_open = false;
        std::size_t m_reached = 0;
        std::vector<Wakeup> m_waiting;
    };

    // `clock` (optional, must outlive the sender) stamps each request's arrival time.
    explicit ScriptedRequestSender(const Clock *clock = nullptr) : m_clock(clock) {}

    [[nodiscard]] Task<JSONValue> request(std::string method, JSONValue params, std::string id = "1") override;

    // One-shot answers, used in the order queued.
    void answer(const std::string &method, JSONValue result);
    void fail(const std::string &method, std::exception_ptr error);
    template <typename Error>
    void fail(const std::string &method, Error error)
    {
        fail(method, std::make_exception_ptr(std::move(error)));
    }
    // Standing answers.
    void setHandler(const std::string &method, Handler handler);
    // Answers every request of the method with {"ok":true}.
    void accept(const std::string &method);

    // The next request of `method` not yet held waits on the returned gate; successive calls hold
    // successive requests.
    std::shared_ptr<Gate> holdNext(const std::string &method);

    const std::vector<Request> &requests() const { return m_requests; }
    std::vector<Request> requests(const std::string &method) const;
    std::vector<std::string> methods() const;
    void clearRecord() { m_requests.clear(); }

private:
    JSONValue resolve(const std::string &method, const JSONValue &params);

    const Clock *m_clock;
    std::vector<Request> m_requests;
    std::map<std::string, std::deque<std::function<JSONValue()>>> m_oneShots;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, std::deque<std::shared_ptr<Gate>>> m_gates;
};

} // namespace velquin::test
