#include "HerdrClient/Protocol/BackoffSleeping.h"

#include <condition_variable>
#include <mutex>

namespace velquin {

bool ThreadBackoffSleeper::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Spurious wake-ups are absorbed: only the deadline or the stop request ends the wait.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace velquin
