#pragma once

#include "VelquinApp/Onboarding/HerdrStepState.h"
#include "VelquinApp/Onboarding/SetupStepBody.h"

namespace velquin {

// The wizard's herdr step: whether herdr is installed, running and new enough, and a switch per
// session when there are sessions to choose. Its only write is a session's switch.
class HerdrStep : public SetupStepBody {
    Q_OBJECT

public:
    explicit HerdrStep(OnboardingModel &model, QWidget *parent = nullptr);
    const HerdrStepState &state() const { return m_state; }

    // The object name of a session's switch in the picker.
    static QString sessionSwitchName(const std::string &session);

protected:
    bool updateState() override;
    void build(QVBoxLayout *column) override;

private:
    QWidget *extra(const HerdrStepExtra &block);
    void toggle(const std::string &session);

    HerdrStepState m_state;
};

} // namespace velquin
