#pragma once

#include <string_view>

// Unicode properties of single code points, and of characters (extended grapheme clusters)
// by their first code point. The whitespace sets are the ones the trimming operations use.
namespace velquin::text {

// General category Zs (space separators: U+0020, U+00A0, U+2000..U+200A, U+3000, ...).
bool isSpaceSeparator(char32_t codePoint);

// Tab (U+0009) and category Zs: horizontal white space.
bool isHorizontalWhitespace(char32_t codePoint);

// Category Z (Zs, Zl U+2028, Zp U+2029), U+0009..U+000D and U+0085: white space and line breaks.
bool isWhitespaceOrNewline(char32_t codePoint);

// U+0020 and U+0009 only.
bool isSpaceOrTab(char32_t codePoint);

// The line-break characters: U+000A..U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t codePoint);

// Categories Cc and Cf (control and format characters).
bool isControlOrFormat(char32_t codePoint);

// Category P (every punctuation subcategory).
bool isPunctuation(char32_t codePoint);

// The Unicode Alphabetic property.
bool isAlphabetic(char32_t codePoint);

// A numeric type other than none (decimal digits, digits and other numerics alike).
bool hasNumericType(char32_t codePoint);

// A character (one grapheme cluster) is a letter when its first code point is Alphabetic, and a
// number character when its first code point has a numeric type. The empty text is neither.
bool isLetter(std::string_view character);
bool isNumberCharacter(std::string_view character);

// True when some character of the text is a letter.
bool containsLetter(std::string_view text);

} // namespace velquin::text
