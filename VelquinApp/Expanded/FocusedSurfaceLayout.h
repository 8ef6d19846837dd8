#pragma once

#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/State/RollupStatus.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The focused card's content, top to bottom, and the one shelf pinned under it.
namespace FocusedSurfaceLayout {

inline constexpr const char *loadingText = "Loading agent…";
inline constexpr const char *terminalFallbackWarning =
    "No structured prompt was detected. Drive the selected terminal manually.";

struct Input {
    bool hasSelectedItem = false;
    std::optional<RollupStatus> itemStatus; // the selected item's own status
    bool hasGoneCard = false;
    bool hasJumpNotice = false;
    bool hasRefusalNotice = false;
    // Why the person's last press sent nothing.
    bool hasPressNotice = false;
    bool hasReceipt = false;
    // An answer is on its way: its note takes the receipt's place.
    bool hasSendingNote = false;
    // herdr took an answer the agent has not: its note takes the receipt's place, over the prompt.
    bool hasNotTakenNote = false;
    bool hasEscalation = false;
    bool escalationCanAnswer = false;
    bool escalationSent = false;
    std::optional<RollupStatus> selectedStatus;
    FocusedPaneSurfaceKind surfaceKind = FocusedPaneSurfaceKind::unknown;
    std::optional<PaneInteractionState> interactionState;
    bool hasRecommendedOrder = false;
};

enum class Element {
    loading,
    goneCard,
    jumpNotice,
    sessionHeader,
    refusalBanner,
    receiptNote,
    escalationCard,
    paneContent
};
std::vector<Element> content(const Input &input);

enum class ShelfKind {
    none,
    backRow,
    hideRow,
    escalationShelf,
    interactionActionShelf,
    terminalFallbackShelf,
    idlePromptShelf,
    workingAgentActionShelf,
};

struct Shelf {
    ShelfKind kind = ShelfKind::none;
    // For the interaction action shelf: the prompt is a pi prompt (a recommended order exists and
    // the prompt's kind is known).
    bool isPi = false;
    // A new identity gets a fresh shelf: the prompt's fingerprint, or the working agent.
    std::string identity;
    friend bool operator==(const Shelf &, const Shelf &) = default;
};
// `selectedItemID` identifies the working shelf.
Shelf shelf(const Input &input, const std::string &selectedItemID);
// The press notice stands at the top of the shelf, under the answers pressed: only with a shelf.
bool showsPressNotice(const Input &input, const Shelf &shelf);

} // namespace FocusedSurfaceLayout
} // namespace velquin
