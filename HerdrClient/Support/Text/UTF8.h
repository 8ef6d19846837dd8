#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Code point level access to UTF-8 text. Ill-formed input never fails or stalls: every maximal
// ill-formed subsequence reads as one U+FFFD, the same way ICU decodes it, so offsets agree with
// the grapheme and regex operations of the text kit.
namespace velquin::text {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

struct DecodedCodePoint {
    char32_t codePoint;
    std::size_t length; // bytes consumed, at least 1
};

// Decodes the code point starting at byte `offset`; `offset` must be less than `text.size()`.
DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset);

// Decodes the code point that ends at byte `end` (exclusive); `end` must be greater than 0.
DecodedCodePoint decodeCodePointBefore(std::string_view text, std::size_t end);

std::vector<char32_t> codePoints(std::string_view text);

// Surrogates and values past U+10FFFF are written as U+FFFD.
void appendCodePoint(std::string &out, char32_t codePoint);
std::string encodeCodePoint(char32_t codePoint);

bool isASCII(std::string_view text);
bool isValidUTF8(std::string_view text);

// The text with every ill-formed subsequence replaced by U+FFFD; never fails.
std::string validUTF8(std::string_view text);

} // namespace velquin::text
