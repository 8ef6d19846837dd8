#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/ScreenSaverActivating.h"
#include "VelquinApp/ScreenSave/ScreenSaverAutomationState.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace velquin {

// Starts the desktop's screen saver for the screen-saver shortcut and the settings, checks that it
// can, and keeps the outcome as an observable state and sentence. Presses that come while a start
// runs are folded into it. Main thread only.
class SystemScreenSaverAutomation final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view deniedMessage =
        "The desktop refused to let Velquin start the screen saver. Allow it in the desktop's privacy or "
        "screen-saver settings.";
    static constexpr std::string_view startFailedMessage = "The screen saver could not be started.";
    static constexpr std::string_view allowedMessage = "Velquin can start the screen saver.";
    static constexpr std::string_view unavailableMessage = "No screen saver is available.";
    // What a good check found: "xdg-screensaver answers, so Velquin can start the screen saver."
    static std::string allowedSentence(const std::string &answeredBy);

    explicit SystemScreenSaverAutomation(std::shared_ptr<ScreenSaverActivating> activator, QObject *parent = nullptr);

    ScreenSaverAutomationState state() const { return m_state; }
    const std::optional<std::string> &message() const { return m_message; }
    bool isStarting() const { return m_starting; }

    // Starts the screen saver in the background; false when a start already runs (this press
    // joins it).
    bool start();
    [[nodiscard]] Task<bool> startNow();
    // Checks that the screen saver can be started, without starting it.
    void requestPermission();
    [[nodiscard]] Task<> requestPermissionNow();
    void openAutomationSettings();

signals:
    void stateChanged();
    void messageChanged();
    // A start ended; `succeeded` says how.
    void startFinished(bool succeeded);

private:
    void setState(ScreenSaverAutomationState state);
    void setMessage(std::optional<std::string> message);

    std::shared_ptr<ScreenSaverActivating> m_activator;
    ScreenSaverAutomationState m_state = ScreenSaverAutomationState::unknown;
    std::optional<std::string> m_message;
    bool m_starting = false;
    bool m_checking = false;
};

} // namespace velquin
