/*
 * Derives the fingerprint from the held prompt on each call, so the two cannot disagree.
 */
#include "HerdrClient/Interaction/PaneInteractionState.h"

namespace velquin {

std::optional<InteractionFingerprint> PaneInteractionState::fingerprint() const
{
    if (!interaction)
        return std::nullopt;
    return interaction->fingerprint();
}

} // namespace velquin
