#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistering.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velquin {

class Settings;

// Keeps the screen-saver shortcut grabbed while the screen-saver extra is on and a chord is
// assigned, follows every change of the shortcut settings (one registration per event-loop turn),
// and reports whether the grab held. A press reaches `onPressed` only while the state is ready
// and no shortcut is being recorded. Main thread only; `settings` outlives the registrar.
class ScreenSaverHotKeyRegistrar final : public QObject {
    Q_OBJECT
public:
    ScreenSaverHotKeyRegistrar(Settings &settings, std::function<void()> onPressed,
                               std::unique_ptr<ScreenSaverHotKeyRegistering> backend, QObject *parent = nullptr);
    ~ScreenSaverHotKeyRegistrar() override;

    const ScreenSaverHotKeyRegistrationState &state() const { return m_state; }
    bool isStarted() const { return m_started; }

    // Registers now and then after every change; a second call does nothing.
    void start();
    // Lets go of the chord and stops following the settings; a second call does nothing.
    void stop();

signals:
    void stateChanged();

private:
    void refreshRegistration();
    void pressed();
    void setState(ScreenSaverHotKeyRegistrationState state);

    Settings &m_settings;
    std::function<void()> m_onPressed;
    std::unique_ptr<ScreenSaverHotKeyRegistering> m_backend;
    ScreenSaverHotKeyRegistrationState m_state;
    bool m_started = false;
    std::vector<QMetaObject::Connection> m_observations;
    ChangeCoalescer m_refresh{this, [this] { refreshRegistration(); }};
};

} // namespace velquin
