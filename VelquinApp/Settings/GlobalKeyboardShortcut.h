#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// One key chord the user chose: a key, its modifier keys and the text that shows the key.
struct GlobalKeyboardShortcut {
    // The stored modifier bits. On X11 Command is Super and Option is Alt.
    static constexpr std::uint64_t shiftBit = 0x20000;
    static constexpr std::uint64_t controlBit = 0x40000;
    static constexpr std::uint64_t optionBit = 0x80000;
    static constexpr std::uint64_t commandBit = 0x100000;
    static constexpr std::uint64_t modifierBits = shiftBit | controlBit | optionBit | commandBit;

    // The key's code as the key event reports it.
    std::uint16_t keyCode = 0;
    // Only the Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000 bits.
    std::uint64_t modifierRawValue = 0;
    // "S", "↩", "Space"…
    std::string keyLabel;

    // The one rule for a key press becoming a chord: a key code in 0…65535, Ctrl or Super held, and
    // a label (fixed for Return, Tab, Space, Delete, Esc and the arrows, else `characters` – the
    // key's text without modifiers – upper-cased). Only the four modifier bits of `flags` are kept.
    static std::optional<GlobalKeyboardShortcut> make(std::int64_t keyCode, std::uint64_t flags,
                                                      const std::optional<std::string> &characters);
    // "Ctrl+", "Alt+", "Shift+", "Super+" for the bits set, in that order; other bits are ignored.
    static std::string symbols(std::uint64_t flags);
    // symbols() then the key label: "Ctrl+Alt+↩".
    std::string displayText() const;
    // The key in Qt's portable key text ("Return", "Left", "s", "["); none for an empty label.
    std::optional<std::string> keyEquivalent() const;
    // The whole chord in Qt's portable key-sequence text ("Meta+[", "Ctrl+Alt+Return"); none
    // without a key equivalent.
    std::optional<std::string> keySequenceText() const;

    // {"keyCode":…,"keyLabel":…,"modifierRawValue":…}, all three written.
    JSONValue encode() const;
    // All three members required: "keyCode" a whole number in 0…65535, "modifierRawValue" a whole
    // number from 0, "keyLabel" a string. Other members are ignored. Throws JSONError otherwise.
    static GlobalKeyboardShortcut decode(const JSONValue &value);

    friend bool operator==(const GlobalKeyboardShortcut &, const GlobalKeyboardShortcut &) = default;
};

} // namespace velquin
