#pragma once

#include "VelquinApp/Onboarding/HookupsStepState.h"
#include "VelquinApp/Onboarding/SetupStepBody.h"

namespace velquin {

class OnboardingDocumentViewer;

// The wizard's agent hookups step: the pi extension's card by its state on disk, then herdr's own
// agent integrations. The extension's source and a comparison open in the in-app viewer.
class HookupsStep : public SetupStepBody {
    Q_OBJECT

public:
    explicit HookupsStep(OnboardingModel &model, QWidget *parent = nullptr);
    const HookupsStepState &state() const { return m_state; }
    OnboardingDocumentViewer *viewer() const { return m_viewer; }

protected:
    bool updateState() override;
    void build(QVBoxLayout *column) override;
    // A pi installed while the step is open is seen as its folder appears.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *card(const ExtensionCardContent &content);

    HookupsStepState m_state;
    OnboardingDocumentViewer *m_viewer;
};

} // namespace velquin
