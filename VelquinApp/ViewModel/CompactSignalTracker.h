#pragma once

#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <optional>

namespace velquin {

// When the collapsed pill's status began and how often it was changed or re-triggered; kept by the
// view model between observation rounds.
struct CompactSignalTracker {
    std::optional<RollupStatus> status;
    std::optional<TimePoint> enteredAt;
    std::int64_t triggerRevision = 0;

    // One observation round: a changed status, a newly blocked pane while blocked and a newly
    // finished pane while done each restart the clock and raise the revision exactly once.
    CompactSignalTracker advanced(RollupStatus current, TimePoint now, bool hasNewlyBlocked,
                                  bool hasNewlyFinished) const;

    friend bool operator==(const CompactSignalTracker &, const CompactSignalTracker &) = default;
};

} // namespace velquin
