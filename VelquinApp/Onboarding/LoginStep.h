#pragma once

#include "VelquinApp/Onboarding/LoginStepState.h"
#include "VelquinApp/Onboarding/SetupStepBody.h"

namespace velquin {

// The wizard's launch-at-login step: the autostart entry, with a switch that shows its status.
class LoginStep : public SetupStepBody {
    Q_OBJECT

public:
    explicit LoginStep(OnboardingModel &model, QWidget *parent = nullptr);
    const LoginStepState &state() const { return m_state; }

protected:
    bool updateState() override;
    void build(QVBoxLayout *column) override;

private:
    LoginStepState m_state;
};

} // namespace velquin
