/*
 * Changes case and searches without regard to it, with ICU doing the mapping for text beyond ASCII
 * and byte loops doing it for the rest. Comparison and search both reduce their operands through
 * the same folding, so they agree on what is equal. A search runs on folded bytes, yet its answer
 * must index the caller's text, so the folded haystack keeps ICU's edit record and translates each
 * hit back. Hits that cannot be translated are skipped and the search goes on.
 */
#include "HerdrClient/Support/Text/CaseMapping.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <limits>

namespace velquin::text {

namespace {

// ICU counts lengths in signed 32-bit integers, so longer text must be turned away before the cast
// in piece().
constexpr std::size_t maxICULength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

char asciiLower(char byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte; }

std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char &byte : result) {
        byte = asciiLower(byte);
    }
    return result;
}

std::string asciiUppercased(std::string_view text)
{
    std::string result(text);
    for (char &byte : result) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    }
    return result;
}

icu::StringPiece piece(std::string_view text) { return {text.data(), static_cast<std::int32_t>(text.size())}; }

// Folds `text`; with `edits` the changes are recorded so that offsets map back. Text that ICU
// cannot take (over 2 GiB, or a failure) folds ASCII letters only, without edits: offsets stay.
std::string fold(std::string_view text, icu::Edits *edits, bool &mapped)
{
    // Stays false on each path that folds byte for byte, where an offset means the same in both
    // texts.
    mapped = false;
    if (isASCII(text) || text.size() > maxICULength) {
        return asciiLowercased(text);
    }
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text), sink, edits, status);
    // Whatever the sink received before the failure is dropped, and the whole text is folded again
    // by the ASCII rule.
    if (U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    mapped = edits != nullptr;
    return result;
}

// The folded haystack and how its offsets lead back to the original.
class FoldedText {
public:
    explicit FoldedText(std::string_view text) : folded_(fold(text, &edits_, mapped_)) {}

    const std::string &text() const { return folded_; }

    // The original offset of folded offset `offset`, or nullopt when `offset` lies inside the
    // folding of a single code point.
    std::optional<std::size_t> sourceOffset(std::size_t offset)
    {
        if (!mapped_) {
            return offset;
        }
        // Maps the offset to the source and back; an offset that does not return to itself lies
        // inside a change. For "ß" folded to "ss", offset 1 maps to source 2, which leads back to
        // 2, so it is refused.
        UErrorCode status = U_ZERO_ERROR;
        icu::Edits::Iterator iterator = edits_.getFineIterator();
        const std::int32_t destination = static_cast<std::int32_t>(offset);
        const std::int32_t source = iterator.sourceIndexFromDestinationIndex(destination, status);
        // Inside a change ICU answers with the change's end, which maps back elsewhere.
        if (U_FAILURE(status) || iterator.destinationIndexFromSourceIndex(source, status) != destination ||
            U_FAILURE(status)) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(source);
    }

    // Both ends must fall between foldings, or the range would cover part of a source character.
    std::optional<TextRange> sourceRange(std::size_t begin, std::size_t length)
    {
        const std::optional<std::size_t> sourceBegin = sourceOffset(begin);
        if (!sourceBegin) {
            return std::nullopt;
        }
        const std::optional<std::size_t> sourceEnd = sourceOffset(begin + length);
        if (!sourceEnd) {
            return std::nullopt;
        }
        return TextRange{*sourceBegin, *sourceEnd};
    }

private:
    // The constructor's call to fold writes to edits_ and mapped_ while folded_ is being
    // initialized, so both must stay declared before folded_.
    icu::Edits edits_;
    bool mapped_ = false;
    std::string folded_;
};

} // namespace

std::string uppercased(std::string_view text)
{
    if (isASCII(text) || text.size() > maxICULength) {
        return asciiUppercased(text);
    }
    std::string result;
    // The size is a starting capacity, not a bound: upper-casing can lengthen text, as "ŉ" (2
    // bytes) becomes "ʼN" (3 bytes).
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0, piece(text), sink, nullptr, status);
    if (U_FAILURE(status)) {
        return asciiUppercased(text);
    }
    return result;
}

std::string lowercased(std::string_view text)
{
    if (isASCII(text) || text.size() > maxICULength) {
        return asciiLowercased(text);
    }
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale: the default mapping, whatever the process locale is.
    icu::CaseMap::utf8ToLower("", 0, piece(text), sink, nullptr, status);
    if (U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    return result;
}

std::string caseFolded(std::string_view text)
{
    bool mapped = false;
    return fold(text, nullptr, mapped);
}

bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs)
{
    // Comparing sizes first is valid just when both sides are ASCII. The Kelvin sign U+212A takes
    // three bytes and folds to "k", so it equals "K" despite the different length.
    if (isASCII(lhs) && isASCII(rhs)) {
        if (lhs.size() != rhs.size()) {
            return false;
        }
        for (std::size_t index = 0; index < lhs.size(); ++index) {
            if (asciiLower(lhs[index]) != asciiLower(rhs[index])) {
                return false;
            }
        }
        return true;
    }
    return caseFolded(lhs) == caseFolded(rhs);
}

std::optional<TextRange> findIgnoringCase(std::string_view text, std::string_view needle)
{
    if (needle.empty()) {
        return TextRange{0, 0};
    }
    const std::string foldedNeedle = caseFolded(needle);
    FoldedText haystack(text);
    const std::string &folded = haystack.text();
    // Advances by one byte rather than by the needle's length, since a refused hit may overlap a
    // good one. In "sß", folded to "sss", "ss" at 0 ends inside the "ß" and is refused; at 1 it
    // maps to bytes 1 to 3.
    for (std::size_t at = folded.find(foldedNeedle); at != std::string::npos; at = folded.find(foldedNeedle, at + 1)) {
        if (const std::optional<TextRange> range = haystack.sourceRange(at, foldedNeedle.size())) {
            return range;
        }
    }
    return std::nullopt;
}

std::optional<TextRange> findLastIgnoringCase(std::string_view text, std::string_view needle)
{
    if (needle.empty()) {
        return TextRange{text.size(), text.size()};
    }
    const std::string foldedNeedle = caseFolded(needle);
    FoldedText haystack(text);
    const std::string &folded = haystack.text();
    // Stops after a hit at 0, because at - 1 would wrap round to npos and start the search again
    // from the end.
    for (std::size_t at = folded.rfind(foldedNeedle); at != std::string::npos;
         at = at == 0 ? std::string::npos : folded.rfind(foldedNeedle, at - 1)) {
        if (const std::optional<TextRange> range = haystack.sourceRange(at, foldedNeedle.size())) {
            return range;
        }
    }
    return std::nullopt;
}

bool containsIgnoringCase(std::string_view text, std::string_view needle)
{
    return findIgnoringCase(text, needle).has_value();
}

} // namespace velquin::text
