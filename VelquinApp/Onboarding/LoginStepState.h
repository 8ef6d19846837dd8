#pragma once

#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

namespace velquin {

// What the launch-at-login step shows for the autostart entry's status.
struct LoginStepState {
    StepHeaderContent header;
    PermissionContent permission;
    friend bool operator==(const LoginStepState &, const LoginStepState &) = default;
};

LoginStepState loginStepState(LoginItemStatus login);

} // namespace velquin
