#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"

#include <optional>

namespace velquin {

// The user's choice for one assignable shortcut: switched off, or moved to their own chord.
// Not disabled and without a chord, it behaves as no override.
struct ShortcutOverrideRecord {
    bool disabled = false;
    // Ignored while `disabled` is set.
    std::optional<GlobalKeyboardShortcut> shortcut;

    // {"disabled":…} plus "shortcut" only when there is one.
    JSONValue encode() const;
    // "disabled" required; "shortcut" missing or null reads as none. Throws JSONError.
    static ShortcutOverrideRecord decode(const JSONValue &value);

    friend bool operator==(const ShortcutOverrideRecord &, const ShortcutOverrideRecord &) = default;
};

} // namespace velquin
