/*
 * Creates the widget that fills the wizard's body for a step, handing it the model and the parent;
 * welcome has no body widget here, so a caller must be ready for a null result.
 */
#include "VelquinApp/Onboarding/SetupStepBodies.h"

#include "VelquinApp/Onboarding/HerdrStep.h"
#include "VelquinApp/Onboarding/HookupsStep.h"
#include "VelquinApp/Onboarding/LoginStep.h"
#include "VelquinApp/Onboarding/NotificationsStep.h"
#include "VelquinApp/Onboarding/TestAlertStep.h"

namespace velquin {

QWidget *makeSetupStepBody(SetupStep step, OnboardingModel &model, QWidget *parent)
{
    switch (step) {
    case SetupStep::welcome: return nullptr;
    case SetupStep::herdr: return new HerdrStep(model, parent);
    case SetupStep::hookups: return new HookupsStep(model, parent);
    case SetupStep::notifications: return new NotificationsStep(model, parent);
    case SetupStep::login: return new LoginStep(model, parent);
    case SetupStep::test: return new TestAlertStep(model, parent);
    }
    return nullptr;
}

} // namespace velquin
