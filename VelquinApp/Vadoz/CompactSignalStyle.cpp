/*
 * Turns a signal snapshot and a moment in time into a look, keeping no state, so a caller must ask
 * again as time passes to see a status fade.
 */
#include "VelquinApp/Vadoz/CompactSignalStyle.h"

#include <algorithm>
#include <chrono>

namespace velquin {

CompactSignalStyle CompactSignalStyle::resolve(const CompactSignalSnapshot &snapshot, TimePoint date)
{
    if (snapshot.enteredAt) {
        const double elapsed = std::max(0.0, std::chrono::duration<double>(date - *snapshot.enteredAt).count());
        const bool faded = (snapshot.status == RollupStatus::done && elapsed >= 60.0) ||
                           (snapshot.status == RollupStatus::idle && elapsed >= 10.0);
        if (faded)
            return CompactSignalStyle{RollupStatus::idle, 28.0, 0.3};
    }
    // Width stops growing at five agents and a count of zero is drawn as one: 0 and 1 give 40, 3
    // gives 52, 9 gives 64.
    const auto clamped = std::clamp<std::int64_t>(snapshot.count, 1, 5);
    return CompactSignalStyle{snapshot.status, 40.0 + 6.0 * static_cast<double>(clamped - 1), 1.0};
}

} // namespace velquin
