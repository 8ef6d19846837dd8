/*
 * Decodes OpenCode session messages from JSON and extracts the text a user typed. decodeList
 * passes each array element to decode, which reads the role and then hands every part to
 * decodePart. Errors gain the index of the failing element at both levels on their way out.
 * userText works later on the decoded record alone and throws no JSONError.
 */
#include "HerdrClient/Interaction/OpenCodeSessionMessage.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"
#include "HerdrClient/Support/Text/Trimming.h"

namespace velquin {

namespace {

OpenCodeSessionMessage::Part decodePart(const JSONValue &value)
{
    const JSONRecordReader reader(value, "OpenCodeSessionMessage.Part");
    return OpenCodeSessionMessage::Part{
        .type = reader.requiredString("type"),
        .text = reader.optionalString("text"),
        .synthetic = reader.optionalBool("synthetic"),
        .ignored = reader.optionalBool("ignored"),
    };
}

} // namespace

std::optional<std::string> OpenCodeSessionMessage::userText() const
{
    if (info.role != "user")
        return std::nullopt;
    std::string joined;
    for (const Part &part : parts) {
        // The flags are optional, and comparing with true lets an absent flag count like false:
        // only an explicit true drops the part.
        if (part.type != "text" || part.synthetic == true || part.ignored == true || !part.text)
            continue;
        std::string text = text::trimmedFully(*part.text);
        if (text.empty())
            continue;
        // The separator goes in only ahead of a later kept text, so dropped parts leave no blank
        // lines: " fix it ", "  " and "now" give "fix it\nnow".
        if (!joined.empty())
            joined += '\n';
        joined += text;
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

OpenCodeSessionMessage OpenCodeSessionMessage::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "OpenCodeSessionMessage");
    const JSONValue::Object &infoObject = reader.requiredObject("info");
    // The reader takes a JSONValue, so the object is wrapped in one again; as a named local it
    // lives as long as infoReader.
    const JSONValue infoValue(infoObject);
    const JSONRecordReader infoReader(infoValue, "OpenCodeSessionMessage.Info");
    OpenCodeSessionMessage message{.info = {.role = infoReader.requiredString("role")}, .parts = {}};
    const JSONValue::Array &parts = reader.requiredArray("parts");
    message.parts.reserve(parts.size());
    for (std::size_t index = 0; index < parts.size(); ++index) {
        try {
            message.parts.push_back(decodePart(parts[index]));
        } catch (const JSONError &error) {
            // Names the failing part within its message; in a list, decodeList then adds the
            // message's own index, such as "[0]".
            rethrowWithContext(error, "OpenCodeSessionMessage.parts[" + std::to_string(index) + "]");
        }
    }
    return message;
}

std::vector<OpenCodeSessionMessage> OpenCodeSessionMessage::decodeList(const JSONValue &value)
{
    const JSONValue::Array *elements = value.arrayValue();
    if (!elements)
        throw JSONError(JSONError::Kind::typeMismatch, "[OpenCodeSessionMessage]: expected an array");
    std::vector<OpenCodeSessionMessage> messages;
    messages.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index) {
        try {
            messages.push_back(decode((*elements)[index]));
        } catch (const JSONError &error) {
            rethrowWithContext(error, "[" + std::to_string(index) + "]");
        }
    }
    return messages;
}

} // namespace velquin
