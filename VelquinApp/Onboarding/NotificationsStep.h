#pragma once

#include "VelquinApp/Onboarding/NotificationsStepState.h"
#include "VelquinApp/Onboarding/SetupStepBody.h"

namespace velquin {

// The wizard's notifications step: what banners would let Velquin do, asked only when the person
// presses Allow, and a fixed sample of a banner.
class NotificationsStep : public SetupStepBody {
    Q_OBJECT

public:
    explicit NotificationsStep(OnboardingModel &model, QWidget *parent = nullptr);
    const NotificationsStepState &state() const { return m_state; }

protected:
    bool updateState() override;
    void build(QVBoxLayout *column) override;

private:
    NotificationsStepState m_state;
};

} // namespace velquin
