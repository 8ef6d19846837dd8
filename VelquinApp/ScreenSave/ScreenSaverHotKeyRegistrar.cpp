/*
 * Keeps the chord held by the backend in step with the settings and publishes the outcome as a
 * state. start() connects the backend's press callback, registers at once, then lets changes in
 * the settings schedule refreshRegistration() through the coalescer; stop() undoes all of it. A
 * press goes from the backend through pressed(), which checks that it still counts before running
 * the owner's callback.
 */
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrar.h"

#include "VelquinApp/Settings/Settings.h"

#include <QPointer>

namespace velquin {

ScreenSaverHotKeyRegistrar::ScreenSaverHotKeyRegistrar(Settings &settings, std::function<void()> onPressed,
                                                       std::unique_ptr<ScreenSaverHotKeyRegistering> backend,
                                                       QObject *parent)
    : QObject(parent), m_settings(settings), m_onPressed(std::move(onPressed)), m_backend(std::move(backend))
{
}

ScreenSaverHotKeyRegistrar::~ScreenSaverHotKeyRegistrar() { stop(); }

void ScreenSaverHotKeyRegistrar::start()
{
    if (m_started)
        return;
    m_started = true;
    const QPointer<ScreenSaverHotKeyRegistrar> self(this);
    // Set before the first registration, so a press has somewhere to go as soon as the chord is
    // held.
    m_backend->onPressed = [self] {
        if (self)
            self->pressed();
    };
    refreshRegistration();
    const auto schedule = [this] { m_refresh.schedule(); };
    for (auto signal :
         {&Settings::screenSaverShortcutChanged, &Settings::screenSaverExtraEnabledChanged,
          &Settings::shortcutOverridesChanged, &Settings::hotkeyModifierChanged, &Settings::isCapturingShortcutChanged})
        m_observations.push_back(connect(&m_settings, signal, this, schedule));
}

void ScreenSaverHotKeyRegistrar::stop()
{
    if (!m_started)
        return;
    // A refresh scheduled earlier may still run after this; the cleared flag makes it return early
    // instead of taking the chord again.
    m_started = false;
    for (const QMetaObject::Connection &observation : m_observations)
        disconnect(observation);
    m_observations.clear();
    m_backend->onPressed = nullptr;
    m_backend->unregister();
    setState(ScreenSaverHotKeyRegistrationState::notConfigured());
}

void ScreenSaverHotKeyRegistrar::refreshRegistration()
{
    if (!m_started)
        return;
    // While a chord is being recorded, the old one must not act on the keys being pressed.
    if (!m_settings.isCapturingShortcut() && m_settings.screenSaverExtraEnabled()) {
        const ResolvedShortcut binding = m_settings.binding(AppShortcutID::screenSaver);
        if (binding.shortcut) {
            setState(m_backend->registerChord(*binding.shortcut));
            return;
        }
    }
    m_backend->unregister();
    setState(ScreenSaverHotKeyRegistrationState::notConfigured());
}

void ScreenSaverHotKeyRegistrar::pressed()
{
    // Refreshes are deferred, so recording can begin while the old chord is still held; a press in
    // that gap is dropped here.
    if (m_settings.isCapturingShortcut() || m_state.kind != ScreenSaverHotKeyRegistrationState::Kind::ready)
        return;
    if (m_onPressed)
        m_onPressed();
}

void ScreenSaverHotKeyRegistrar::setState(ScreenSaverHotKeyRegistrationState state)
{
    // Registering again with the same outcome, such as ready after ready, emits nothing.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

} // namespace velquin
