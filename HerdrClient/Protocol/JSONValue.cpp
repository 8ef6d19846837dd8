/*
 * Turns JSON text into a tree of values, gives access to that tree, and writes it back as compact
 * text. Parsing makes one Parser per call; its methods share a single cursor, and each starts on
 * the first byte of its construct and leaves the cursor just past the last one, so no positions
 * are passed around. Writing walks the tree by kind and appends to one string. Both directions
 * share the UTF-8 check and the plain-byte table, but ill-formed bytes are an error on reading and
 * are replaced on writing. writesUnchanged() predicts whether writing would alter a value, so its
 * tests must stay in step with writeString and writeNumber.
 */
#include "HerdrClient/Protocol/JSONValue.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace velquin {

namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8

// Length of the well-formed UTF-8 sequence that starts at `p` (2 to 4; the caller handles ASCII),
// or 0 when it is ill-formed. Then `subpart` is the length of its maximal ill-formed subpart,
// the span that one replacement character stands for.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end, int &subpart)
{
    // The lead byte fixes the length and, for four leads, narrows the range of the second byte.
    // That one narrowed range is enough to shut out overlong forms, surrogates and values above
    // U+10FFFF without decoding the character.
    const unsigned char lead = p[0];
    int length;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // overlong
        else if (lead == 0xED)
            secondHigh = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90; // overlong
        else if (lead == 0xF4)
            secondHigh = 0x8F; // beyond U+10FFFF
    } else {
        // Stray continuation bytes (80 to BF), the leads C0 and C1, which could only start
        // overlong forms, and F5 to FF cannot begin a sequence, so each is an ill-formed subpart
        // by itself.
        subpart = 1;
        return 0;
    }
    const std::ptrdiff_t available = end - p;
    for (int i = 1; i < length; ++i) {
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        // The length test has to come first, as it keeps p[i] inside the input. The bytes accepted
        // so far form the subpart: E2 82 41 fails at i = 2 and gives 2, while E0 80 fails at i = 1
        // and gives 1, leaving the 80 to be judged on its own.
        if (i >= available || p[i] < low || p[i] > high) {
            subpart = i;
            return 0;
        }
    }
    return length;
}

// Does no checking: the caller must pass a scalar value, not a surrogate, and nothing above
// U+10FFFF. parseEscape ensures this by combining or replacing surrogates first. Six bits go into
// each trailing byte, so U+20AC becomes E2 82 AC.
void appendUTF8(std::string &out, char32_t scalar)
{
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        const char bytes[2] = {static_cast<char>(0xC0 | (scalar >> 6)), static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(bytes, 2);
    } else if (scalar < 0x10000) {
        const char bytes[3] = {static_cast<char>(0xE0 | (scalar >> 12)),
                               static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[4] = {
            static_cast<char>(0xF0 | (scalar >> 18)), static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)), static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(bytes, 4);
    }
}

constexpr char32_t replacementCharacter = 0xFFFD;
// The same character as replacementCharacter, already encoded for the serializer. The two must be
// changed together, or parsed and written replacements would differ.
constexpr std::string_view replacementBytes = "\xEF\xBF\xBD";

// ---------------------------------------------------------------------------------------------
// Byte classes shared by the parser and the serializer.

// A byte that may be copied as is inside a string: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> makePlainStringBytes()
{
    // Entries start out false, so control characters below 0x20 and bytes from 0x80 up stay false
    // and leave the fast loops for closer handling. 0x7F counts as plain, since JSON requires
    // escapes only below 0x20.
    std::array<bool, 256> table{};
    for (int byte = 0x20; byte < 0x80; ++byte)
        table[byte] = byte != '"' && byte != '\\';
    return table;
}
constexpr std::array<bool, 256> plainStringBytes = makePlainStringBytes();

// The cast matters where char is signed: a byte such as 0xE2 would otherwise give a negative
// index.
inline bool isPlainStringByte(char c) { return plainStringBytes[static_cast<unsigned char>(c)]; }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------------
// Parser: recursive descent over the bytes, with an explicit nesting limit so that hostile input
// ends in an error rather than a stack overflow.

