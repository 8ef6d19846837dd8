#pragma once

#include <chrono>
#include <stop_token>

namespace velquin {

// Blocks a worker thread between reconnect attempts. A stop request ends the pause at once.
class BackoffSleeping {
public:
    virtual ~BackoffSleeping() = default;
    // True when the whole duration passed, false when `stop` ended it (or was already stopped).
    virtual bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) = 0;
};

// Sleeps in real time on a condition variable that the stop request wakes.
class ThreadBackoffSleeper final : public BackoffSleeping {
public:
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

} // namespace velquin
