/*
 * Decodes and encodes the pane text record, and offers paneReadText, which takes the text out of a
 * whole reply and turns a decoding failure into an empty result instead of an exception.
 */
#include "HerdrClient/Protocol/PaneReadResult.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

PaneReadResult PaneReadResult::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "PaneReadResult");
    return PaneReadResult{
        .text = reader.requiredString("text"),
        .source = reader.optionalString("source"),
        .format = reader.optionalString("format"),
        .paneID = reader.optionalString("pane_id"),
    };
}

JSONValue PaneReadResult::encode() const
{
    JSONValue::Object object{{"text", JSONValue(text)}};
    putIfPresent(object, "source", source);
    putIfPresent(object, "format", format);
    putIfPresent(object, "pane_id", paneID);
    return JSONValue(std::move(object));
}

std::optional<std::string> paneReadText(const JSONValue &reply)
{
    const JSONValue *read = reply.member("read"); // absent for anything but an object
    if (!read)
        return std::nullopt;
    // The whole record is decoded though only the text is kept, so a wrongly typed "format" also
    // costs the caller the text.
    try {
        return PaneReadResult::decode(*read).text;
    } catch (const JSONError &) {
        return std::nullopt;
    }
}

} // namespace velquin
