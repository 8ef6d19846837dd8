/*
 * Turns a registration state into the sentence shown to the user, with its own wording for two
 * known statuses and the bare number for the others.
 */
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrationState.h"

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"

namespace velquin {

std::optional<std::string> ScreenSaverHotKeyRegistrationState::message() const
{
    switch (kind) {
    case Kind::unavailable:
        if (status == GlobalHotKeyGrabbing::unavailableStatus)
            return "Global shortcuts need an X11 session.";
        if (status == GlobalHotKeyGrabbing::unmappedKeyStatus)
            return "This keyboard has no key for this shortcut. Record a different combination.";
        return "The desktop could not register this shortcut (error " + std::to_string(status) + ").";
    case Kind::conflict: return "Another application has reserved this shortcut. Record a different combination.";
    case Kind::notConfigured:
    case Kind::ready: return std::nullopt;
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return std::nullopt;
}

} // namespace velquin
