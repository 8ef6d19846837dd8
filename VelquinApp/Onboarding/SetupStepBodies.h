#pragma once

#include "VelquinApp/Onboarding/SetupStep.h"

class QWidget;

namespace velquin {

class OnboardingModel;

// The body of a wizard step other than the welcome page (which the setup window draws itself):
// a new widget for `step`, or nullptr for the welcome step.
QWidget *makeSetupStepBody(SetupStep step, OnboardingModel &model, QWidget *parent);

} // namespace velquin