class Parser {
public:
    // Stores pointers into `bytes` and copies nothing, so the bytes must outlive the parser. The
    // values it returns own their text and do not depend on them.
    Parser(std::string_view bytes, std::size_t maxValues)
        : m_begin(bytes.data()), m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_maxValues(maxValues)
    {
    }

    // Good for one call per parser, since the cursor and the value count are not reset. The check
    // after the value is what rejects input such as `1 2` or `{} x`.
    JSONValue parseDocument()
    {
        skipWhitespace();
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (m_p != m_end)
            fail("unexpected characters after the JSON value");
        return value;
    }

private:
    // Both the byte offset and endOfInput come from where the cursor stands at the time of the
    // call. A method that has already moved past the offending text must therefore step back
    // first, or an error in the last bytes would be reported as input cut short.
    [[noreturn]] void fail(std::string_view reason) const
    {
        std::string description = "Invalid JSON at byte ";
        description += std::to_string(m_p - m_begin);
        description += ": ";
        description += reason;
        JSONError error(JSONError::Kind::invalidJSON, std::move(description));
        error.endOfInput = m_p >= m_end;
        throw error;
    }

    // These four are the only whitespace JSON knows. Anything else, a leading UTF-8 byte order
    // mark included, reaches parseValue and is refused there as an unexpected character.
    void skipWhitespace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Expects whitespace to be skipped already, and chooses the alternative from one byte. `depth`
    // counts the containers around this value, 0 at the top, and grows by one only for an array or
    // object.
    JSONValue parseValue(int depth)
    {
        if (m_p == m_end)
            fail("unexpected end of input, expected a value");
        // Tested before the value is built, so the limit holds for memory too. With a limit of 2,
        // `[1,2]` counts the array, then the 1, and throws when the 2 starts. Member names are not
        // counted. This is a different error kind from fail(), because the text may be valid JSON.
        if (m_values == m_maxValues)
            throw JSONError(JSONError::Kind::dataCorrupted,
                            "JSON document holds more than " + std::to_string(m_maxValues) + " values");
        ++m_values;
        switch (*m_p) {
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': return JSONValue(parseString());
        case 't': expectLiteral("true"); return JSONValue(true);
        case 'f': expectLiteral("false"); return JSONValue(false);
        case 'n': expectLiteral("null"); return JSONValue(nullptr);
        default:
            if (*m_p == '-' || isDigit(*m_p))
                return JSONValue::number(parseNumber());
            fail("unexpected character, expected a value");
        }
    }

    // Matches a prefix only: `truex` yields true here, and the caller then rejects the `x` as it
    // looks for a comma, a bracket or the end. The length test protects memcmp from reading past
    // the input.
    void expectLiteral(std::string_view literal)
    {
        if (static_cast<std::size_t>(m_end - m_p) < literal.size() ||
            std::memcmp(m_p, literal.data(), literal.size()) != 0)
            fail("invalid literal");
        m_p += literal.size();
    }

    // The outermost container has depth 1, so 512 nested levels pass and the 513th fails. Called
    // before the bracket is consumed, so the error offset points at that bracket. The message
    // spells out the limit and must follow maxDepth if that changes.
    void enter(int depth)
    {
        if (depth > JSONValue::maxDepth)
            fail("nesting deeper than 512 levels");
    }

