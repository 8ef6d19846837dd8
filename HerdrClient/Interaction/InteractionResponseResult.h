#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <optional>

namespace velquin {

// The outcome of a sent answer.
struct InteractionResponseResult {
    PendingInteraction validatedInteraction;              // the fresh prompt that was answered
    std::optional<PendingInteraction> settledInteraction; // what settling returned; absent when a read failed

    friend bool operator==(const InteractionResponseResult &, const InteractionResponseResult &) = default;
};

} // namespace velquin
