/*
 * Maps each phase to a fixed name.
 */
#include "HerdrClient/Interaction/InteractionResponsePhase.h"

namespace velquin {

std::string_view rawValue(InteractionResponsePhase phase)
{
    switch (phase) {
    case InteractionResponsePhase::revalidating: return "revalidating";
    case InteractionResponsePhase::sending: return "sending";
    case InteractionResponsePhase::settling: return "settling";
    }
    // Reached only by a value that matches no enumerator.
    return "unknown";
}

} // namespace velquin
