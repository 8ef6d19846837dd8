#pragma once

#include <cstdint>

namespace velquin {

// How long a session's snapshot loop sleeps before its next poll.
namespace SnapshotPollingPolicy {

struct SessionContext {
    bool isVisible; // the session's agents are currently shown by the display
    bool isRemote;  // the session lives on another machine

    friend bool operator==(const SessionContext &, const SessionContext &) = default;
};

inline constexpr SessionContext visibleLocal{.isVisible = true, .isRemote = false};

// The sleep before the next poll, in nanoseconds: from 0.65 s (someone needs the user) up to
// 7.5 s (an idle session that is hidden and remote).
std::uint64_t nanoseconds(bool isExpanded, bool hasBlockedPanes, bool hasWorkingPanes, bool isUnavailable,
                          SessionContext context) noexcept;

} // namespace SnapshotPollingPolicy

} // namespace velquin
