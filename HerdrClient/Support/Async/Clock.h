#pragma once

#include <chrono>

namespace velquin {

using TimePoint = std::chrono::system_clock::time_point;

// Wall-clock time, injected so that grace periods and ages can be tested in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Seconds since the Unix epoch as a double, the form in which files and herdr carry times.
inline double secondsSinceEpoch(TimePoint time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace velquin
