#pragma once

#include "HerdrClient/State/RollupStatus.h"

namespace velquin {

// Which focused-card surface fits the selected pane (idle before done, unlike RollupStatus).
enum class FocusedPaneSurfaceKind { blocked, working, idle, done, unknown };

// Blocked, working and idle cards carry an action shelf.
inline bool hasActionShelf(FocusedPaneSurfaceKind kind)
{
    return kind == FocusedPaneSurfaceKind::blocked || kind == FocusedPaneSurfaceKind::working ||
           kind == FocusedPaneSurfaceKind::idle;
}

inline FocusedPaneSurfaceKind focusedPaneSurfaceKind(RollupStatus status)
{
    switch (status) {
    case RollupStatus::blocked: return FocusedPaneSurfaceKind::blocked;
    case RollupStatus::working: return FocusedPaneSurfaceKind::working;
    case RollupStatus::done: return FocusedPaneSurfaceKind::done;
    case RollupStatus::idle: return FocusedPaneSurfaceKind::idle;
    case RollupStatus::unknown: break;
    }
    return FocusedPaneSurfaceKind::unknown;
}

} // namespace velquin
