/*
 * Answers questions about code points from ICU's property data, and about whole characters by
 * decoding their first code point and asking the same questions of it. Several tests settle ASCII
 * by plain comparison before turning to ICU, so both branches must follow the same definition.
 */
#include "HerdrClient/Support/Text/CharacterProperties.h"

#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace velquin::text {

namespace {

bool isASCIILetter(char32_t codePoint)
{
    return (codePoint >= U'a' && codePoint <= U'z') || (codePoint >= U'A' && codePoint <= U'Z');
}

// Turns the category into a single bit, so one AND tests it against a group of categories.
std::int32_t generalCategoryMask(char32_t codePoint) { return U_MASK(u_charType(static_cast<UChar32>(codePoint))); }

} // namespace

bool isSpaceSeparator(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return codePoint == U' ';
    }
    return u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

bool isHorizontalWhitespace(char32_t codePoint) { return codePoint == U'\t' || isSpaceSeparator(codePoint); }

bool isWhitespaceOrNewline(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return codePoint == U' ' || (codePoint >= 0x09 && codePoint <= 0x0D);
    }
    // U+0085 is a control character by category, outside Z, so it is named separately, as tab to
    // carriage return are above.
    return codePoint == 0x85 || (generalCategoryMask(codePoint) & U_GC_Z_MASK) != 0;
}

bool isSpaceOrTab(char32_t codePoint) { return codePoint == U' ' || codePoint == U'\t'; }

bool isLineBreak(char32_t codePoint)
{
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

bool isControlOrFormat(char32_t codePoint)
{
    return (generalCategoryMask(codePoint) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

bool isPunctuation(char32_t codePoint) { return (generalCategoryMask(codePoint) & U_GC_P_MASK) != 0; }

bool isAlphabetic(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return isASCIILetter(codePoint);
    }
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_ALPHABETIC) != 0;
}

bool hasNumericType(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return codePoint >= U'0' && codePoint <= U'9';
    }
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetter(std::string_view character)
{
    // Later code points do not count: "e" followed by a combining accent is a letter because of
    // the "e".
    return !character.empty() && isAlphabetic(decodeCodePoint(character, 0).codePoint);
}

bool isNumberCharacter(std::string_view character)
{
    return !character.empty() && hasNumericType(decodeCodePoint(character, 0).codePoint);
}

bool containsLetter(std::string_view text)
{
    // In ASCII text each byte is a code point, so no segmentation is needed.
    if (isASCII(text)) {
        for (const char byte : text) {
            if (isASCIILetter(static_cast<unsigned char>(byte))) {
                return true;
            }
        }
        return false;
    }
    bool found = false;
    forEachGrapheme(text, [&found](std::string_view character) {
        found = isLetter(character);
        // Returning false ends the walk at the first letter.
        return !found;
    });
    return found;
}

} // namespace velquin::text
