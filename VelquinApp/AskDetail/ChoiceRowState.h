#pragma once

#include "HerdrClient/Interaction/InteractionDisplayChoice.h"
#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "VelquinApp/AskDetail/AskDetailTone.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// What the rows of one prompt share.
struct ChoiceRowContext {
    bool choicesAreActionable = false;
    std::optional<std::string> selectedChoicePreview;
    PaneInteractionPhase phase = PaneInteractionPhase::idle;
    bool floorPresent = false;
    bool floorArmed = true;
    // The prompt has not been on the screen for the settle time yet.
    bool settling = false;
    // The choice the agent marks as its recommended answer.
    std::optional<std::int64_t> recommended = std::nullopt;

    static ChoiceRowContext of(const InteractionDisplayModel &display, PaneInteractionPhase phase, bool floorPresent,
                               bool floorArmed, std::optional<std::int64_t> recommended = std::nullopt);

    friend bool operator==(const ChoiceRowContext &, const ChoiceRowContext &) = default;
};

// One answer row of the plain layout, decided from its choice; hover is the widget's.
struct ChoiceRowState {
    // A button answers on a click; a static row does nothing; a text entry row carries a field.
    enum class Kind { button, staticRow, textEntry };

    std::int64_t index = 0;
    Kind kind = Kind::staticRow;
    std::optional<std::string> identifier; // "interaction-choice-<index>", buttons only
    bool isDisabled = false;
    std::optional<std::string> toolTip;
    std::string number; // "1."
    bool isSelected = false;
    // Shown as the recommended answer, its label without the agent's marker. Never under a hard
    // floor, whose approval no key answers.
    bool isRecommended = false;
    // Drawn as not answerable now: disabled, or its prompt still settling (whose rows still take a
    // press, for the model's gate to judge).
    bool isDimmed = false;
    // Present for a multi-select prompt: whether the box is ticked.
    std::optional<bool> checkBox;
    std::string label;
    std::optional<std::string> description;
    bool descriptionMonospaced = false;
    bool descriptionSelectable = false;
    std::optional<std::string> tagText;
    std::optional<std::string> tagSymbol;
    // Under the main line, after a hairline divider.
    std::optional<std::string> previewText;
    bool outlined = false;
    std::string accessibleLabel;
    // Sent by a click on a button row.
    std::optional<InteractionResponseIntent> clickIntent;

    friend bool operator==(const ChoiceRowState &, const ChoiceRowState &) = default;
};

// `shortcut` is the user's shortcut label for this choice, if any.
ChoiceRowState choiceRowState(const InteractionDisplayChoice &choice, const ChoiceRowContext &context,
                              const std::optional<std::string> &shortcut);

// The row's fill: ticked, then selected, then hovered, else elevated.
AskDetailTone choiceRowFill(const ChoiceRowState &row, std::optional<std::int64_t> hoveredChoiceIndex);

// The one-line answer field and its Submit button. A prompt still settling on the screen keeps its
// field for typing but takes no Submit.
struct TextEntryState {
    bool fieldEnabled = false;
    // Judged on the untrimmed draft: only spaces still enable it.
    bool submitEnabled = false;

    friend bool operator==(const TextEntryState &, const TextEntryState &) = default;
};

TextEntryState textEntryState(PaneInteractionPhase phase, const std::string &draft, bool settling);

// The draft as it is sent: trimmed of white space and line breaks; none when nothing is left.
std::optional<std::string> submittableText(const std::string &draft);

} // namespace velquin
