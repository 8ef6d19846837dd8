/*
 * Prepares text for the screen in two stages: it is first cut to a number of lines and characters,
 * then its hidden controls are spelled out. Cutting works on whole grapheme clusters and thins
 * stacked marks as each cluster is copied. Marking comes last, so a marker is never cut in half
 * and its letters do not count towards the line limit.
 */
#include "HerdrClient/Support/Text/DisplayText.h"

#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/uchar.h>

#include <cstdio>

namespace velquin::text {

namespace {

// A kept character longer than this (after collapsing) would lay out as a wall of glyphs.
constexpr std::size_t maxCharacterBytes = 128;

bool isStackingMark(char32_t codePoint)
{
    const std::int8_t type = u_charType(static_cast<UChar32>(codePoint));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

void appendCollapsed(std::string &out, std::string_view text, std::size_t maxMarks)
{
    // Counts consecutive marks; any other code point resets it. A zero-width joiner is not a mark,
    // so a joiner chain passes this limit and is left to maxCharacterBytes.
    std::size_t run = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        if (isStackingMark(decoded.codePoint)) {
            if (run++ < maxMarks)
                out.append(text.substr(offset, decoded.length));
        } else {
            run = 0;
            out.append(text.substr(offset, decoded.length));
        }
        offset += decoded.length;
    }
}

// Appends at most `limits.maxLineCharacters` characters of one line (no line feed inside).
void appendBoundedLine(std::string &out, std::string_view line, const DisplayLimits &limits, bool moreFollows)
{
    const std::size_t budget = limits.maxLineCharacters;
    // With no room for even the ellipsis, the line stays empty.
    if (budget == 0)
        return;
    std::string kept;
    std::size_t lastStart = 0; // where the last kept character begins in `kept`
    std::size_t count = 0;
    bool cut = false;
    std::string collapsed;
    forEachGrapheme(line, [&](std::string_view character) {
        // The last place is the ellipsis's unless this is the last character of the line.
        if (count + 1 == budget && character.data() + character.size() != line.data() + line.size()) {
            cut = true;
            return false;
        }
        collapsed.clear();
        appendCollapsed(collapsed, character, limits.maxCombiningMarks);
        // An oversized character ends the line there; nothing after it is kept.
        if (collapsed.size() > maxCharacterBytes) {
            cut = true;
            return false;
        }
        lastStart = kept.size();
        kept += collapsed;
        ++count;
        return true;
    });
    // A full line that fitted exactly still needs room for the ellipsis when lines are left out
    // below. With a budget of 3, "abc" stays whole as the last line of the text but becomes "ab…"
    // when more follows.
    if (moreFollows && !cut && count == budget)
        kept.resize(lastStart); // the last character gives way to the ellipsis
    out += kept;
    if (cut || moreFollows)
        out += displayEllipsis;
}

} // namespace

bool isShownAsMarker(char32_t codePoint)
{
    if (codePoint < 0x20)
        return codePoint != U'\n' && codePoint != U'\t';
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
           codePoint == 0x200E || codePoint == 0x200F || codePoint == 0x061C;
}

std::string withVisibleControls(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        if (isShownAsMarker(decoded.codePoint)) {
            // The longest marker text, such as "U+202E", takes six characters and a terminator.
            char marker[16];
            std::snprintf(marker, sizeof marker, "U+%04X", static_cast<unsigned>(decoded.codePoint));
            result += "\u27E8";
            result += marker;
            result += "\u27E9";
        } else {
            appendCodePoint(result, decoded.codePoint);
        }
        offset += decoded.length;
    }
    return result;
}

std::string withCollapsedCombiningMarks(std::string_view text, std::size_t maxMarks)
{
    std::string result;
    result.reserve(text.size());
    appendCollapsed(result, text, maxMarks);
    return result;
}

std::string boundedText(std::string_view text, DisplayLimits limits)
{
    std::string bounded;
    std::size_t start = 0;
    for (std::size_t line = 0; line < limits.maxLines; ++line) {
        const std::size_t end = text.find('\n', start);
        const std::string_view content = text.substr(start, end == std::string_view::npos ? end : end - start);
        // A line feed that ends the text does not count as more: with two lines allowed, "a\nb\n"
        // gives "a\nb" without an ellipsis.
        const bool moreFollows = end != std::string_view::npos && end + 1 < text.size() && line + 1 == limits.maxLines;
        if (line != 0)
            bounded += '\n';
        appendBoundedLine(bounded, content, limits, moreFollows);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return bounded;
}

std::string displayText(std::string_view text, DisplayLimits limits)
{
    // Lines split at line feeds alone, so the carriage return of a CR LF ending stays in its line
    // and shows as ⟨U+000D⟩.
    return withVisibleControls(boundedText(text, limits));
}

std::string displayField(std::string_view text) { return displayText(text, DisplayLimits::field()); }

} // namespace velquin::text
