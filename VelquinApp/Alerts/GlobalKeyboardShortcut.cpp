#include "VelquinApp/Alerts/GlobalKeyboardShortcut.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

#include <limits>

namespace velquin {

namespace {
constexpr std::string_view recordName = "GlobalKeyboardShortcut";
}

JSONValue GlobalKeyboardShortcut::encode() const
{
    return JSONValue::object({{"keyCode", JSONValue(keyCode)},
                              {"modifierRawValue", JSONValue(modifierRawValue)},
                              {"keyLabel", JSONValue(keyLabel)}});
}

GlobalKeyboardShortcut GlobalKeyboardShortcut::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, recordName);
    const std::uint64_t keyCode = requiredUnsignedInt(reader, recordName, "keyCode");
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
