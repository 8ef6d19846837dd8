/*
 * Turns a key press into a chord, shows it as text for people and for Qt, and stores it as JSON.
 * make() is the strict way in and refuses presses that do not qualify, while decode() checks only
 * the form of the stored members. Both text forms look up the key code among the fixed keys before
 * using the label.
 */
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <limits>

namespace velquin {

namespace {
constexpr std::string_view recordName = "GlobalKeyboardShortcut";

// `label` is what the user sees, `keyEquivalent` the name Qt's key text uses.
struct FixedKey {
    std::uint16_t keyCode;
    const char *label;
    const char *keyEquivalent;
};

// Keys whose label never comes from the typed characters.
constexpr FixedKey fixedKeys[] = {
    {36, "↩", "Return"}, {48, "⇥", "Tab"},    {49, "Space", "Space"}, {51, "⌫", "Backspace"}, {53, "Esc", "Esc"},
    {123, "←", "Left"},  {124, "→", "Right"}, {125, "↓", "Down"},     {126, "↑", "Up"},
};

const FixedKey *fixedKey(std::int64_t keyCode)
{
    for (const FixedKey &key : fixedKeys)
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

} // namespace

std::optional<GlobalKeyboardShortcut> GlobalKeyboardShortcut::make(std::int64_t keyCode, std::uint64_t flags,
                                                                   const std::optional<std::string> &characters)
{
    if (keyCode < 0 || keyCode > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    if ((flags & (commandBit | controlBit)) == 0)
        return std::nullopt;
    std::string label;
    // The fixed label comes first, so whatever text such a key types is ignored.
    if (const FixedKey *key = fixedKey(keyCode))
        label = key->label;
    else if (characters)
        label = text::uppercased(*characters);
    // Reached with no characters, or with empty ones, for a key that has no fixed label.
    if (label.empty())
        return std::nullopt;
    // Other flag bits are dropped because chords are compared by their exact modifier value:
    // 0x40100 is stored as 0x40000, plain Ctrl.
    return GlobalKeyboardShortcut{static_cast<std::uint16_t>(keyCode), flags & modifierBits, std::move(label)};
}

std::string GlobalKeyboardShortcut::symbols(std::uint64_t flags)
{
    std::string text;
    if (flags & controlBit)
        text += "Ctrl+";
    if (flags & optionBit)
        text += "Alt+";
    if (flags & shiftBit)
        text += "Shift+";
    if (flags & commandBit)
        text += "Super+";
    return text;
}

std::string GlobalKeyboardShortcut::displayText() const { return symbols(modifierRawValue) + keyLabel; }

std::optional<std::string> GlobalKeyboardShortcut::keyEquivalent() const
{
    // Goes by the key code, so the stored label does not matter for these keys.
    if (const FixedKey *key = fixedKey(keyCode))
        return std::string(key->keyEquivalent);
    // make() refuses an empty label, but a default-built shortcut has one.
    if (keyLabel.empty())
        return std::nullopt;
    // The first character; letters in lower case ("S" gives "s").
    return text::lowercased(keyLabel.substr(0, text::decodeCodePoint(keyLabel, 0).length));
}

// Same order as symbols(), but Super is written "Meta", Qt's name for it: key 30 with Super and
// label "]" gives "Meta+]".
std::optional<std::string> GlobalKeyboardShortcut::keySequenceText() const
{
    const std::optional<std::string> key = keyEquivalent();
    if (!key)
        return std::nullopt;
    std::string text;
    if (modifierRawValue & controlBit)
        text += "Ctrl+";
    if (modifierRawValue & optionBit)
        text += "Alt+";
    if (modifierRawValue & shiftBit)
        text += "Shift+";
    if (modifierRawValue & commandBit)
        text += "Meta+";
    return text + *key;
}

JSONValue GlobalKeyboardShortcut::encode() const
{
    return JSONValue::object({{"keyCode", JSONValue(keyCode)},
                              {"modifierRawValue", JSONValue(modifierRawValue)},
                              {"keyLabel", JSONValue(keyLabel)}});
}

// A chord without Ctrl or Super is accepted here; AppShortcutCatalog::resolve() is what keeps it
// from taking effect.
GlobalKeyboardShortcut GlobalKeyboardShortcut::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, recordName);
    const std::uint64_t keyCode = requiredUnsignedInt(reader, recordName, "keyCode");
    // Tested before narrowing to 16 bits, where 65572 would turn into 36, the Return key.
    if (keyCode > std::numeric_limits<std::uint16_t>::max())
        throw JSONError(JSONError::Kind::typeMismatch,
                        "GlobalKeyboardShortcut.keyCode: " + std::to_string(keyCode) + " is not a key code (0…65535)");
    GlobalKeyboardShortcut shortcut;
    shortcut.keyCode = static_cast<std::uint16_t>(keyCode);
    shortcut.modifierRawValue = requiredUnsignedInt(reader, recordName, "modifierRawValue");
    shortcut.keyLabel = reader.requiredString("keyLabel");
    return shortcut;
}

} // namespace velquin