    JSONValue parseArray(int depth)
    {
        enter(depth);
        ++m_p; // '['
        JSONValue::Array elements;
        skipWhitespace();
        // An empty array is settled here and not in the loop, which demands a value after each
        // comma. That is why `[]` is accepted while `[1,]` fails in parseValue on the bracket.
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return JSONValue(std::move(elements));
        }
        for (;;) {
            skipWhitespace();
            elements.push_back(parseValue(depth));
            skipWhitespace();
            if (m_p == m_end)
                fail("unexpected end of input in an array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return JSONValue(std::move(elements));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    JSONValue parseObject(int depth)
    {
        enter(depth);
        ++m_p; // '{'
        JSONValue::Object members;
        skipWhitespace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return JSONValue(std::move(members));
        }
        for (;;) {
            skipWhitespace();
            // Also reached after a comma, so `{"a":1,}` fails here, as does any name that is not a
            // quoted string.
            if (m_p == m_end || *m_p != '"')
                fail("expected a member name in an object");
            std::string key = parseString();
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':' after a member name");
            ++m_p;
            skipWhitespace();
            JSONValue value = parseValue(depth);
            // Keys often arrive in ascending order (our own output does), so hint at the end.
            const std::size_t sizeBefore = members.size();
            // The hint makes insertion at the end cheap and is harmless when keys are out of
            // order. try_emplace does not move from its arguments when the key already exists,
            // which is why `value` is still intact for the assignment below; emplace would not
            // promise that.
            const auto position = members.try_emplace(members.end(), std::move(key), std::move(value));
            if (members.size() == sizeBefore)
                position->second = std::move(value); // a repeated name: the last one wins, as in JavaScript
            skipWhitespace();
            if (m_p == m_end)
                fail("unexpected end of input in an object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                return JSONValue(std::move(members));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    // Scans plain bytes and well-formed UTF-8; stops at a quote, a backslash, a control character
    // or the end. Fails on ill-formed UTF-8.
    void scanRun()
    {
        for (;;) {
            // Steps over plain ASCII quickly; the UTF-8 check runs only for bytes from 0x80 up. A
            // byte below 0x80 that ends this loop is a quote, a backslash or a control character,
            // and the caller decides what it means.
            while (m_p != m_end && isPlainStringByte(*m_p))
                ++m_p;
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x80)
                return;
            int subpart = 0;
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(m_p),
                                                  reinterpret_cast<const unsigned char *>(m_end), subpart);
            if (length == 0) {
                // A character whose bytes run out with the input is text cut short, not bad text.
                const unsigned char lead = static_cast<unsigned char>(*m_p);
                // The subpart reaches the end of the input only when every byte so far fitted and
                // more were needed. E2 82 as the last two bytes is cut short; E2 82 followed by a
                // quote is invalid. Moving the cursor to the end makes fail() set endOfInput.
                if (lead >= 0xC2 && lead <= 0xF4 && m_p + subpart == m_end) {
                    m_p = m_end;
                    fail("unexpected end of input inside a character");
                }
                fail("invalid UTF-8 in a string");
            }
            m_p += length;
        }
    }

    std::string parseString()
    {
        ++m_p; // opening quote
        const char *start = m_p;
        scanRun();
        // A string without escapes ends at the first stop and is copied once, straight from the
        // input.
        if (m_p != m_end && *m_p == '"') {
            std::string text(start, m_p);
            ++m_p;
            return text;
        }
        std::string text;
        text.reserve(static_cast<std::size_t>(m_p - start) + 16);
        text.append(start, m_p);
        // On entry to each round the cursor is on a byte that scanRun stopped at, or at the end. A
        // round handles one escape and then appends the run after it, so `a\nb` takes `a` above,
        // the escape and `b` in the first round, and the closing quote in the second.
        for (;;) {
            if (m_p == m_end)
                fail("unterminated string");
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return text;
            }
            if (c == '\\') {
                parseEscape(text);
            } else {
                fail("unescaped control character in a string");
            }
            start = m_p;
            scanRun();
            text.append(start, m_p);
        }
    }

    unsigned parseHex4()
    {
        if (m_end - m_p < 4)
            fail("incomplete \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                fail("invalid hexadecimal digit in a \\u escape");
            // Each digit shifts the earlier ones by four bits: 20AC builds 0x2, 0x20, 0x20A,
            // 0x20AC. Four digits give at most 0xFFFF.
            value = value * 16 + digit;
        }
        m_p += 4;
        return value;
    }

    void parseEscape(std::string &text)
    {
        ++m_p; // backslash
        if (m_p == m_end)
            fail("unterminated escape");
        const char c = *m_p++;
        switch (c) {
        case '"': text += '"'; return;
        case '\\': text += '\\'; return;
        case '/': text += '/'; return;
        case 'b': text += '\b'; return;
        case 'f': text += '\f'; return;
        case 'n': text += '\n'; return;
        case 'r': text += '\r'; return;
        case 't': text += '\t'; return;
        case 'u': break;
        // The cursor has already passed the bad character. Stepping back makes the offset name it
        // and keeps endOfInput false when it was the last byte.
        default: --m_p; fail("invalid escape");
        }
        const unsigned unit = parseHex4();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate pairs only with an immediately following escaped low surrogate.
            if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                const char *save = m_p;
                m_p += 2;
                const unsigned low = parseHex4();
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    appendUTF8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    return;
                }
                m_p = save; // not a pair: that escape is read on its own
            }
            appendUTF8(text, replacementCharacter);
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUTF8(text, replacementCharacter);
            return;
        }
        appendUTF8(text, unit);
    }

    // Scans the JSON grammar first and converts afterwards, because from_chars accepts forms that
    // JSON forbids, such as `1.` or `inf`. Short whole numbers take a direct path; the rest go to
    // from_chars over the scanned span.
    double parseNumber()
    {
        const char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            fail("expected a digit in a number");
        const char *integerStart = m_p;
        std::uint64_t mantissa = 0;
        // Nothing but a point or an exponent may follow a leading zero. For `012` the number ends
        // after the 0, and the caller rejects the 1.
        if (*m_p == '0') {
            ++m_p;
        } else {
            // Accumulates at most 16 digits, which cannot overflow 64 bits; the loop below skips
            // the rest. With 16 or more digits the mantissa is not used, as the direct path takes
            // 15 at most.
            while (m_p != m_end && isDigit(*m_p)) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*m_p - '0');
                ++m_p;
                if (m_p - integerStart > 15)
                    break;
            }
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        const std::ptrdiff_t integerDigits = m_p - integerStart;
        bool plainInteger = true;
        if (m_p != m_end && *m_p == '.') {
            plainInteger = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("expected a digit after the decimal point");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            plainInteger = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("expected a digit in the exponent");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        // Up to 15 digits are exact in a double: no rounding question to settle.
        if (plainInteger && integerDigits <= 15) {
            const double magnitude = static_cast<double>(mantissa);
            // Negating the double and not an integer keeps the sign of `-0`.
            return negative ? -magnitude : magnitude;
        }
        double value = 0;
        const auto result = std::from_chars(start, m_p, value);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars reports the same error for too large and too small and leaves `value`
            // untouched, so the text has to tell which it was.
            if (overflows(start, m_p)) {
                // Back to the first byte, so the offset names the number and a number at the very
                // end is not taken for input cut short.
                m_p = start;
                fail("number out of the range of a double");
            }
            return negative ? -0.0 : 0.0; // underflow to zero is a rounding, not an error
        }
        // The span already follows the grammar, so from_chars should consume all of it; stopping
        // early would mean the two disagree about where the number ends.
        if (result.ec != std::errc() || result.ptr != m_p) {
            m_p = start;
            fail("invalid number");
        }
        return value;
    }

    // For a number that from_chars found out of range: is it too large (rather than too small)?
    // The decimal exponent of its leading significant digit tells.
    static bool overflows(const char *p, const char *end)
    {
        if (*p == '-')
            ++p;
        while (p != end && *p == '0')
            ++p;
        // For 1e400 the single integer digit gives 1, and 1 + 400 is above 0: too large. For
        // 1e-400 the sum is -399: too small. For 0.005 the two zeros after the point give -2,
        // since the value is 0.5 * 10^-2.
        std::int64_t magnitude = 0; // value = 0.d1d2... * 10^(magnitude + exponent)
        bool significant = false;
        for (; p != end && isDigit(*p); ++p) {
            ++magnitude;
            significant = true;
        }
        if (p != end && *p == '.') {
            ++p;
            for (; p != end && isDigit(*p); ++p) {
                // Once a nonzero digit has been seen, further fraction digits add precision but do
                // not move the leading one.
                if (significant)
                    continue;
                if (*p != '0')
                    significant = true;
                else
                    --magnitude;
            }
        }
        std::int64_t exponent = 0;
        if (p != end) {
            ++p; // 'e' or 'E'
            const bool negativeExponent = *p == '-';
            if (*p == '+' || *p == '-')
                ++p;
            for (; p != end; ++p) {
                // Digits are ignored once the exponent reaches 10^9, so it stays within ten digits
                // and cannot overflow however long the text is.
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (*p - '0');
            }
            if (negativeExponent)
                exponent = -exponent;
        }
        return significant && magnitude + exponent > 0;
    }

    const char *m_begin;
    // Moves between m_begin and m_end. m_end is one past the last byte and the input need not be
    // null-terminated, so every read through the cursor needs a bounds check first.
    const char *m_p;
    const char *m_end;
    std::size_t m_maxValues;
    // Running total for the whole document; it does not go down when a container closes.
    std::size_t m_values = 0;
};

