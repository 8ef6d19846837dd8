#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/VelquinError.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// A refused or unfinished answer. Every case has a user-facing sentence, which is also what().
class InteractionResponderError : public VelquinError {
public:
    enum class Kind {
        staleInteraction,               // the prompt changed before sending (expected, actual)
        unsupportedIntent,              // the prompt's kind does not take the intent (interactionKind, intent)
        choiceCursorDidNotSettle,       // the cursor was not seen steady on the target (targetIndex)
        submitConfirmationDidNotSettle, // the confirmation screen did not hold still
        choiceCursorOnAnotherOption,    // the cursor reached the target's place on another row
                                        // (targetIndex, wantedLabel, cursorLabel)
    };

    static InteractionResponderError staleInteraction(InteractionFingerprint expected, PendingInteraction actual);
    static InteractionResponderError unsupportedIntent(InteractionKind kind, InteractionResponseIntent intent);
    // `seen`: where keys already moved the cursor, the screen last read after them.
    static InteractionResponderError choiceCursorDidNotSettle(std::int64_t targetIndex,
                                                              std::optional<PendingInteraction> seen = std::nullopt);
    // The cursor moved onto an option whose row the agent does not draw in its pane: not checked,
    // so not confirmed.
    static InteractionResponderError choiceCursorOffScreen(std::int64_t targetIndex, const std::string &wantedLabel,
                                                           std::optional<PendingInteraction> seen);
    static InteractionResponderError submitConfirmationDidNotSettle();
    static InteractionResponderError choiceCursorOnAnotherOption(std::int64_t targetIndex, std::string wantedLabel,
                                                                 std::string cursorLabel, PendingInteraction seen);

    // The user-facing sentence.
    std::string description() const { return what(); }

    friend bool operator==(const InteractionResponderError &lhs, const InteractionResponderError &rhs);

    Kind kind;
    InteractionFingerprint expected; // staleInteraction
    // staleInteraction (always present there); the screen read after the cursor moved, where one was
    std::optional<PendingInteraction> actual;
    InteractionKind interactionKind = InteractionKind::unknown; // unsupportedIntent
    std::optional<InteractionResponseIntent> intent;            // unsupportedIntent (always present there)
    std::int64_t targetIndex = 0;                               // choiceCursorDidNotSettle, ...OnAnotherOption
    std::string wantedLabel;                                    // choiceCursorOnAnotherOption
    std::string cursorLabel;                                    // choiceCursorOnAnotherOption

private:
    explicit InteractionResponderError(Kind kind, std::string sentence);
};

} // namespace velquin
