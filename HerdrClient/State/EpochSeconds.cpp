#include "HerdrClient/State/EpochSeconds.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace velquin {

namespace {

using Tick = TimePoint::duration;

// `count` units of `ticksPerUnit` ticks each, when the result surely fits a TimePoint.
std::optional<TimePoint> timePointFromUnits(double count, std::int64_t ticksPerUnit)
{
    // A little inside the exact limit, so that no rounding below can reach it.
    const double limit = static_cast<double>(Tick::max().count()) / static_cast<double>(ticksPerUnit) * 0.999;
    if (!std::isfinite(count) || std::fabs(count) >= limit)
        return std::nullopt;
    const double whole = std::trunc(count);
    const auto wholeTicks = static_cast<std::int64_t>(whole) * ticksPerUnit;
    const auto fractionTicks = std::llround((count - whole) * static_cast<double>(ticksPerUnit));
    return TimePoint(Tick(wholeTicks + fractionTicks));
}

constexpr std::int64_t ticksPer(std::intmax_t num, std::intmax_t den)
{
    // Ticks in num/den seconds.
    return static_cast<std::int64_t>(Tick::period::den * num / (Tick::period::num * den));
}

} // namespace

std::optional<TimePoint> timePointFromEpochSeconds(double seconds)
{
    return timePointFromUnits(seconds, ticksPer(1, 1));
}

std::optional<TimePoint> timePointFromEpochMilliseconds(double milliseconds)
{
    return timePointFromUnits(milliseconds, ticksPer(1, 1000));
}

double secondsBetween(TimePoint from, TimePoint to)
{
    Tick::rep difference = 0;
    if (!__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &difference))
        return std::chrono::duration<double>(Tick(difference)).count();
    return secondsSinceEpoch(to) - secondsSinceEpoch(from);
}

} // namespace velquin
