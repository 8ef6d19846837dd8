#pragma once

#include "HerdrClient/Support/Async/Clock.h"

namespace velquin::test {

// Virtual wall-clock time that moves only when a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'800'000'000))) : m_now(start) {}
    TimePoint now() const override { return m_now; }
    void set(TimePoint time) { m_now = time; }
    void advance(std::chrono::nanoseconds by) { m_now += std::chrono::duration_cast<TimePoint::duration>(by); }

private:
    TimePoint m_now;
};

} // namespace velquin::test
