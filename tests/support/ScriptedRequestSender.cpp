#include "support/ScriptedRequestSender.h"

#include "HerdrClient/Protocol/HerdrError.h"

#include <utility>

namespace velquin::test {

void ScriptedRequestSender::Gate::open()
{
    m_open = true;
    std::vector<Wakeup> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto &wakeup : waiting)
        wakeup.fire();
}

Task<JSONValue> ScriptedRequestSender::request(std::string method, JSONValue params, std::string id)
{
    m_requests.push_back(
        Request{method, params, std::move(id), m_clock ? std::optional<TimePoint>(m_clock->now()) : std::nullopt});
    std::shared_ptr<Gate> gate;
    if (auto held = m_gates.find(method); held != m_gates.end() && !held->second.empty()) {
        gate = held->second.front();
        held->second.pop_front();
    }
    if (gate) {
        ++gate->m_reached;
        if (!gate->m_open) {
            Wakeup wakeup;
            gate->m_waiting.push_back(wakeup);
            co_await wakeup;
        }
    }
    // Tests keep the sender alive until every request they started has finished.
    co_return resolve(method, params);
}

JSONValue ScriptedRequestSender::resolve(const std::string &method, const JSONValue &params)
{
    if (auto queued = m_oneShots.find(method); queued != m_oneShots.end() && !queued->second.empty()) {
        auto next = std::move(queued->second.front());
        queued->second.pop_front();
        return next();
    }
    if (auto handler = m_handlers.find(method); handler != m_handlers.end())
        return handler->second(params);
    throw HerdrError::api("unscripted", "no answer scripted for " + method);
}

void ScriptedRequestSender::answer(const std::string &method, JSONValue result)
{
    m_oneShots[method].push_back([result = std::move(result)] { return result; });
}

void ScriptedRequestSender::fail(const std::string &method, std::exception_ptr error)
{
    m_oneShots[method].push_back([error]() -> JSONValue { std::rethrow_exception(error); });
}

void ScriptedRequestSender::setHandler(const std::string &method, Handler handler)
{
    m_handlers[method] = std::move(handler);
}

void ScriptedRequestSender::accept(const std::string &method)
{
    setHandler(method, [](const JSONValue &) { return JSONValue::object({{"ok", true}}); });
}

std::shared_ptr<ScriptedRequestSender::Gate> ScriptedRequestSender::holdNext(const std::string &method)
{
    auto gate = std::make_shared<Gate>();
    m_gates[method].push_back(gate);
    return gate;
}

std::vector<ScriptedRequestSender::Request> ScriptedRequestSender::requests(const std::string &method) const
{
    std::vector<Request> matching;
    for (const auto &request : m_requests) {
        if (request.method == method)
            matching.push_back(request);
    }
    return matching;
}

std::vector<std::string> ScriptedRequestSender::methods() const
{
    std::vector<std::string> names;
    for (const auto &request : m_requests)
        names.push_back(request.method);
    return names;
}

} // namespace velquin::test
