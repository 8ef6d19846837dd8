/*
 * Converts between steps and their numbers; nextStep relies on the range check in
 * setupStepFromRaw, so test (5) asks for 6 and gets none.
 */
#include "VelquinApp/Onboarding/SetupStep.h"

namespace velquin {

std::optional<SetupStep> setupStepFromRaw(int raw)
{
    if (raw < 0 || raw >= static_cast<int>(allSetupSteps.size()))
        return std::nullopt;
    return static_cast<SetupStep>(raw);
}

bool isOptional(SetupStep step) { return step == SetupStep::notifications || step == SetupStep::login; }

std::optional<SetupStep> nextStep(SetupStep step) { return setupStepFromRaw(rawValue(step) + 1); }

} // namespace velquin
