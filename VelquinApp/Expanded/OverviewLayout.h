#pragma once

#include "VelquinApp/Runtime/SessionRuntime.h"

#include <cstddef>
#include <optional>
#include <string>

namespace velquin {

// Which elements of the overview show, top to bottom, for a connection state and an agent count.
namespace OverviewLayout {

enum class BoardSlot { loadingPlaceholder, nothing, board };

struct Elements {
    bool connectionProblem = false;
    // Discovery failed and nothing runs: its reason stands where the loading rows would.
    bool discoveryProblem = false;
    bool jumpNotice = false;
    BoardSlot boardSlot = BoardSlot::board;
    bool emptyState = false;
    bool shortcutWarning = false;
    bool updateNotice = false;
    friend bool operator==(const Elements &, const Elements &) = default;
};

Elements elements(SessionRuntime::Connection connection, std::size_t itemCount, bool hasJumpNotice, bool hotkeyConflict,
                  bool hasUpdateNotice, bool hasDiscoveryProblem = false);

inline constexpr const char *unreachableText = "herdr isn't reachable. Is the server running?";
inline constexpr const char *staleDataNote = "No asks shown from old data";
// Stands in when nobody said which chords were refused.
inline constexpr const char *shortcutWarningText =
    "Another program holds an agent shortcut, so Velquin could not claim it. Choose other chords in Settings → "
    "Display & keyboard.";

// The connection banner's text: the reason the unreachable session gave, when it gave one of its
// own, and otherwise the plain unreachable text.
std::string connectionProblemText(const std::optional<std::string> &reason);

// The stale-data line names where the unreachable herdr lives: "Local herdr · <socket path> ·
// retrying", "Remote herdr · ssh <target> · retrying", or "herdr · retrying" when unknown.
std::string staleDataLine(const std::optional<std::string> &endpoint);

} // namespace OverviewLayout
} // namespace velquin
