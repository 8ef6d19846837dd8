/*
 * Reads and writes the member kinds that several records share, on top of JSONRecordReader. The
 * reader fetches a member and checks its outer JSON type; the code here then checks what lies
 * inside, such as a number's range or the type of each element. Failures found here are thrown as
 * type mismatches whose path leads to the exact value. The optional readers return nothing for an
 * absent member but throw for a present one that is wrong.
 */
#include "HerdrClient/Protocol/RecordFieldCoding.h"

#include <cmath>

namespace velquin {

namespace {

std::string memberPath(std::string_view recordName, std::string_view key)
{
    std::string path(recordName);
    path += '.';
    path += key;
    return path;
}

// Takes the path by value and extends it into the message, giving for example "PaneInfo.tokens.nh:
// expected a string, found " and then the kind found.
[[noreturn]] void throwTypeMismatch(std::string path, std::string_view expected, std::string_view found)
{
    path += ": expected ";
    path += expected;
    path += ", found ";
    path += found;
    throw JSONError(JSONError::Kind::typeMismatch, std::move(path));
}

constexpr std::string_view unsignedExpectation = "a whole number from 0 below 2^64";

// Accepts 3.0 as 3 and negative zero as 0; rejects 2.5, because truncation gives 2, as well as -1
// and 2^64 itself.
std::uint64_t unsignedInt(double number, std::string_view recordName, std::string_view key)
{
    // 2^64 is exact as a double; every integral double in [0, 2^64) converts without loss.
    // NaN fails both comparisons.
    constexpr double limit = 18446744073709551616.0;
    // The range must be checked before the cast, since converting an out-of-range double to an
    // integer is undefined behaviour.
    if (number >= 0.0 && number < limit && std::trunc(number) == number)
        return static_cast<std::uint64_t>(number);
    // JSON has no notation for NaN or infinity, so those are described in words. The text is a
    // temporary that lives until this statement ends, and throwTypeMismatch copies it before
    // throwing.
    throwTypeMismatch(memberPath(recordName, key), unsignedExpectation,
                      std::isfinite(number) ? JSONValue::number(number).serialized() : "a non-finite number");
}

std::vector<std::string> stringList(const JSONValue::Array &elements, std::string_view recordName, std::string_view key)
{
    std::vector<std::string> list;
    list.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const std::string *text = elements[index].stringValue();
        // The index counts from 0, so a bad third element is reported as "<record>.<key>[2]".
        if (!text)
            throwTypeMismatch(memberPath(recordName, key) + '[' + std::to_string(index) + ']', "a string",
                              kindName(elements[index]));
        list.push_back(*text);
    }
    return list;
}

} // namespace

std::uint64_t requiredUnsignedInt(const JSONRecordReader &reader, std::string_view recordName, std::string_view key)
{
    return unsignedInt(reader.requiredNumber(key), recordName, key);
}

std::optional<std::uint64_t> optionalUnsignedInt(const JSONRecordReader &reader, std::string_view recordName,
                                                 std::string_view key)
{
    const std::optional<double> number = reader.optionalNumber(key);
    if (!number)
        return std::nullopt;
    return unsignedInt(*number, recordName, key);
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const JSONRecordReader &reader,
                                                                    std::string_view recordName, std::string_view key)
{
    const JSONValue::Object *members = reader.optionalObject(key);
    if (!members)
        return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto &[name, value] : *members) {
        const std::string *text = value.stringValue();
        if (!text)
            throwTypeMismatch(memberPath(recordName, key) + '.' + name, "a string", kindName(value));
        // Both maps are sorted the same way, so each insertion lands at the end.
        map.emplace_hint(map.end(), name, *text);
    }
    return map;
}

std::vector<std::string> requiredStringList(const JSONRecordReader &reader, std::string_view recordName,
                                            std::string_view key)
{
    return stringList(reader.requiredArray(key), recordName, key);
}

std::optional<std::vector<std::string>> optionalStringList(const JSONRecordReader &reader, std::string_view recordName,
                                                           std::string_view key)
{
    const JSONValue::Array *elements = reader.optionalArray(key);
    if (!elements)
        return std::nullopt;
    // A present but empty array gives an empty list, distinct from the absent result above.
    return stringList(*elements, recordName, key);
}

AgentStatus requiredAgentStatus(const JSONRecordReader &reader, std::string_view key)
{
    const std::string *text = reader.requiredValue(key).stringValue();
    if (!text)
        reader.requiredString(key); // throws the reader's own type mismatch, naming the record
    // Text that is not a known status becomes unknown instead of failing the record. The
    // dereference relies on requiredString having thrown for anything but a string.
    return agentStatusFromRawValue(*text).value_or(AgentStatus::unknown);
}

std::optional<AgentStatus> optionalAgentStatus(const JSONRecordReader &reader, std::string_view key)
{
    const JSONValue *value = reader.optionalValue(key);
    if (!value)
        return std::nullopt;
    const std::string *text = value->stringValue();
    if (!text)
        reader.requiredString(key); // throws the reader's own type mismatch, naming the record
    // Three results stay apart: absent gives nothing, unrecognised text gives unknown, and a value
    // that is not a string throws.
    return agentStatusFromRawValue(*text).value_or(AgentStatus::unknown);
}

void rethrowWithContext(const JSONError &error, std::string_view context)
{
    // Contexts stack from the outside in: an error inside a pane's scroll record starts with
    // "PaneInfo.scroll: ", followed by the inner error's own text.
    std::string description(context);
    description += ": ";
    description += error.what();
    throw JSONError(error.kind, std::move(description));
}

JSONValue encodeStringMap(const std::map<std::string, std::string> &map)
{
    JSONValue::Object members;
    // The map is walked in key order, which is what makes the end a good hint for each insertion.
    for (const auto &[name, text] : map)
        members.emplace_hint(members.end(), name, JSONValue(text));
    return JSONValue(std::move(members));
}

JSONValue encodeStringList(const std::vector<std::string> &list)
{
    // Keeps the list's order; an empty list becomes an empty array, which stringList reads back as
    // an empty list.
    JSONValue::Array elements;
    elements.reserve(list.size());
    for (const std::string &text : list)
        elements.emplace_back(text);
    return JSONValue(std::move(elements));
}

} // namespace velquin