// ---------------------------------------------------------------------------------------------
// Serializer

void writeString(std::string &out, std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += '"';
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p != end) {
        const char *runStart = p;
        while (p != end && isPlainStringByte(*p))
            ++p;
        out.append(runStart, p);
        if (p == end)
            break;
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80) {
            int subpart = 0;
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(p),
                                                  reinterpret_cast<const unsigned char *>(end), subpart);
            if (length > 0) {
                out.append(p, static_cast<std::size_t>(length));
                p += length;
            } else {
                // Ill-formed text still has to come out as valid JSON.
                out += replacementBytes;
                // Skips the whole ill-formed subpart, at least one byte, so the loop always
                // advances and each subpart yields one U+FFFD: E2 82 followed by `A` is written as
                // one replacement and then `A`.
                p += subpart;
            }
            continue;
        }
        ++p;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
            out.append(escape, 6);
        }
        }
    }
    out += '"';
}

void writeNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        throw JSONError(JSONError::Kind::encoding, "Cannot serialize a NaN or infinite number as JSON");
    // Large enough for both forms below: at most 16 digits and a sign for the integers, and 24
    // characters for the shortest form of a double. The error code is therefore not examined.
    char buffer[32];
    std::to_chars_result result;
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    // Whole numbers go through int64 to stay in plain digits: the shortest form of 100000.0 would
    // be `1e+05`. The magnitude test must come before the cast, which is undefined for values
    // outside the int64 range.
    if (std::fabs(value) < exactIntegerLimit && std::trunc(value) == value)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)); // -0 gives 0
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest round-trip form
    out.append(buffer, result.ptr);
}

} // namespace

