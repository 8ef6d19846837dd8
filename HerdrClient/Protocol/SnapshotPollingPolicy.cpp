/*
 * Picks a base interval from the session's most pressing state, then stretches it for hidden or
 * remote sessions.
 */
#include "HerdrClient/Protocol/SnapshotPollingPolicy.h"

namespace velquin::SnapshotPollingPolicy {

std::uint64_t nanoseconds(bool isExpanded, bool hasBlockedPanes, bool hasWorkingPanes, bool isUnavailable,
                          SessionContext context) noexcept
{
    std::uint64_t base = 2'500'000'000;
    // The order is the priority: an unavailable session gets 1 s even with blocked panes.
    if (isUnavailable)
        base = 1'000'000'000;
    else if (hasBlockedPanes || (isExpanded && context.isVisible))
        base = 650'000'000;
    else if (hasWorkingPanes)
        base = 1'200'000'000;

    // The surcharges add up, so hidden and remote gives 3, not 4.
    std::uint64_t multiplier = 1;
    if (!context.isVisible)
        multiplier += 1;
    if (context.isRemote)
        multiplier += 1;
    return base * multiplier;
}

} // namespace velquin::SnapshotPollingPolicy
