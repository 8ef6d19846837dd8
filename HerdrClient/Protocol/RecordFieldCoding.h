#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Member kinds that the herdr records share beyond what JSONRecordReader reads: unsigned
// revisions, text maps, lenient statuses, text lists and nested records, plus the writing side
// that leaves absent members out. `recordName` is only for error texts ("<record>.<key>").
namespace velquin {

// A whole number in [0, 2^64); anything else throws JSONError(typeMismatch).
std::uint64_t requiredUnsignedInt(const JSONRecordReader &reader, std::string_view recordName, std::string_view key);
std::optional<std::uint64_t> optionalUnsignedInt(const JSONRecordReader &reader, std::string_view recordName,
                                                 std::string_view key);

// An object whose member values are all strings.
std::optional<std::map<std::string, std::string>> optionalStringMap(const JSONRecordReader &reader,
                                                                    std::string_view recordName, std::string_view key);

// An array whose elements are all strings.
std::vector<std::string> requiredStringList(const JSONRecordReader &reader, std::string_view recordName,
                                            std::string_view key);
std::optional<std::vector<std::string>> optionalStringList(const JSONRecordReader &reader, std::string_view recordName,
                                                           std::string_view key);

AgentStatus requiredAgentStatus(const JSONRecordReader &reader, std::string_view key);
std::optional<AgentStatus> optionalAgentStatus(const JSONRecordReader &reader, std::string_view key);

// Rethrows `error` with "<context>: " in front of its text, keeping its kind.
[[noreturn]] void rethrowWithContext(const JSONError &error, std::string_view context);

// A nested record; its errors name where it sits.
template <typename Record>
std::optional<Record> optionalRecord(const JSONRecordReader &reader, std::string_view recordName, std::string_view key)
{
    const JSONValue *value = reader.optionalValue(key);
    if (!value)
        return std::nullopt;
    try {
        return Record::decode(*value);
    } catch (const JSONError &error) {
        rethrowWithContext(error, std::string(recordName) + '.' + std::string(key));
    }
}

// Builds a record in place from its JSON: the decoded record is the result object of the
// conversion, so a container that constructs from it needs no extra move.
template <typename Record>
struct RecordDecoder {
    const JSONValue &value;
    operator Record() const { return Record::decode(value); }
};

// Every element decoded; one bad element fails the whole list. Missing or null reads as empty.
template <typename Record>
std::vector<Record> recordListOrEmpty(const JSONRecordReader &reader, std::string_view recordName, std::string_view key)
{
    std::vector<Record> records;
    const JSONValue::Array *elements = reader.optionalArray(key);
    if (!elements)
        return records;
    records.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index) {
        try {
            records.emplace_back(RecordDecoder<Record>{(*elements)[index]});
        } catch (const JSONError &error) {
            rethrowWithContext(error,
                               std::string(recordName) + '.' + std::string(key) + '[' + std::to_string(index) + ']');
        }
    }
    return records;
}

JSONValue encodeStringMap(const std::map<std::string, std::string> &map);
JSONValue encodeStringList(const std::vector<std::string> &list);

inline JSONValue encodeField(const std::string &text) { return JSONValue(text); }
inline JSONValue encodeField(bool flag) { return JSONValue(flag); }
inline JSONValue encodeField(std::int64_t number) { return JSONValue(number); }
inline JSONValue encodeField(std::uint64_t number) { return JSONValue(number); }
inline JSONValue encodeField(AgentStatus status) { return encode(status); }
inline JSONValue encodeField(const std::map<std::string, std::string> &map) { return encodeStringMap(map); }
inline JSONValue encodeField(const std::vector<std::string> &list) { return encodeStringList(list); }
template <typename Record>
requires requires(const Record &record) { record.encode(); }
JSONValue encodeField(const Record &record) { return record.encode(); }

// Writes the member only when the field is present.
template <typename Field>
void putIfPresent(JSONValue::Object &object, std::string_view key, const std::optional<Field> &field)
{
    if (field)
        object.emplace(std::string(key), encodeField(*field));
}

} // namespace velquin
