#pragma once

namespace velquin {

// Whether Velquin can start the desktop's screen saver, as the last attempt found.
enum class ScreenSaverAutomationState {
    // Not tried yet in this run.
    unknown,
    // The last start or check worked.
    authorized,
    // The session bus refused us access.
    denied,
    // The check found no way to start it.
    unavailable,
};

} // namespace velquin
