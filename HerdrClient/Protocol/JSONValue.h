#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velquin {

// Raised by parsing, serialization and record decoding.
class JSONError : public VelquinError {
public:
    enum class Kind {
        invalidJSON,   // parse: bytes are not one JSON document (includes nesting deeper than 512)
        encoding,      // serialized: a NaN or infinite number
        keyNotFound,   // decode: a required member is missing or null
        typeMismatch,  // decode: a member has the wrong JSON type
        dataCorrupted, // decode: any other unusable value ("Unsupported JSON value"); parse: too many values
    };
    JSONError(Kind kind, std::string description) : VelquinError(description), kind(kind) {}
    // The sentence for a person when one was given (a herdr reply that did not parse); what() otherwise.
    std::string userMessage() const override { return sentence.empty() ? what() : sentence; }
    Kind kind;
    // invalidJSON only: the bytes ended before the document did, as a reply cut off does.
    bool endOfInput = false;
    std::string sentence;
};

// One JSON document in memory: a plain value with six alternatives.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    // Ordered by key bytes, which is exactly the serialization order.
    using Object = std::map<std::string, JSONValue, std::less<>>;
    enum class Kind { boolean, number, string, array, object, null };

    static constexpr int maxDepth = 512;

    JSONValue() : m_storage(nullptr) {}
    JSONValue(std::nullptr_t) : m_storage(nullptr) {}
    JSONValue(bool value) : m_storage(value) {}
    // Integers of any width become a number; there is deliberately no constructor from double.
    template <typename Integer,
              std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
    JSONValue(Integer value) : m_storage(static_cast<double>(value))
    {
    }
    JSONValue(std::string value) : m_storage(std::move(value)) {}
    JSONValue(std::string_view value) : m_storage(std::string(value)) {}
    JSONValue(const char *value) : m_storage(std::string(value)) {}
    JSONValue(Array value) : m_storage(std::move(value)) {}
    JSONValue(Object value) : m_storage(std::move(value)) {}

    static JSONValue number(double value);
    static JSONValue array(std::initializer_list<JSONValue> elements);
    // The keys of one list must be distinct.
    static JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members);

    Kind kind() const;

    // Accessors: absent (nullopt / nullptr) unless the value holds that alternative.
    const std::string *stringValue() const;
    std::optional<double> doubleValue() const;
    // Truncates toward zero; absent for non-finite numbers and those outside the int64 range.
    std::optional<std::int64_t> intValue() const;
    std::optional<bool> boolValue() const;
    const Array *arrayValue() const;
    const Object *objectValue() const;
    bool isNull() const;

    // Member of an object by key; absent for a missing key and for every other alternative.
    const JSONValue *member(std::string_view key) const;
    // Moves a member out of an object, which then no longer holds it; absent as for member().
    std::optional<JSONValue> takeMember(std::string_view key);
    // Element of an array; absent for an index out of range and for every other alternative.
    const JSONValue *element(std::int64_t index) const;

    // Parses one UTF-8 JSON document; a bare scalar is accepted. Throws JSONError(invalidJSON).
    // An escaped lone surrogate (\uD800 without its pair) reads as U+FFFD, as JavaScript writers
    // can produce one from cut text; of a repeated member name the last one wins. A document of
    // more than `maxValues` values (containers, members and elements each count one) throws
    // JSONError(dataCorrupted) as soon as the next one starts, so that a few megabytes of tiny
    // values cannot take hundreds of megabytes of memory.
    static JSONValue parse(std::string_view bytes, std::size_t maxValues = std::numeric_limits<std::size_t>::max());

    // Compact JSON with sorted keys and bare slashes. Throws JSONError(encoding) on NaN or infinity.
    // Ill-formed UTF-8 in a string or key is written as U+FFFD, so the output is always valid JSON.
    // serializeInto appends to `out` and leaves it as it was when it throws.
    std::string serialized() const;
    void serializeInto(std::string &out) const;

    // Decodes a record type through its own rules: Record::decode(const JSONValue &).
    template <typename Record>
    Record decode() const
    {
        // A value that writing would change (bad UTF-8, -0, a number JSON cannot hold) is decoded
        // as it would read back; any other one as it stands, without the costly round trip.
        if (writesUnchanged())
            return Record::decode(*this);
        return Record::decode(JSONValue::parse(serialized()));
    }

    friend bool operator==(const JSONValue &lhs, const JSONValue &rhs);

private:
    bool writesUnchanged() const;

    std::variant<bool, double, std::string, Array, Object, std::nullptr_t> m_storage;
};

} // namespace velquin
