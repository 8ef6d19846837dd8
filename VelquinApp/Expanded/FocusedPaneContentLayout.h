#pragma once

#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/State/RollupStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the focused card's body shows: one branch per status, and for a blocked agent its notices
// and prompt, top to bottom. The changed-prompt notice comes first, above the new prompt: under a
// tall prompt it would be out of the panel's sight, and the press it answers would seem to vanish.
namespace FocusedPaneContentLayout {

inline constexpr const char *readingText = "Reading live prompt…";
inline constexpr const char *noStructuredPromptText =
    "No structured prompt was detected. Manual controls remain available.";
inline constexpr const char *changedHeadline =
    "The interaction changed before the response was sent. Nothing was sent.";
inline constexpr const char *changedDetailText = "The pane now shows a different prompt.";
inline constexpr const char *draftKeptText = "Your draft is kept.";
inline constexpr const char *reReadTitle = "↻ Re-read live ask";
inline constexpr const char *idleHeading = "Ready for a new task";
inline constexpr const char *idleDetail = "Send a prompt below without leaving the vadoz.";
inline constexpr const char *noPendingText = "No pending prompt was detected.";

enum class Branch { blocked, workingOutput, doneSummary, idleInvitation, noPendingPrompt };
Branch branch(RollupStatus status);

enum class Element {
    changedNote,
    reReadRow,
    staleDraftBanner,
    readingSpinner,
    detailView,
    noStructuredPrompt,
    errorBanner
};

struct BlockedInput {
    std::optional<PaneInteractionState> state;
    // The reply held when the agent's last answer came back as "the prompt changed"; the model
    // records it from the coordinator's typed outcome.
    std::optional<std::string> changedUnderYou;
};
std::vector<Element> blockedElements(const BlockedInput &input);
// "Draft: " and the held text; none when it is empty.
std::optional<std::string> changedFootnote(const std::string &changedText);
// The notice's second line: that the prompt changed, and that the draft is kept only when one was
// typed.
std::string changedDetail(const std::string &changedText);

} // namespace FocusedPaneContentLayout
} // namespace velquin
