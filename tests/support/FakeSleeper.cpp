/*
 * Suspends each sleeping task on a wakeup listed with its virtual end time, and fires those
 * wakeups as the clock is moved. Advancing alternates between setting the clock to the earliest
 * end and running events, so a resumed task can queue another sleep that still falls within the
 * same advance.
 */
#include "support/FakeSleeper.h"

#include "support/AwaitTask.h"

#include <algorithm>

namespace velquin::test {

Task<bool> FakeSleeper::sleep(std::chrono::nanoseconds duration, std::stop_token stop)
{
    m_requested.push_back(duration);
    if (stop.stop_requested())
        co_return false;
    Wakeup wakeup;
    const TimePoint end = m_clock.now() + std::chrono::duration_cast<TimePoint::duration>(duration);
    auto entry = m_pending.insert(m_pending.end(), Pending{end, wakeup, false});
    auto fireOnStop = [wakeup] { wakeup.fire(); };
    // If stop was requested since the check above, the callback runs right here in the
    // constructor, so the await still ends.
    std::stop_callback onStop(stop, fireOnStop);
    co_await wakeup;
    // The sleeper may be gone only if the test tore it down first; tests keep it alive.
    m_pending.erase(entry);
    co_return !stop.stop_requested();
}

void FakeSleeper::wakeDue()
{
    for (auto &pending : m_pending) {
        // A fired entry stays listed until its task resumes and erases it; the flag prevents a
        // second firing.
        if (!pending.woken && pending.end <= m_clock.now()) {
            pending.woken = true;
            pending.wakeup.fire();
        }
    }
    processPendingEvents();
}

std::list<FakeSleeper::Pending>::iterator FakeSleeper::earliestUnwoken()
{
    auto earliest = m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (!it->woken && (earliest == m_pending.end() || it->end < earliest->end))
            earliest = it;
    }
    return earliest;
}

void FakeSleeper::advance(std::chrono::nanoseconds by)
{
    const TimePoint target = m_clock.now() + std::chrono::duration_cast<TimePoint::duration>(by);
    processPendingEvents();
    for (;;) {
        auto earliest = earliestUnwoken();
        if (earliest == m_pending.end() || earliest->end > target)
            break;
        // An end already in the past must not move the clock backwards.
        m_clock.set(std::max(m_clock.now(), earliest->end));
        wakeDue();
    }
    m_clock.set(target);
    wakeDue();
}

bool FakeSleeper::advanceToNextWake()
{
    processPendingEvents();
    auto earliest = earliestUnwoken();
    if (earliest == m_pending.end())
        return false;
    advance(std::max(std::chrono::nanoseconds(0), earliest->end - m_clock.now()));
    return true;
}

} // namespace velquin::test
