#include "HerdrClient/Interaction/InteractionResponderError.h"

#include <utility>

namespace velquin {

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

InteractionResponderError InteractionResponderError::choiceCursorDidNotSettle(std::int64_t targetIndex)
{
    InteractionResponderError error(Kind::choiceCursorDidNotSettle, "The option cursor did not settle on option " +
                                                                        std::to_string(targetIndex + 1) +
                                                                        ". Nothing was selected.");
    error.targetIndex = targetIndex;
    return error;
}

InteractionResponderError InteractionResponderError::submitConfirmationDidNotSettle()
{
    return InteractionResponderError(Kind::submitConfirmationDidNotSettle,
                                     "Claude's submit confirmation did not settle. Nothing was submitted.");
}

bool operator==(const InteractionResponderError &lhs, const InteractionResponderError &rhs)
{
    return lhs.kind == rhs.kind && lhs.expected == rhs.expected && lhs.actual == rhs.actual &&
           lhs.interactionKind == rhs.interactionKind && lhs.intent == rhs.intent && lhs.targetIndex == rhs.targetIndex;
}

} // namespace velquin
