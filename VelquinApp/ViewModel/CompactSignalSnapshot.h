#pragma once

#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <cstdint>
#include <optional>

namespace velquin {

// What the collapsed pill shows at one instant.
struct CompactSignalSnapshot {
    RollupStatus status = RollupStatus::unknown;
    std::int64_t count = 0;
    // Absent when the tracker does not hold this status.
    std::optional<TimePoint> enteredAt;
    std::int64_t triggerRevision = 0;

    friend bool operator==(const CompactSignalSnapshot &, const CompactSignalSnapshot &) = default;
};

} // namespace velquin
