#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <optional>

namespace velquin {

// Times since 1970 as files carry them (seconds or milliseconds, doubles), made a point in time.
// Absent for NaN, infinities and values outside the range a TimePoint can hold, so a hostile file
// never overflows the clock's integer representation; callers fall back to their own defined
// value. Whole units convert exactly; only the fraction is rounded to the clock's resolution.
std::optional<TimePoint> timePointFromEpochSeconds(double seconds);
std::optional<TimePoint> timePointFromEpochMilliseconds(double milliseconds);

// `to` minus `from` in seconds. Exact for differences a TimePoint can hold; a difference that
// would overflow it is computed in floating point instead, so it is never undefined.
double secondsBetween(TimePoint from, TimePoint to);

} // namespace velquin
