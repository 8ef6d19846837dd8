#pragma once

#include <cstdint>
#include <string>

namespace velquin {

// A key chord grabbed for the whole desktop. `keyCode` is the app's virtual key code (the US
// layout's key positions, see VirtualKeyCodes.h); `modifiers` holds the stored modifier bits
// (Shift 0x20000, Ctrl 0x40000, Alt 0x80000, Super 0x100000).
struct GlobalHotKeyChord {
    std::uint16_t keyCode = 0;
    std::uint32_t modifiers = 0;

    friend auto operator<=>(const GlobalHotKeyChord &, const GlobalHotKeyChord &) = default;
};

// Whoever holds chords: told of each press of a chord it holds.
class GlobalHotKeyOwner {
public:
    virtual void globalHotKeyPressed(const GlobalHotKeyChord &chord) = 0;

protected:
    ~GlobalHotKeyOwner() = default;
};

// The process's one registry of global key grabs. A chord has an ordered list of owners; the
// first one gets its presses. A later owner of a held chord is told it is taken but stays listed,
// and takes over when the earlier ones let go: the grab ends only with its last owner. A held key
// acts once per press, never on auto-repeat. Main thread only; an owner releases everything before
// it goes away.
class GlobalHotKeyGrabbing {
public:
    // Global grabs cannot exist here: no X display, or a Wayland session.
    static constexpr std::int32_t unavailableStatus = -1;
    // The key has no key code on this keyboard.
    static constexpr std::int32_t unmappedKeyStatus = -2;
    // Held already, by another client of the display or another owner in this process (X's
    // BadAccess).
    static constexpr std::int32_t alreadyGrabbedStatus = 10;

    virtual ~GlobalHotKeyGrabbing() = default;

    // 0 when `owner` now gets the chord's presses; otherwise the refusal's status.
    virtual std::int32_t grab(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord) = 0;
    virtual void release(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord) = 0;
    virtual void releaseAll(GlobalHotKeyOwner *owner) = 0;
};

// Where there is no X display: every grab is refused as unavailable.
class UnavailableHotKeyGrabbing final : public GlobalHotKeyGrabbing {
public:
    std::int32_t grab(GlobalHotKeyOwner *, const GlobalHotKeyChord &) override { return unavailableStatus; }
    void release(GlobalHotKeyOwner *, const GlobalHotKeyChord &) override {}
    void releaseAll(GlobalHotKeyOwner *) override {}
};

} // namespace velquin
