/*
 * Computes the next tracker value from the previous one without modifying it; the caller must
 * store the result for the next round.
 */
#include "VelquinApp/ViewModel/CompactSignalTracker.h"

namespace velquin {

CompactSignalTracker CompactSignalTracker::advanced(RollupStatus current, TimePoint now, bool hasNewlyBlocked,
                                                    bool hasNewlyFinished) const
{
    CompactSignalTracker next = *this;
    const bool unchanged = status.has_value() && *status == current;
    if (!unchanged) {
        next.status = current;
        next.enteredAt = now;
        next.triggerRevision += 1;
    }
    const bool retriggered =
        (current == RollupStatus::blocked && hasNewlyBlocked) || (current == RollupStatus::done && hasNewlyFinished);
    if (retriggered) {
        next.enteredAt = now;
        // A status change has already raised the revision: entering blocked with a newly blocked
        // pane goes from 4 to 5, not 6.
        if (unchanged)
            next.triggerRevision += 1;
    }
    return next;
}

} // namespace velquin
