/*
 * Converts between time points and seconds counted from a fixed reference date, going through Unix
 * seconds on the way back. Only that way back can fail.
 */
#include "ScreenSaveKit/ScreenSaveDate.h"

#include "HerdrClient/State/EpochSeconds.h"

#include <chrono>
#include <cmath>

namespace velquin {

namespace {

const TimePoint referenceDate{std::chrono::seconds(static_cast<long long>(referenceDateUnixSeconds))};

} // namespace

double secondsSinceReferenceDate(TimePoint time) { return secondsBetween(referenceDate, time); }

std::optional<TimePoint> timePointFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Whole seconds are added exactly; only the fraction is rounded to the clock's resolution.
    const double whole = std::trunc(seconds);
    const std::optional<TimePoint> wholeTime = timePointFromEpochSeconds(whole + referenceDateUnixSeconds);
    if (!wholeTime)
        return std::nullopt;
    // Truncation gives the fraction the sign of the whole: -1.25 splits into -1 and -0.25, so
    // adding both is right before the reference date too.
    const auto fraction =
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds - whole));
    return *wholeTime + fraction;
}

} // namespace velquin
