#pragma once

#include "HerdrClient/Interaction/InteractionResponsePlan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// One answer the system could give to a prompt, and what the planner makes of it.
struct InteractionResponseProposal {
    std::string intent;                      // e.g. "select_choice", "next_step"
    std::optional<std::int64_t> choiceIndex; // zero-based; per-choice proposals only
    std::optional<std::int64_t> stepIndex;   // zero-based; "navigate_to_step" only
    bool requiresText;                       // the user must type first, so nothing is planned
    std::optional<InteractionResponsePlan> plan;
    std::optional<std::string> refusal; // the planner's error code

    // "requires_text", "planned" or "refused".
    std::string status() const;

    friend bool operator==(const InteractionResponseProposal &, const InteractionResponseProposal &) = default;
};

} // namespace velquin
