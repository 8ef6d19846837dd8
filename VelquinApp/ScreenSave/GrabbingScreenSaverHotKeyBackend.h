#pragma once

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"
#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistering.h"

#include <memory>
#include <optional>

namespace velquin {

// The screen-saver chord as its own owner in the process's grab registry, beside the agent hot
// keys: a chord they hold is a conflict here, never a second grab. Main thread only.
class GrabbingScreenSaverHotKeyBackend final : public ScreenSaverHotKeyRegistering, private GlobalHotKeyOwner {
public:
    explicit GrabbingScreenSaverHotKeyBackend(std::shared_ptr<GlobalHotKeyGrabbing> grabs);
    ~GrabbingScreenSaverHotKeyBackend() override;

    ScreenSaverHotKeyRegistrationState registerChord(const GlobalKeyboardShortcut &shortcut) override;
    void unregister() override;

private:
    void globalHotKeyPressed(const GlobalHotKeyChord &chord) override;

    std::shared_ptr<GlobalHotKeyGrabbing> m_grabs;
    std::optional<GlobalHotKeyChord> m_chord;
};

} // namespace velquin
