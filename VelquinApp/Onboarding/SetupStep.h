#pragma once

#include <array>
#include <optional>

namespace velquin {

// The six steps of the setup wizard, in the order the wizard walks them.
enum class SetupStep { welcome = 0, herdr = 1, hookups = 2, notifications = 3, login = 4, test = 5 };

inline constexpr std::array<SetupStep, 6> allSetupSteps{SetupStep::welcome,       SetupStep::herdr, SetupStep::hookups,
                                                        SetupStep::notifications, SetupStep::login, SetupStep::test};

inline constexpr int rawValue(SetupStep step) { return static_cast<int>(step); }

// 0 to 5 give their step; anything else none.
std::optional<SetupStep> setupStepFromRaw(int raw);

// The steps a user may pass without doing anything: notifications and login.
bool isOptional(SetupStep step);

// The step after `step`; none after the last.
std::optional<SetupStep> nextStep(SetupStep step);

// How the rail shows a step.
enum class StepMark { todo, current, done, warn, skip };

} // namespace velquin
