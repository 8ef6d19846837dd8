/*
 * Answers the settings form's notification questions by asking the view model, and through it the
 * notification controller, afresh on each call. Authorization changes are passed on as this
 * source's own change signal. Once the model is gone, every query gives a fixed answer.
 */
#include "VelquinApp/SettingsWindow/VadozSettingsNotifications.h"

#include "VelquinApp/Alerts/AgentNotificationController.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

VadozSettingsNotifications::VadozSettingsNotifications(VadozViewModel *model, QObject *parent)
    : SettingsNotificationSource(parent), m_model(model)
{
    // The controller is made once at start-up, before any settings window.
    if (AgentNotificationControlling *controller = model ? model->notificationController() : nullptr)
        connect(controller, &AgentNotificationControlling::authorizationChanged, this,
                &SettingsNotificationSource::changed);
}

bool VadozSettingsNotifications::hasController() const { return m_model && m_model->notificationController(); }

AgentNotificationAuthorization VadozSettingsNotifications::authorization() const
{
    const AgentNotificationControlling *controller = m_model ? m_model->notificationController() : nullptr;
    return controller ? controller->authorization() : AgentNotificationAuthorization::unknown;
}

bool VadozSettingsNotifications::supportsTimeSensitive() const
{
    // The cast yields null for a missing controller and for any other implementation of the
    // interface, so both read as unsupported.
    const auto *controller =
        qobject_cast<const AgentNotificationController *>(m_model ? m_model->notificationController() : nullptr);
    return controller && controller->supportsTimeSensitive();
}

std::string VadozSettingsNotifications::summary() const
{
    // Only the model is checked: the wording without a controller is left to it.
    return m_model ? m_model->notificationAuthorizationSummary() : std::string("Unavailable");
}

bool VadozSettingsNotifications::canOpenNotificationSettings() const
{
    return m_model && m_model->canOpenNotificationSettings();
}

void VadozSettingsNotifications::openNotificationSettings()
{
    // The QPointer clears itself when the model is destroyed, so a late press does nothing.
    if (m_model)
        m_model->openNotificationSettings();
}

} // namespace velquin
