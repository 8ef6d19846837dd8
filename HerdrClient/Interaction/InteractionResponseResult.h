#pragma once

#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>

namespace velquin {

// The outcome of a sent answer.
struct InteractionResponseResult {
    PendingInteraction validatedInteraction;              // the fresh prompt that was answered
    std::optional<PendingInteraction> settledInteraction; // what settling returned; absent when a read failed
    // The keys and text sent to the pane, planned from the fresh read; absent when the answer went
    // another way than through the terminal.
    std::optional<InteractionResponsePlan> sentPlan = std::nullopt;

    friend bool operator==(const InteractionResponseResult &, const InteractionResponseResult &) = default;
};

} // namespace velquin
