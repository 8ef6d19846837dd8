/*
 * Lets a timer and a stop request race to fire one shared wake-up.
 */
#include "HerdrClient/Support/Async/Sleeper.h"

#include "HerdrClient/Support/Async/Wakeup.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace velquin {

Task<bool> TimerSleeper::sleep(std::chrono::nanoseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    Wakeup wakeup;
    // Rounds up so the pause is not cut short (1.2 ms becomes 2 ms); negative durations count as
    // zero.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, {}));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), [wakeup] { wakeup.fire(); });
    // request_stop() may run on any thread; fire() hops to the main thread.
    auto fireOnStop = [wakeup] { wakeup.fire(); };
    std::stop_callback onStop(stop, fireOnStop);
    co_await wakeup;
    // A stop that arrives after the timer but before this line still yields false.
    co_return !stop.stop_requested();
}

} // namespace velquin
