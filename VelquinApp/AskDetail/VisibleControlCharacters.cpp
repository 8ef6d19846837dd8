/*
 * Walks the text one decoded code point at a time and rebuilds it, spelling out the marked ones
 * and appending the others.
 */
#include "VelquinApp/AskDetail/VisibleControlCharacters.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <cstdio>

namespace velquin {

namespace {

bool isShownAsMarker(char32_t codePoint)
{
    // Carriage return and escape are marked as well: 0x1B comes out as ⟨U+001B⟩.
    if (codePoint < 0x20)
        return codePoint != U'\n' && codePoint != U'\t';
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

} // namespace

std::string withVisibleControlCharacters(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const text::DecodedCodePoint decoded = text::decodeCodePoint(text, offset);
        if (isShownAsMarker(decoded.codePoint)) {
            // The largest marked code point is 0x2069, so a marker needs four hex digits: six
            // characters and the terminator, well within 16.
            char marker[16];
            std::snprintf(marker, sizeof marker, "U+%04X", static_cast<unsigned>(decoded.codePoint));
            result += "\u27E8";
            result += marker;
            result += "\u27E9";
        } else {
            text::appendCodePoint(result, decoded.codePoint);
        }
        offset += decoded.length;
    }
    return result;
}

} // namespace velquin
