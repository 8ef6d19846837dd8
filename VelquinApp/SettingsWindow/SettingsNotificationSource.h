#pragma once

#include "Platform/Desktop/AgentNotificationAuthorization.h"

#include <QObject>

#include <string>

namespace velquin {

// What the settings window reads of the app's notifications: whether a notification controller
// exists, what it reports, and the way to the desktop's notification settings. Main thread only.
class SettingsNotificationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasController() const = 0;
    virtual AgentNotificationAuthorization authorization() const = 0;
    virtual bool supportsTimeSensitive() const = 0;
    // "Allowed by the system", "Unavailable"…
    virtual std::string summary() const = 0;
    // Whether the desktop has a notification settings program to open.
    virtual bool canOpenNotificationSettings() const = 0;
    virtual void openNotificationSettings() = 0;

signals:
    // Any of the values above may have changed.
    void changed();
};

} // namespace velquin
