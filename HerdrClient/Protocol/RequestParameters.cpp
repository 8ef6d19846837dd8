/*
 * Converts the parameter records of herdr requests to and from JSON objects, and two enumerations
 * to and from their wire texts. A decode wraps the value in a JSONRecordReader and pulls the
 * fields out by key; the matching encode writes the same keys, so a key changed on one side must
 * change on the other. The text tables serve both directions: parsing searches them, and rawValue
 * indexes them by enumerator.
 */
#include "HerdrClient/Protocol/RequestParameters.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"
#include "HerdrClient/Support/Text/EnumText.h"

#include <array>

namespace velquin {

namespace {

// A text's position is the numeric value of its ReadSource enumerator: recentUnwrapped is 2 and
// gives "recent_unwrapped". Reordering or extending the enum without this table would make
// rawValue return the wrong text or read past the end.
constexpr std::array<std::string_view, 4> readSourceTexts{"visible", "recent", "recent_unwrapped", "detection"};
// Kept in the order of NotificationShowSound for the same reason: done is 1 and gives "done".
constexpr std::array<std::string_view, 3> notificationShowSoundTexts{"none", "done", "request"};

// Enumerations that the system itself sends decode strictly.
template <typename Enum, std::size_t count>
Enum requiredStrictEnum(const JSONRecordReader &reader, std::string_view recordName, std::string_view key,
                        const std::array<std::string_view, count> &texts)
{
    const std::string text = reader.requiredString(key);
    if (const std::optional<Enum> value = text::enumFromText<Enum>(texts, text))
        return *value;
    // The message names record, field and offending text, so a source of "all" reads:
    // PaneReadParams.source: unknown value "all".
    std::string description(recordName);
    description += '.';
    description += key;
    description += ": unknown value \"";
    description += text;
    description += '"';
    throw JSONError(JSONError::Kind::dataCorrupted, std::move(description));
}

} // namespace

// An unknown text gives an empty optional here and leaves the decision to the caller, while
// requiredStrictEnum turns the same lookup failure into a JSONError.
std::optional<ReadSource> readSourceFromRawValue(std::string_view text)
{
    return text::enumFromText<ReadSource>(readSourceTexts, text);
}

// The index is not checked, so the value must be a declared enumerator. The view refers to a
// string literal and stays valid for the whole run.
std::string_view rawValue(ReadSource source) { return readSourceTexts[static_cast<std::size_t>(source)]; }

std::optional<NotificationShowSound> notificationShowSoundFromRawValue(std::string_view text)
{
    return text::enumFromText<NotificationShowSound>(notificationShowSoundTexts, text);
}

std::string_view rawValue(NotificationShowSound sound)
{
    return notificationShowSoundTexts[static_cast<std::size_t>(sound)];
}

PaneReadParams PaneReadParams::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "PaneReadParams";
    const JSONRecordReader reader(value, record);
    // Braced initializers run in the order written, so when several fields are bad, the error
    // thrown is that of the first one listed here.
    return PaneReadParams{
        .paneID = reader.requiredString("pane_id"),
        .source = requiredStrictEnum<ReadSource>(reader, record, "source", readSourceTexts),
        .lines = reader.optionalInt("lines"),
        .format = reader.optionalString("format"),
        .stripAnsi = reader.optionalBool("strip_ansi"),
    };
}

JSONValue PaneReadParams::encode() const
{
    // The enumeration travels as its text, never as its number, so the enumerators' values stay
    // private to this program.
    JSONValue::Object object{
        {"pane_id", JSONValue(paneID)},
        {"source", JSONValue(rawValue(source))},
    };
    putIfPresent(object, "lines", lines);
    putIfPresent(object, "format", format);
    putIfPresent(object, "strip_ansi", stripAnsi);
    return JSONValue(std::move(object));
}

PaneSendTextParams PaneSendTextParams::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "PaneSendTextParams");
    return PaneSendTextParams{
        .paneID = reader.requiredString("pane_id"),
        .text = reader.requiredString("text"),
    };
}

JSONValue PaneSendTextParams::encode() const
{
    return JSONValue::object({{"pane_id", JSONValue(paneID)}, {"text", JSONValue(text)}});
}

PaneSendKeysParams PaneSendKeysParams::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "PaneSendKeysParams";
    const JSONRecordReader reader(value, record);
    return PaneSendKeysParams{
        .paneID = reader.requiredString("pane_id"),
        .keys = requiredStringList(reader, record, "keys"),
    };
}

JSONValue PaneSendKeysParams::encode() const
{
    // The order of the pairs does not reach the wire, because objects are serialized with sorted
    // keys.
    return JSONValue::object({{"keys", encodeStringList(keys)}, {"pane_id", JSONValue(paneID)}});
}

FocusParams FocusParams::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "FocusParams");
    return FocusParams{.paneID = reader.requiredString("pane_id")};
}

JSONValue FocusParams::encode() const { return JSONValue::object({{"pane_id", JSONValue(paneID)}}); }

PaneSendInputParams PaneSendInputParams::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "PaneSendInputParams";
    const JSONRecordReader reader(value, record);
    return PaneSendInputParams{
        .paneID = reader.requiredString("pane_id"),
        .text = reader.optionalString("text"),
        .keys = optionalStringList(reader, record, "keys"),
    };
}

JSONValue PaneSendInputParams::encode() const
{
    // Only the pane id is unconditional. An absent key list is left out here, whereas
    // PaneSendKeysParams always writes its list.
    JSONValue::Object object{{"pane_id", JSONValue(paneID)}};
    putIfPresent(object, "text", text);
    putIfPresent(object, "keys", keys);
    return JSONValue(std::move(object));
}

NotificationShowParams NotificationShowParams::decode(const JSONValue &value)
{
    static constexpr std::string_view record = "NotificationShowParams";
    const JSONRecordReader reader(value, record);
    // "sound" must be in the JSON even though the struct defaults it to none; that default only
    // serves records built in code.
    return NotificationShowParams{
        .title = reader.requiredString("title"),
        .body = reader.optionalString("body"),
        .position = reader.optionalString("position"),
        .sound = requiredStrictEnum<NotificationShowSound>(reader, record, "sound", notificationShowSoundTexts),
    };
}

JSONValue NotificationShowParams::encode() const
{
    JSONValue::Object object{
        {"title", JSONValue(title)},
        {"sound", JSONValue(rawValue(sound))},
    };
    putIfPresent(object, "body", body);
    putIfPresent(object, "position", position);
    return JSONValue(std::move(object));
}

} // namespace velquin
