#pragma once

#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/ViewModel/CompactSignalSnapshot.h"

namespace velquin {

// The resolved look of the collapsed pill.
struct CompactSignalStyle {
    // The snapshot's status, or idle once a finished or idle status has faded.
    RollupStatus visualStatus = RollupStatus::unknown;
    double width = 40.0;
    double opacity = 1.0;

    // Done fades after 60 s, idle after 10 s; a clock set back counts as no time passed.
    static CompactSignalStyle resolve(const CompactSignalSnapshot &snapshot, TimePoint date);

    friend bool operator==(const CompactSignalStyle &, const CompactSignalStyle &) = default;
};

} // namespace velquin
