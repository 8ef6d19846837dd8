#pragma once

#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrationState.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"

#include <functional>

namespace velquin {

// Holds the one chord of the screen-saver shortcut for the whole desktop. Main thread only.
class ScreenSaverHotKeyRegistering {
public:
    virtual ~ScreenSaverHotKeyRegistering() = default;

    // Called on the main thread for every press of the held chord.
    std::function<void()> onPressed;

    // Replaces any chord held before; gives ready, conflict or unavailable.
    virtual ScreenSaverHotKeyRegistrationState registerChord(const GlobalKeyboardShortcut &shortcut) = 0;
    // Lets go of the chord, if one is held.
    virtual void unregister() = 0;
};

} // namespace velquin
