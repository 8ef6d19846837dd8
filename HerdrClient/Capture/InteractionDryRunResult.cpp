/*
 * Compares only the fingerprint text; the stored status plays no part.
 */
#include "HerdrClient/Capture/InteractionDryRunResult.h"

namespace velquin {

bool InteractionDryRunResult::identityMatched() const
{
    return freshInteraction.fingerprint().rawValue == expectedFingerprint.rawValue;
}

} // namespace velquin
