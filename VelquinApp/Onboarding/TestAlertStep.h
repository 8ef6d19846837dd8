#pragma once

#include "VelquinApp/Onboarding/SetupStepBody.h"
#include "VelquinApp/Onboarding/TestAlertStepState.h"

namespace velquin {

// The wizard's test alert step: the plan of the test, its live progress, the answer that came
// back, or why it could not run. The test itself is the model's; this only shows its phase.
class TestAlertStep : public SetupStepBody {
    Q_OBJECT

public:
    explicit TestAlertStep(OnboardingModel &model, QWidget *parent = nullptr);
    const TestAlertStepState &state() const { return m_state; }

    // The running program's file name, as the plan names it.
    static std::string executableName();

protected:
    bool updateState() override;
    void build(QVBoxLayout *column) override;

private:
    TestAlertStepState m_state;
};

} // namespace velquin
