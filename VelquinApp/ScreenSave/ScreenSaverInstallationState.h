#pragma once

namespace velquin {

// Whether the screen-saver program is installed for xscreensaver, and in which build.
enum class ScreenSaverInstallationState {
    // No program to install was found beside the application.
    sourceUnavailable,
    // A program to install exists; none is installed, or xscreensaver does not list it.
    notInstalled,
    // Installed and listed; the builds match, or a version is missing or unreadable.
    installed,
    // Installed and listed, and both versions were read and differ.
    updateAvailable,
};

} // namespace velquin
