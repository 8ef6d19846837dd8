#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "HerdrClient/Support/Async/Wakeup.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace velquin {

// An unbounded queue with one consumer on the main thread. Producers on any thread hand their
// elements over through the main thread's event queue; next() resolves with the next element,
// or with nothing once the queue is finished and drained.
template <typename T>
class AsyncQueue {
public:
    AsyncQueue() : m_state(std::make_shared<State>()) {}
    ~AsyncQueue() { finish(); }
    AsyncQueue(const AsyncQueue &) = delete;
    AsyncQueue &operator=(const AsyncQueue &) = delete;

    // Any thread. Elements pushed after finish() are dropped.
    void push(T element) const
    {
        post([element = std::move(element)](State &state) mutable {
            if (!state.finished)
                state.elements.push_back(std::move(element));
        });
    }

    // Any thread. The consumer receives what was pushed before, then the end.
    void finish() const
    {
        post([](State &state) { state.finished = true; });
    }

    // Main thread, one consumer at a time.
    [[nodiscard]] Task<std::optional<T>> next()
    {
        std::shared_ptr<State> state = m_state;
        while (state->elements.empty() && !state->finished) {
            Wakeup wakeup;
            state->wakeup = wakeup;
            co_await wakeup;
        }
        if (state->elements.empty())
            co_return std::nullopt;
        T element = std::move(state->elements.front());
        state->elements.pop_front();
        co_return element;
    }

private:
    struct State {
        std::deque<T> elements;
        bool finished = false;
        std::optional<Wakeup> wakeup;
    };

    template <typename Change>
    void post(Change change) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state, change = std::move(change)]() mutable {
                change(*state);
                if (auto wakeup = std::exchange(state->wakeup, std::nullopt))
                    wakeup->fire();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace velquin