namespace {

bool isWellFormedUTF8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p != end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int subpart = 0;
        const int length = utf8SequenceLength(p, end, subpart);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

} // namespace

// Visits the whole tree and stops at the first value that writing would alter or refuse. Strings
// and member names fail on ill-formed UTF-8, which writeString replaces; escapes do not count, as
// they read back to the same text.
bool JSONValue::writesUnchanged() const
{
    return std::visit(
        [](const auto &value) {
            using Stored = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Stored, double>) {
                // Negative zero compares equal to 0, so the sign bit has to be asked for;
                // writeNumber drops that sign.
                return std::isfinite(value) && !(value == 0 && std::signbit(value));
            } else if constexpr (std::is_same_v<Stored, std::string>) {
                return isWellFormedUTF8(value);
            } else if constexpr (std::is_same_v<Stored, Array>) {
                return std::all_of(value.begin(), value.end(),
                                   [](const JSONValue &element) { return element.writesUnchanged(); });
            } else if constexpr (std::is_same_v<Stored, Object>) {
                return std::all_of(value.begin(), value.end(), [](const auto &member) {
                    return isWellFormedUTF8(member.first) && member.second.writesUnchanged();
                });
            } else {
                return true;
            }
        },
        m_storage);
}

JSONValue JSONValue::number(double value)
{
    JSONValue result;
    // Selects the number alternative directly, as there is no constructor from double. NaN and
    // infinity are accepted here and refused only when the value is written.
    result.m_storage = value;
    return result;
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) { return JSONValue(Array(elements)); }

JSONValue JSONValue::object(std::initializer_list<std::pair<const std::string, JSONValue>> members)
{
    Object object;
    for (const auto &member : members) {
        // The insertion stands outside the assert so that it still happens when NDEBUG removes the
        // check. In such a build a repeated key keeps its first value, unlike parse(), where the
        // last one wins.
        [[maybe_unused]] const bool inserted = object.insert(member).second;
        assert(inserted && "JSONValue::object: repeated key");
    }
    return JSONValue(std::move(object));
}

// Relies on Kind listing its names in the order of the variant's alternatives. Reordering either
// one alone would mislabel every value.
JSONValue::Kind JSONValue::kind() const { return static_cast<Kind>(m_storage.index()); }

const std::string *JSONValue::stringValue() const { return std::get_if<std::string>(&m_storage); }

