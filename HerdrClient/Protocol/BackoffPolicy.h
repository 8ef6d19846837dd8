#pragma once

namespace velquin {

// How long to wait before each retry: base, then base × multiplier^(attempt − 1), never more
// than max. All in seconds.
struct BackoffPolicy {
    double base = 0.25;
    double max = 5.0;
    double multiplier = 2.0;

    // 0.25, 0.5, 1, 2, 4, then 5 s for every later attempt.
    static BackoffPolicy defaultPolicy() { return BackoffPolicy{0.25, 5.0, 2.0}; }

    // Seconds before retry number `attempt` (counted from 1); 0 for an attempt below 1.
    double delay(int attempt) const;

    friend bool operator==(const BackoffPolicy &, const BackoffPolicy &) = default;
};

} // namespace velquin
