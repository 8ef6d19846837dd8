/*
 * Builds the errors that end an answer early. Each factory composes its sentence, passes it with a
 * kind through the private constructor to VelquinError, and then fills the payload fields that
 * callers may inspect. Fields a factory leaves alone keep their defaults, which lets equality
 * compare the whole set of payloads whatever the kind. Labels quoted in a sentence are shortened
 * for display.
 */
#include "HerdrClient/Interaction/InteractionResponderError.h"

#include "HerdrClient/Support/Text/DisplayText.h"

#include <utility>

namespace velquin {

namespace {

// Labels are the agent's text: one short line each, so the sentence stays readable.
constexpr text::DisplayLimits quotedLabel{1, 80, 4};

} // namespace

// Only the kind and the sentence are set here; in kind(kind) the inner name is the parameter.
// Payloads start at their defaults, so a factory must fill them before it returns the error.
InteractionResponderError::InteractionResponderError(Kind kind, std::string sentence)
    : VelquinError(sentence), kind(kind)
{
}

InteractionResponderError InteractionResponderError::staleInteraction(InteractionFingerprint expected,
                                                                      PendingInteraction actual)
{
    InteractionResponderError error(Kind::staleInteraction,
                                    "The interaction changed before the response was sent. Nothing was sent.");
    error.expected = std::move(expected);
    error.actual = std::move(actual);
    return error;
}

InteractionResponderError InteractionResponderError::unsupportedIntent(InteractionKind kind,
                                                                       InteractionResponseIntent intent)
{
    InteractionResponderError error(Kind::unsupportedIntent,
                                    "That response is not supported for this interaction. Nothing was sent.");
    error.interactionKind = kind;
    error.intent = std::move(intent);
    return error;
}

InteractionResponderError InteractionResponderError::choiceCursorDidNotSettle(std::int64_t targetIndex,
                                                                              std::optional<PendingInteraction> seen)
{
    // Indexes count from 0 but the sentence counts from 1: targetIndex 2 reads as option 3, while
    // the field below keeps 2.
    InteractionResponderError error(Kind::choiceCursorDidNotSettle, "The option cursor did not settle on option " +
                                                                        std::to_string(targetIndex + 1) +
                                                                        ". Nothing was selected.");
    error.targetIndex = targetIndex;
    error.actual = std::move(seen);
    return error;
}

InteractionResponderError InteractionResponderError::choiceCursorOffScreen(std::int64_t targetIndex,
                                                                           const std::string &wantedLabel,
                                                                           std::optional<PendingInteraction> seen)
{
    // Shares its kind with choiceCursorDidNotSettle, so code that branches on kind treats both
    // alike and only the sentence tells them apart. The wanted label goes into the sentence alone;
    // the wantedLabel field stays empty.
    InteractionResponderError error(
        Kind::choiceCursorDidNotSettle,
        "The cursor was moved to \u201C" + text::boundedText(wantedLabel, quotedLabel) +
            "\u201D, but the agent does not draw that row in its pane, so it could not be checked. Nothing was "
            "selected: confirm it in the terminal.");
    error.targetIndex = targetIndex;
    error.actual = std::move(seen);
    return error;
}

InteractionResponderError InteractionResponderError::submitConfirmationDidNotSettle()
{
    return InteractionResponderError(Kind::submitConfirmationDidNotSettle,
                                     "Claude's submit confirmation did not settle. Nothing was submitted.");
}

InteractionResponderError InteractionResponderError::choiceCursorOnAnotherOption(std::int64_t targetIndex,
                                                                                 std::string wantedLabel,
                                                                                 std::string cursorLabel,
                                                                                 PendingInteraction seen)
{
    // The sentence has to be built before the labels are moved into the fields below, since a
    // moved-from string no longer has a known value. The fields keep the full labels; only the
    // quoted copies are bounded.
    InteractionResponderError error(Kind::choiceCursorOnAnotherOption,
                                    "The cursor was moved to \u201C" + text::boundedText(cursorLabel, quotedLabel) +
                                        "\u201D, not to \u201C" + text::boundedText(wantedLabel, quotedLabel) +
                                        "\u201D: the agent\u2019s own list differs from the one it published. "
                                        "Nothing was selected.");
    error.targetIndex = targetIndex;
    error.wantedLabel = std::move(wantedLabel);
    error.cursorLabel = std::move(cursorLabel);
    error.actual = std::move(seen);
    return error;
}

bool operator==(const InteractionResponderError &lhs, const InteractionResponderError &rhs)
{
    // The sentence is not compared. A choiceCursorOffScreen error therefore equals a
    // choiceCursorDidNotSettle one with the same index and screen. Two absent optionals are equal,
    // an absent and a present one are not.
    return lhs.kind == rhs.kind && lhs.expected == rhs.expected && lhs.actual == rhs.actual &&
           lhs.interactionKind == rhs.interactionKind && lhs.intent == rhs.intent &&
           lhs.targetIndex == rhs.targetIndex && lhs.wantedLabel == rhs.wantedLabel &&
           lhs.cursorLabel == rhs.cursorLabel;
}

} // namespace velquin
