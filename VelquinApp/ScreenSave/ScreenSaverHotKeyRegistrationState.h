#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// Whether the screen-saver shortcut is grabbed for the whole desktop.
struct ScreenSaverHotKeyRegistrationState {
    enum class Kind {
        // The grab failed for another reason; `status` says which.
        unavailable,
        notConfigured,
        ready,
        // Another program, or another shortcut of ours, holds the chord.
        conflict,
    };

    Kind kind = Kind::notConfigured;
    // The refusal's status, for `unavailable` only.
    std::int32_t status = 0;

    static ScreenSaverHotKeyRegistrationState unavailable(std::int32_t status) { return {Kind::unavailable, status}; }
    static ScreenSaverHotKeyRegistrationState notConfigured() { return {Kind::notConfigured, 0}; }
    static ScreenSaverHotKeyRegistrationState ready() { return {Kind::ready, 0}; }
    static ScreenSaverHotKeyRegistrationState conflict() { return {Kind::conflict, 0}; }

    // What the user reads below the registration row; none when nothing is wrong.
    std::optional<std::string> message() const;

    friend bool operator==(const ScreenSaverHotKeyRegistrationState &,
                           const ScreenSaverHotKeyRegistrationState &) = default;
};

} // namespace velquin
