/*
 * Answers onboarding's questions from the running view model and passes its requests on to it. The
 * model is held by a guarded pointer that turns null when the model is destroyed, so each method
 * tests it first and then returns an empty value or does nothing.
 */
#include "VelquinApp/Onboarding/VadozOnboardingSessions.h"

#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

VadozOnboardingSessions::VadozOnboardingSessions(VadozViewModel *model) : m_model(model) {}

// Builds one entry per runtime, in the registry's order. An empty list can mean either no runtimes
// or no model.
std::vector<OnboardingSessionFacts> VadozOnboardingSessions::sessions() const
{
    std::vector<OnboardingSessionFacts> facts;
    if (!m_model)
        return facts;
    for (const SessionRuntime *runtime : m_model->registry().runtimes()) {
        facts.push_back(
            {runtime->descriptor(), runtime->endpoint(), runtime->store().panes(), runtime->attention().tree});
    }
    return facts;
}

std::vector<AgentRef> VadozOnboardingSessions::needsYouRefs() const
{
    return m_model ? m_model->needsYouRefs() : std::vector<AgentRef>{};
}

std::optional<AgentRef> VadozOnboardingSessions::selected() const
{
    return m_model ? m_model->selected() : std::nullopt;
}

void VadozOnboardingSessions::setHotkeyConflict(bool conflict)
{
    if (m_model)
        m_model->setHotkeyConflict(conflict);
}

bool VadozOnboardingSessions::canOpenNotificationSettings() const
{
    return m_model && m_model->canOpenNotificationSettings();
}

// The connection ends when `context` or the model is destroyed. Without a model nothing is
// connected, and onChange is never called.
void VadozOnboardingSessions::observe(QObject *context, std::function<void()> onChange)
{
    // The view model publishes once per turn after any runtime, pane or tree changed.
    if (m_model)
        QObject::connect(m_model, &VadozViewModel::changed, context, std::move(onChange));
}

void VadozOnboardingSessions::openNotificationSettings()
{
    if (m_model)
        m_model->openNotificationSettings();
}

} // namespace velquin
