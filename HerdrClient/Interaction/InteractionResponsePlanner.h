#pragma once

#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/InteractionResponsePlan.h"
#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin {

// Turns an intent into the herdr key names and text that carry it out on a prompt. A pure
// function of its two arguments: it never reads or sends, so planning again is always safe.
class InteractionResponsePlanner {
public:
    InteractionResponsePlanner() = default;

    // Throws InteractionPlanningError.
    InteractionResponsePlan plan(const InteractionResponseIntent &intent, const PendingInteraction &interaction) const;

private:
    static std::vector<std::string> keysToFocusChoice(std::int64_t index, const PendingInteraction &interaction);
    static InteractionResponsePlan planChoice(std::int64_t index, const PendingInteraction &interaction, bool toggle);
    static InteractionResponsePlan planCheckedChoice(std::int64_t index, bool checked,
                                                     const PendingInteraction &interaction);
    static InteractionResponsePlan planSubmit(const PendingInteraction &interaction);
};

} // namespace velquin
