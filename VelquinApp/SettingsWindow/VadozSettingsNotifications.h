#pragma once

#include "VelquinApp/SettingsWindow/SettingsNotificationSource.h"

#include <QPointer>

namespace velquin {

class VadozViewModel;

// The settings window's notification facts, read from the vadoz view model and its controller.
class VadozSettingsNotifications final : public SettingsNotificationSource {
    Q_OBJECT
public:
    explicit VadozSettingsNotifications(VadozViewModel *model, QObject *parent = nullptr);

    bool hasController() const override;
    AgentNotificationAuthorization authorization() const override;
    bool supportsTimeSensitive() const override;
    std::string summary() const override;
    bool canOpenNotificationSettings() const override;
    void openNotificationSettings() override;

private:
    QPointer<VadozViewModel> m_model;
};

} // namespace velquin
