/*
 * Holds at most one screen-saver chord in the shared grab registry and passes its presses on to
 * the onPressed callback. Registering releases the former chord first, and the remembered chord
 * decides both whether there is anything to release and which presses count.
 */
#include "VelquinApp/ScreenSave/GrabbingScreenSaverHotKeyBackend.h"

namespace velquin {

GrabbingScreenSaverHotKeyBackend::GrabbingScreenSaverHotKeyBackend(std::shared_ptr<GlobalHotKeyGrabbing> grabs)
    : m_grabs(std::move(grabs))
{
}

// The registry was given this object as owner, so its grabs are released before the object goes
// away.
GrabbingScreenSaverHotKeyBackend::~GrabbingScreenSaverHotKeyBackend() { unregister(); }

ScreenSaverHotKeyRegistrationState
GrabbingScreenSaverHotKeyBackend::registerChord(const GlobalKeyboardShortcut &shortcut)
{
    unregister();
    const GlobalHotKeyChord chord{
        shortcut.keyCode, static_cast<std::uint32_t>(shortcut.modifierRawValue & GlobalKeyboardShortcut::modifierBits)};
    const std::int32_t status = m_grabs->grab(this, chord);
    // Refused, the chord may stay queued for us in the registry: remembered so that unregister
    // lets go of it too.
    m_chord = chord;
    if (status == 0)
        return ScreenSaverHotKeyRegistrationState::ready();
    if (status == GlobalHotKeyGrabbing::alreadyGrabbedStatus)
        return ScreenSaverHotKeyRegistrationState::conflict();
    return ScreenSaverHotKeyRegistrationState::unavailable(status);
}

void GrabbingScreenSaverHotKeyBackend::unregister()
{
    if (!m_chord)
        return;
    m_grabs->releaseAll(this);
    m_chord.reset();
}

void GrabbingScreenSaverHotKeyBackend::globalHotKeyPressed(const GlobalHotKeyChord &chord)
{
    // A press of another chord, or one arriving after unregister, is dropped; an unset callback is
    // skipped.
    if (m_chord && chord == *m_chord && onPressed)
        onPressed();
}

} // namespace velquin
