#pragma once

#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What each group of the answer shelf shows, which of its controls are live, and what they send.
namespace ShelfControlsState {

// A typed answer as it is sent: trimmed at both ends; none when nothing is left.
std::optional<std::string> submittableText(const std::string &reply);

// --- question row and composer ---------------------------------------------------------------
struct QuestionRow {
    bool addContext = false;
    bool stepper = false;
    std::optional<std::int64_t> chooseSelectedIndex;
    std::string chooseSelectedHelp;
    bool submit = false;
    std::string submitHelp;
    bool menu = false;
    friend bool operator==(const QuestionRow &, const QuestionRow &) = default;
};
QuestionRow questionRow(const PendingInteraction &interaction);
// "2 / 5", or "Steps" when the prompt doesn't say where it is.
std::string compactProgress(const PendingInteraction &interaction);
std::string navigatorAccessibleName(const PendingInteraction &interaction);

enum class MenuItem { backToChoices, divider, cancelQuestionFlow };
std::vector<MenuItem> interactionMenu(const PendingInteraction &interaction, bool includesBackToChoices);

struct Composer {
    bool fieldEnabled = false;
    bool sendEnabled = false;
    friend bool operator==(const Composer &, const Composer &) = default;
};
Composer composer(PaneInteractionPhase phase, const std::string &reply);

// --- approval row ----------------------------------------------------------------------------
struct ApprovalRow {
    bool deny = false;
    std::optional<std::int64_t> persistIndex;
    std::string persistTitle; // "Allow Always" or "Allow Prefix"
    bool allowOnce = false;
    bool allowOnceIsDefault = false;
    friend bool operator==(const ApprovalRow &, const ApprovalRow &) = default;
};
ApprovalRow approvalRow(const PendingInteraction &interaction, bool hasFloor, PaneInteractionPhase phase);
inline constexpr const char *allowOnceTitle = "Allow Once \u21B5";

// --- pi rows ---------------------------------------------------------------------------------
struct PiCounts {
    std::optional<std::int64_t> textEntryIndex;
    std::optional<std::int64_t> submitIndex;
    std::int64_t questionCount = 0;
    std::int64_t unansweredCount = 0;
    friend bool operator==(const PiCounts &, const PiCounts &) = default;
};
PiCounts piCounts(const PendingInteraction &interaction);

struct PiInput {
    PendingInteraction interaction;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    bool hasFloor = false;
    bool floorArmed = true;
    std::string reply;
};
struct PiTextRow {
    bool shown = false;
    std::int64_t choiceIndex = 0;
    bool fieldEnabled = false;
    bool backToChoices = false;
    bool sendEnabled = false;
    friend bool operator==(const PiTextRow &, const PiTextRow &) = default;
};
PiTextRow piTextRow(const PiInput &input);
struct PiSubmitRow {
    bool shown = false;
    bool previousEnabled = false;
    std::string title;
    bool submitEnabled = false;
    bool submitIsDefault = false;
    friend bool operator==(const PiSubmitRow &, const PiSubmitRow &) = default;
};
PiSubmitRow piSubmitRow(const PiInput &input);

// --- terminal fallback -----------------------------------------------------------------------
struct TerminalKey {
    const char *title;
    const char *key; // herdr's key name for pane.send_keys
};
// The "More" menu's keys in menu order: the four arrows, then Return, Space and Escape.
const std::array<TerminalKey, 7> &terminalKeys();

} // namespace ShelfControlsState
} // namespace velquin
