/*
 * Computes a capped exponential delay: by default attempt 6 gives 0.25 × 2^5 = 8, cut to 5.
 */
#include "HerdrClient/Protocol/BackoffPolicy.h"

#include <algorithm>
#include <cmath>

namespace velquin {

double BackoffPolicy::delay(int attempt) const
{
    if (attempt < 1)
        return 0;
    return std::min(max, base * std::pow(multiplier, attempt - 1));
}

} // namespace velquin