std::optional<double> JSONValue::doubleValue() const
{
    if (const double *value = std::get_if<double>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const
{
    const double *value = std::get_if<double>(&m_storage);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Numbers are stored as
    // doubles, so whole numbers beyond 2^53 may already be rounded: 9007199254740993 comes back as
    // 9007199254740992.
    const double truncated = std::trunc(*value);
    // [-2^63, 2^63): both bounds are exact doubles, so the conversion below is always defined.
    constexpr double limit = 9223372036854775808.0;
    if (truncated < -limit || truncated >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const bool *value = std::get_if<bool>(&m_storage))
        return *value;
    return std::nullopt;
}

const JSONValue::Array *JSONValue::arrayValue() const { return std::get_if<Array>(&m_storage); }

const JSONValue::Object *JSONValue::objectValue() const { return std::get_if<Object>(&m_storage); }

bool JSONValue::isNull() const { return std::holds_alternative<std::nullptr_t>(m_storage); }

const JSONValue *JSONValue::member(std::string_view key) const
{
    const Object *members = objectValue();
    if (!members)
        return nullptr;
    // The map's transparent comparator looks the string_view up without building a std::string.
    // The returned pointer refers to the stored value and holds until that member is removed or
    // the object is replaced or destroyed.
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

std::optional<JSONValue> JSONValue::takeMember(std::string_view key)
{
    auto *members = std::get_if<Object>(&m_storage);
    if (!members)
        return std::nullopt;
    const auto found = members->find(key);
    if (found == members->end())
        return std::nullopt;
    // Extraction unlinks the member's node, and the value is moved out before the node is
    // destroyed. Pointers to that member from member() become invalid, those to other members stay
    // good, and a second call with the same key finds nothing.
    return std::move(members->extract(found).mapped());
}

const JSONValue *JSONValue::element(std::int64_t index) const
{
    const Array *elements = arrayValue();
    // The sign is tested before the cast to unsigned, which the comparison with size() needs. An
    // index equal to the size is out of range.
    if (!elements || index < 0 || static_cast<std::uint64_t>(index) >= elements->size())
        return nullptr;
    return &(*elements)[static_cast<std::size_t>(index)];
}

JSONValue JSONValue::parse(std::string_view bytes, std::size_t maxValues)
{
    return Parser(bytes, maxValues).parseDocument();
}

std::string JSONValue::serialized() const
{
    std::string out;
    serializeInto(out);
    return out;
}

namespace {

// The accessors are dereferenced unchecked because kind() has just named the alternative they look
// for. A NaN or infinity at any depth throws through all levels and leaves partial text in `out`,
// which serializeInto removes.
void serializeValue(std::string &out, const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean: out += *value.boolValue() ? "true" : "false"; return;
    case JSONValue::Kind::number: writeNumber(out, *value.doubleValue()); return;
    case JSONValue::Kind::string: writeString(out, *value.stringValue()); return;
    case JSONValue::Kind::array: {
        out += '[';
        bool first = true;
        for (const JSONValue &element : *value.arrayValue()) {
            if (!first)
                out += ',';
            first = false;
            serializeValue(out, element);
        }
        out += ']';
        return;
    }
    case JSONValue::Kind::object: {
        out += '{';
        bool first = true;
        // The map iterates in key order, so the output is sorted without a sorting step, and equal
        // objects come out with their members in the same order.
        for (const auto &[key, member] : *value.objectValue()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            serializeValue(out, member);
        }
        out += '}';
        return;
    }
    case JSONValue::Kind::null: out += "null"; return;
    }
}

} // namespace

void JSONValue::serializeInto(std::string &out) const
{
    // Text already in `out` belongs to the caller, so a failure cuts back to this length and does
    // not clear the string.
    const std::size_t originalSize = out.size();
    try {
        serializeValue(out, *this);
    } catch (...) {
        out.resize(originalSize); // no partial output on failure
        throw;
    }
}

// Values of different alternatives are unequal, so true does not equal 1. A NaN anywhere inside
// makes a value unequal even to itself.
bool operator==(const JSONValue &lhs, const JSONValue &rhs)
{
    // Per alternative: IEEE equality for numbers (NaN unequal, 0 == -0), element-wise arrays,
    // and objects compared as sorted maps, which is equality of key sets and member values.
    return lhs.m_storage == rhs.m_storage;
}

} // namespace velquin
