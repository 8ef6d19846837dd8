#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <optional>

namespace velquin {

// The screen-saver files carry times as seconds since 2001-01-01 00:00:00 UTC, as doubles.
inline constexpr double referenceDateUnixSeconds = 978'307'200;

double secondsSinceReferenceDate(TimePoint time);
// Absent for NaN, infinities and times a TimePoint cannot hold.
std::optional<TimePoint> timePointFromReferenceSeconds(double seconds);

} // namespace velquin
