#pragma once

#include "VelquinApp/Onboarding/OnboardingSessions.h"

#include <QPointer>

namespace velquin {

class VadozViewModel;

// Onboarding's reading of the running vadoz model and its session registry. Reads nothing once
// the model is gone.
class VadozOnboardingSessions final : public OnboardingSessions {
public:
    explicit VadozOnboardingSessions(VadozViewModel *model);

    std::vector<OnboardingSessionFacts> sessions() const override;
    std::vector<AgentRef> needsYouRefs() const override;
    std::optional<AgentRef> selected() const override;
    void setHotkeyConflict(bool conflict) override;
    bool canOpenNotificationSettings() const override;
    void openNotificationSettings() override;
    void observe(QObject *context, std::function<void()> onChange) override;

private:
    QPointer<VadozViewModel> m_model;
};

} // namespace velquin
