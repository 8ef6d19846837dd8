#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace velquin {

// A floating-point amount (seconds of an age, a pause) as an integer: NaN and negatives give 0,
// values beyond the integer's range give its largest value, the rest are truncated.
template <typename Integer>
Integer saturatedNonNegative(double value)
{
    static_assert(std::is_integral_v<Integer>);
    if (std::isnan(value) || value <= 0.0)
        return 0;
    // The largest value as a double may round up past the range, so compare with >=.
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

} // namespace velquin
