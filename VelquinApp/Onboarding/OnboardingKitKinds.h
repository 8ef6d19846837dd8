/*
 * Names the tones, button kinds, badge kinds and check marks of the onboarding kit as plain
 * values, with no colours or drawing attached.
 */
#pragma once

// Stand-in for the onboarding kit's look enumerations until the kit lands.

namespace velquin {

enum class OBTone { plain, ok, bad, amber };
enum class OBButtonKind { primary, normal, ghost };
enum class OBBadgeKind { optional, on, off, never, warn, amber };

struct OBCheckIcon {
    enum class Kind { number, ok, bad, wait, notChecked };
    Kind kind = Kind::wait;
    int number = 0;
    static OBCheckIcon numbered(int n) { return {Kind::number, n}; }
    static OBCheckIcon ok() { return {Kind::ok, 0}; }
    static OBCheckIcon bad() { return {Kind::bad, 0}; }
    static OBCheckIcon wait() { return {Kind::wait, 0}; }
    static OBCheckIcon notChecked() { return {Kind::notChecked, 0}; }
    // Equality covers both fields, so numbered(1) differs from numbered(2), while two ok() icons
    // are equal.
    friend bool operator==(const OBCheckIcon &, const OBCheckIcon &) = default;
};

} // namespace velquin
