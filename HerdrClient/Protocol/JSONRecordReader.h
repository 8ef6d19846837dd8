#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Reads the members of one JSON object into a record. Records name their members explicitly,
// ignore members they do not list, and read a missing or null optional member as absent.
// Failures: a required member that is missing or null -> JSONError(keyNotFound); a member of the
// wrong JSON type -> JSONError(typeMismatch). Error texts name "<Record>.<key>".
class JSONRecordReader {
public:
    // Throws JSONError(typeMismatch) when `value` is not an object. Keeps a reference to `value`.
    JSONRecordReader(const JSONValue &value, std::string_view recordName);
    JSONRecordReader(JSONValue &&, std::string_view) = delete; // would dangle

    // The record name given at construction, for helpers that word their own errors.
    const std::string &recordName() const { return m_recordName; }

    std::string requiredString(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;

    double requiredNumber(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;

    // A number that is not a whole number in the signed 64-bit range is a type mismatch.
    std::int64_t requiredInt(std::string_view key) const;
    std::optional<std::int64_t> optionalInt(std::string_view key) const;

    bool requiredBool(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;

    const JSONValue::Array &requiredArray(std::string_view key) const;
    const JSONValue::Array *optionalArray(std::string_view key) const;

    const JSONValue::Object &requiredObject(std::string_view key) const;
    const JSONValue::Object *optionalObject(std::string_view key) const;

    // Any JSON value; null counts as missing.
    const JSONValue &requiredValue(std::string_view key) const;
    const JSONValue *optionalValue(std::string_view key) const;

private:
    [[noreturn]] void throwTypeMismatch(std::string_view key, std::string_view expected, const JSONValue &found) const;

    const JSONValue::Object *m_object;
    std::string m_recordName;
};

// How a type-mismatch message names a value's JSON type: "a string", "an object", "null"…
std::string_view kindName(const JSONValue &value);

} // namespace velquin
