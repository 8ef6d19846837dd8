#pragma once

#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Wakeup.h"
#include "support/FakeClock.h"

#include <chrono>
#include <list>
#include <vector>

namespace velquin::test {

// Sleeps in virtual time: a pause ends only when advance() moves the clock past its end, or
// when its stop token is stopped. Every requested duration is recorded for spacing checks.
class FakeSleeper final : public Sleeper {
public:
    explicit FakeSleeper(FakeClock &clock) : m_clock(clock) {}

    [[nodiscard]] Task<bool> sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;

    // Moves time forward in steps, waking each sleeper at its own end time and letting it run
    // (it may start the next sleep) before time moves on.
    void advance(std::chrono::nanoseconds by);
    // Advances just far enough to end the earliest pending sleep; false when none is pending.
    bool advanceToNextWake();

    std::size_t pendingCount() const { return m_pending.size(); }
    const std::vector<std::chrono::nanoseconds> &requestedDurations() const { return m_requested; }

private:
    struct Pending {
        TimePoint end;
        Wakeup wakeup;
        bool woken = false;
    };
    void wakeDue();
    std::list<Pending>::iterator earliestUnwoken();

    FakeClock &m_clock;
    std::list<Pending> m_pending;
    std::vector<std::chrono::nanoseconds> m_requested;
};

} // namespace velquin::test
