/*
 * Trims and splits UTF-8 text by whole code points, so a multi-byte separator such as NBSP is
 * removed or kept as a unit. The three named trims differ only in the predicate they hand to one
 * shared two-ended scan, while the splitter walks forwards once with the same decoder. Results are
 * copies that do not depend on the caller's buffer.
 */
#include "HerdrClient/Support/Text/Trimming.h"

#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/UTF8.h"

namespace velquin::text {

std::string trimmedWhere(std::string_view text, bool (*isTrimmed)(char32_t codePoint))
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedCodePoint decoded = decodeCodePoint(text, begin);
        if (!isTrimmed(decoded.codePoint)) {
            break;
        }
        begin += decoded.length;
    }
    std::size_t end = text.size();
    // Stopping at `begin` keeps this scan out of what the first loop consumed; text made only of
    // trimmed code points ends with both equal and gives an empty string.
    while (end > begin) {
        const DecodedCodePoint decoded = decodeCodePointBefore(text, end);
        if (!isTrimmed(decoded.codePoint)) {
            break;
        }
        end -= decoded.length;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trimmed(std::string_view text) { return trimmedWhere(text, isHorizontalWhitespace); }

std::string trimmedFully(std::string_view text) { return trimmedWhere(text, isWhitespaceOrNewline); }

std::string trimmedSpaceTab(std::string_view text) { return trimmedWhere(text, isSpaceOrTab); }

std::vector<std::string> splitAtWhitespace(std::string_view text)
{
    std::vector<std::string> pieces;
    // npos means no piece is open. For "a  b" this goes to 0, back to npos at the first space,
    // then to 3; the second space finds no open piece and adds nothing.
    std::size_t pieceStart = std::string_view::npos;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        if (isWhitespaceOrNewline(decoded.codePoint)) {
            if (pieceStart != std::string_view::npos) {
                pieces.emplace_back(text.substr(pieceStart, offset - pieceStart));
                pieceStart = std::string_view::npos;
            }
        } else if (pieceStart == std::string_view::npos) {
            pieceStart = offset;
        }
        offset += decoded.length;
    }
    if (pieceStart != std::string_view::npos) {
        pieces.emplace_back(text.substr(pieceStart));
    }
    return pieces;
}

} // namespace velquin::text
