/*
 * Reads typed members out of one JSON object and turns every mismatch into a JSONError that names
 * the record and the member. The constructor settles that the value is an object; after that each
 * reader looks its key up through optionalValue() or requiredValue(), checks the type, and ends in
 * throwTypeMismatch() if it does not fit. The reader keeps a pointer into the value it was given,
 * so that value must outlive it.
 */
#include "HerdrClient/Protocol/JSONRecordReader.h"

#include <cmath>

namespace velquin {

namespace {

// A whole number in [-2^63, 2^63), as a double can hold it.
std::optional<std::int64_t> wholeNumber(double number)
{
    // Infinities and NaN are refused before truncation is compared: 2.5 truncates to 2 and is
    // turned away, 3.0 stays 3 and passes.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    return JSONValue::number(number).intValue();
}

} // namespace

JSONRecordReader::JSONRecordReader(const JSONValue &value, std::string_view recordName)
    : m_object(value.objectValue()), m_recordName(recordName)
{
    // Throwing here is what lets the other methods use m_object without a null check.
    if (!m_object) {
        std::string description = m_recordName;
        description += ": expected an object, found ";
        description += kindName(value);
        throw JSONError(JSONError::Kind::typeMismatch, std::move(description));
    }
}

// For record "pane" and key "width" the text reads "pane.width: expected a number, found a
// string". The readers have no return after calling this, so it must leave by throwing on every
// path.
void JSONRecordReader::throwTypeMismatch(std::string_view key, std::string_view expected, const JSONValue &found) const
{
    std::string description = m_recordName;
    description += '.';
    description += key;
    description += ": expected ";
    description += expected;
    description += ", found ";
    description += kindName(found);
    throw JSONError(JSONError::Kind::typeMismatch, std::move(description));
}

const JSONValue *JSONRecordReader::optionalValue(std::string_view key) const
{
    const auto found = m_object->find(key);
    // An explicit null counts as a missing member: {"a": null} and {} both give nullptr for "a".
    if (found == m_object->end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

// Missing and null raise keyNotFound, while a value of the wrong type raises typeMismatch in the
// caller, so the two can be told apart.
const JSONValue &JSONRecordReader::requiredValue(std::string_view key) const
{
    if (const JSONValue *value = optionalValue(key))
        return *value;
    std::string description = m_recordName;
    description += '.';
    description += key;
    description += ": required member is missing or null";
    throw JSONError(JSONError::Kind::keyNotFound, std::move(description));
}

std::optional<std::string> JSONRecordReader::optionalString(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (const std::string *text = value->stringValue())
        return *text;
    // Optional covers absence only: a member that is present with another type throws instead of
    // passing as absent.
    throwTypeMismatch(key, "a string", *value);
}

std::string JSONRecordReader::requiredString(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const std::string *text = value.stringValue())
        return *text;
    throwTypeMismatch(key, "a string", value);
}

std::optional<double> JSONRecordReader::optionalNumber(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (const auto number = value->doubleValue())
        return number;
    throwTypeMismatch(key, "a number", *value);
}

double JSONRecordReader::requiredNumber(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const auto number = value.doubleValue())
        return *number;
    throwTypeMismatch(key, "a number", value);
}

std::optional<std::int64_t> JSONRecordReader::optionalInt(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    // Two cases fall through to the throw: a value that is no number, and a number that is not
    // whole or out of range. So 2.5 is reported as "found a number".
    if (const auto number = value->doubleValue()) {
        if (const auto whole = wholeNumber(*number))
            return whole;
    }
    throwTypeMismatch(key, "a whole number in the 64-bit range", *value);
}

std::int64_t JSONRecordReader::requiredInt(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const auto number = value.doubleValue()) {
        if (const auto whole = wholeNumber(*number))
            return *whole;
    }
    throwTypeMismatch(key, "a whole number in the 64-bit range", value);
}

std::optional<bool> JSONRecordReader::optionalBool(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    // Tests whether a boolean is there, not whether it is true, so a stored false is returned as
    // false.
    if (const auto flag = value->boolValue())
        return flag;
    throwTypeMismatch(key, "a boolean", *value);
}

bool JSONRecordReader::requiredBool(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const auto flag = value.boolValue())
        return *flag;
    throwTypeMismatch(key, "a boolean", value);
}

// An empty array gives a non-null pointer, so callers can tell it from an absent one. The pointer
// refers into the record and copies nothing.
const JSONValue::Array *JSONRecordReader::optionalArray(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return nullptr;
    if (const JSONValue::Array *elements = value->arrayValue())
        return elements;
    throwTypeMismatch(key, "an array", *value);
}

const JSONValue::Array &JSONRecordReader::requiredArray(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const JSONValue::Array *elements = value.arrayValue())
        return *elements;
    throwTypeMismatch(key, "an array", value);
}

const JSONValue::Object *JSONRecordReader::optionalObject(std::string_view key) const
{
    const JSONValue *value = optionalValue(key);
    if (!value)
        return nullptr;
    if (const JSONValue::Object *members = value->objectValue())
        return members;
    throwTypeMismatch(key, "an object", *value);
}

const JSONValue::Object &JSONRecordReader::requiredObject(std::string_view key) const
{
    const JSONValue &value = requiredValue(key);
    if (const JSONValue::Object *members = value.objectValue())
        return *members;
    throwTypeMismatch(key, "an object", value);
}

// The article is part of each name, so that it fits directly after "found " in the error texts.
std::string_view kindName(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean: return "a boolean";
    case JSONValue::Kind::number: return "a number";
    case JSONValue::Kind::string: return "a string";
    case JSONValue::Kind::array: return "an array";
    case JSONValue::Kind::object: return "an object";
    case JSONValue::Kind::null: return "null";
    }
    return "an unknown value";
}

} // namespace velquin
