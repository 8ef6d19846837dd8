#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <string>

namespace velquin {

// One key chord the user chose: a key, its modifier keys and the text that shows the key.
struct GlobalKeyboardShortcut {
    // The key's code as the key event reports it.
    std::uint16_t keyCode = 0;
    // Only the Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000 bits.
    std::uint64_t modifierRawValue = 0;
    // "S", "↩", "Space"…
    std::string keyLabel;

    // {"keyCode":…,"keyLabel":…,"modifierRawValue":…}, all three written.
    JSONValue encode() const;
    // All three members required: "keyCode" a whole number in 0…65535, "modifierRawValue" a whole
    // number from 0, "keyLabel" a string. Other members are ignored. Throws JSONError otherwise.
    static GlobalKeyboardShortcut decode(const JSONValue &value);

    friend bool operator==(const GlobalKeyboardShortcut &, const GlobalKeyboardShortcut &) = default;
};

} // namespace velquin
