#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace velquin {

// What the screen-saver section shows of the installer, the screen-saver starter and the shortcut's
// grab: their states and last sentences.
struct ScreenSaverSectionState {
    enum class Install { sourceUnavailable, notInstalled, installed, updateAvailable };
    enum class Automation { unknown, authorized, denied, unavailable };
    enum class Registration { unavailable, notConfigured, ready, conflict };

    Install install = Install::sourceUnavailable;
    std::optional<std::string> installMessage;
    Automation automation = Automation::unknown;
    std::optional<std::string> automationMessage;
    Registration registration = Registration::notConfigured;
    std::optional<std::string> registrationMessage;

    friend bool operator==(const ScreenSaverSectionState &, const ScreenSaverSectionState &) = default;
};

// The section's view of the screen-saver services: one state, one change signal, one operation per
// button. Main thread only.
class ScreenSaverSectionModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ScreenSaverSectionState sectionState() const = 0;

    // The settings window is being shown: the install state is looked at again, and, while the
    // section is on show, the screen saver is checked again so its last finding stays true.
    virtual void windowShown(bool checkScreenSaver) = 0;

    virtual void install() = 0;
    virtual void reloadInstalledSaver() = 0;
    virtual void openScreenSaverSettings() = 0;
    virtual void startScreenSaver() = 0;
    virtual void requestPermission() = 0;
    virtual void openAutomationSettings() = 0;

signals:
    // Any part of the state changed.
    void changed();
};

} // namespace velquin
