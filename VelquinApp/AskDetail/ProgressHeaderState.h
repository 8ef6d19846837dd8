#pragma once

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionPhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "VelquinApp/AskDetail/AskDetailTone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One step dot: a click moves the agent's prompt to that step.
struct StepDot {
    std::int64_t index = 0;
    AskDetailTone tone;
    std::string toolTip;
    std::string accessibleLabel;
    bool isEnabled = false;
    InteractionResponseIntent intent = InteractionResponseIntent::navigateToStep(0);

    friend bool operator==(const StepDot &, const StepDot &) = default;
};

// The first line of the plain layout: the question counter and one dot per step.
struct ProgressHeaderState {
    std::optional<std::string> progressText;
    std::vector<StepDot> dots;

    friend bool operator==(const ProgressHeaderState &, const ProgressHeaderState &) = default;
};

// None when the prompt has neither progress text nor steps.
std::optional<ProgressHeaderState> progressHeaderState(const PendingInteraction &interaction,
                                                       PaneInteractionPhase phase);

} // namespace velquin
