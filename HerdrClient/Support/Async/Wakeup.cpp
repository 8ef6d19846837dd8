/*
 * Keeps the fired flag and the waiting coroutine in shared state, which each queued call holds
 * alive even after the Wakeup is gone.
 */
#include "HerdrClient/Support/Async/Wakeup.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velquin {

// Touched only on the main thread: fire() hops there before reading or writing it.
struct WakeupState {
    std::coroutine_handle<> waiter;
    bool fired = false;
};

Wakeup::Wakeup() : m_state(std::make_shared<WakeupState>()) {}

void Wakeup::fire() const
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state] {
            if (state->fired)
                return;
            // Stays set, so a later co_await finds it through await_ready() and does not suspend.
            state->fired = true;
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

bool Wakeup::fired() const { return m_state->fired; }

bool Wakeup::Awaiter::await_ready() const noexcept { return state->fired; }

// One slot: a second waiter would replace the first, which would never resume.
void Wakeup::Awaiter::await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }

} // namespace velquin
