/*
 * Derives a proposal's status word from its fields; requiresText outranks any plan.
 */
#include "HerdrClient/Capture/InteractionResponseProposal.h"

namespace velquin {

std::string InteractionResponseProposal::status() const
{
    if (requiresText)
        return "requires_text";
    return plan ? "planned" : "refused";
}

} // namespace velquin
