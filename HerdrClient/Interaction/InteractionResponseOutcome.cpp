/*
 * Maps each outcome to a fixed name.
 */
#include "HerdrClient/Interaction/InteractionResponseOutcome.h"

namespace velquin {

std::string_view rawValue(InteractionResponseOutcome outcome)
{
    switch (outcome) {
    case InteractionResponseOutcome::sent: return "sent";
    case InteractionResponseOutcome::notReady: return "notReady";
    case InteractionResponseOutcome::changed: return "changed";
    case InteractionResponseOutcome::failed: return "failed";
    case InteractionResponseOutcome::unconfirmed: return "unconfirmed";
    }
    // A value outside the enumeration reads as a failure, so this fallback cannot be told from the
    // real failed case.
    return "failed";
}

} // namespace velquin
