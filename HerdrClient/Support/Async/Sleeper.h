#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <chrono>
#include <stop_token>

namespace velquin {

// Pauses an asynchronous loop. A stop request ends the pause at once.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Resolves true when the whole duration passed, false when the stop token ended it early
    // (or was already stopped). Always resumes through the main thread's event queue.
    [[nodiscard]] virtual Task<bool> sleep(std::chrono::nanoseconds duration, std::stop_token stop) = 0;
};

// Sleeps in real time over Qt's timers.
class TimerSleeper final : public Sleeper {
public:
    [[nodiscard]] Task<bool> sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

} // namespace velquin
