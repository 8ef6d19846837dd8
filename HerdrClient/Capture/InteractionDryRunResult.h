#pragma once

#include "HerdrClient/Capture/InteractionDryRunStatus.h"
#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>
#include <string>

namespace velquin {

// What a rehearsed answer would have done.
struct InteractionDryRunResult {
    InteractionDryRunStatus status;
    InteractionFingerprint expectedFingerprint;  // copied from the request
    PendingInteraction freshInteraction;         // the prompt as read just now
    std::optional<InteractionResponsePlan> plan; // planned only
    // "stale_interaction" when stale, the planner's error code when refused, absent when planned.
    std::optional<std::string> refusal;

    // The prompt read now is the one the caller saw.
    bool identityMatched() const;

    friend bool operator==(const InteractionDryRunResult &, const InteractionDryRunResult &) = default;
};

} // namespace velquin
