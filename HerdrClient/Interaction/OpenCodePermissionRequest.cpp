/*
 * Turns the JSON of permission requests into records, accepting alternative member names.
 * decodeList checks for an array and hands each element to decode, which reads the required ids
 * first and then fills the rest through fallbacks. The fallbacks build on members already read, so
 * their order matters: permission may need the title, and always may need the patterns.
 */
#include "HerdrClient/Interaction/OpenCodePermissionRequest.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

namespace {

constexpr std::string_view recordName = "OpenCodePermissionRequest";

std::vector<std::string> decodePatterns(const JSONRecordReader &reader)
{
    // Once "patterns" yields a list, "pattern" is not looked at, so a wrong type there goes
    // unnoticed.
    if (std::optional<std::vector<std::string>> patterns = optionalStringList(reader, recordName, "patterns"))
        return std::move(*patterns);
    const JSONValue *pattern = reader.optionalValue("pattern");
    if (!pattern)
        return {};
    if (const std::string *single = pattern->stringValue())
        return {*single};
    // Neither absent nor a single string, so it has to be a list; anything else throws here.
    return requiredStringList(reader, recordName, "pattern");
}

} // namespace

OpenCodePermissionRequest OpenCodePermissionRequest::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, recordName);
    OpenCodePermissionRequest request{
        .id = reader.requiredString("id"),
        .sessionID = reader.requiredString("sessionID"),
        .permission = {},
        .title = reader.optionalString("title"),
        .patterns = decodePatterns(reader),
        .metadata = {},
        .always = {},
    };
    // Set after the initializer because the last fallback reads request.title. With type "bash"
    // and title "Run ls" the result is "bash"; without the type it is "Run ls".
    if (std::optional<std::string> permission = reader.optionalString("permission"))
        request.permission = std::move(*permission);
    else if (std::optional<std::string> type = reader.optionalString("type"))
        request.permission = std::move(*type);
    else
        request.permission = request.title.value_or("permission");
    if (const JSONValue::Object *metadata = reader.optionalObject("metadata"))
        request.metadata = *metadata;
    std::optional<std::vector<std::string>> always = optionalStringList(reader, recordName, "always");
    // The patterns are copied, not moved, since the request keeps them in both members.
    request.always = always ? std::move(*always) : request.patterns;
    return request;
}

std::vector<OpenCodePermissionRequest> OpenCodePermissionRequest::decodeList(const JSONValue &value)
{
    const JSONValue::Array *elements = value.arrayValue();
    if (!elements)
        throw JSONError(JSONError::Kind::typeMismatch, "[OpenCodePermissionRequest]: expected an array");
    std::vector<OpenCodePermissionRequest> requests;
    requests.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index) {
        try {
            requests.push_back(decode((*elements)[index]));
        } catch (const JSONError &error) {
            // The index tells which element failed: "[2]" stands for the third.
            rethrowWithContext(error, "[" + std::to_string(index) + "]");
        }
    }
    return requests;
}

} // namespace velquin
