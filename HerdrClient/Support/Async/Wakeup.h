#pragma once

#include <coroutine>
#include <memory>

namespace velquin {

// A one-shot wake-up for a single awaiting coroutine on the main thread. fire() may be called
// from any thread and any number of times; the waiter is resumed at most once, always through
// the main thread's event queue, never inline inside the caller of fire().
class Wakeup {
public:
    Wakeup();

    void fire() const;
    // True once a fire() has been delivered on the main thread.
    bool fired() const;

    struct Awaiter {
        std::shared_ptr<struct WakeupState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<struct WakeupState> m_state;
};

} // namespace velquin
