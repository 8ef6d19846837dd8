#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velquin::test {

// Thrown when a task did not finish within the watchdog's limit.
class TaskTimedOut : public std::runtime_error {
public:
    TaskTimedOut() : std::runtime_error("task did not finish before the watchdog fired") {}
};

namespace detail {

template <typename T>
struct AwaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

struct Nothing {};

} // namespace detail

// Runs the event loop until the task finishes; returns its value or rethrows its exception.
// QCoro's own waitFor hangs for ever when the task throws, so tests use this instead.
template <typename T>
T awaitTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    using Stored = std::conditional_t<std::is_void_v<T>, detail::Nothing, T>;
    auto state = std::make_shared<detail::AwaitState<Stored>>();
    auto wrapped = [](Task<T> inner, std::shared_ptr<detail::AwaitState<Stored>> s) -> Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                s->value.emplace();
            } else {
                T value = co_await inner;
                s->value.emplace(std::move(value));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    };
    auto driver = wrapped(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        watchdog.start(limit);
        loop.exec();
        state->loop = nullptr;
        if (timedOut && !state->done)
            throw TaskTimedOut();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Delivers every queued call and timer that is already due, without waiting.
void processPendingEvents();

} // namespace velquin::test
