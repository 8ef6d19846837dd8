/*
 * Turns an override record into a JSON object and back. Both directions spell the two keys
 * themselves, so a key renamed in encode() must be renamed in decode() too, or records already
 * written no longer read back.
 */
#include "VelquinApp/Settings/ShortcutOverrideRecord.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

namespace {
constexpr std::string_view recordName = "ShortcutOverrideRecord";
}

JSONValue ShortcutOverrideRecord::encode() const
{
    JSONValue::Object object;
    object.emplace("disabled", JSONValue(disabled));
    putIfPresent(object, "shortcut", shortcut);
    return JSONValue(std::move(object));
}

ShortcutOverrideRecord ShortcutOverrideRecord::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, recordName);
    ShortcutOverrideRecord record;
    record.disabled = reader.requiredBool("disabled");
    record.shortcut = optionalRecord<GlobalKeyboardShortcut>(reader, recordName, "shortcut");
    return record;
}

} // namespace velquin
