#include "HerdrClient/Support/Text/BoundedLines.h"

#include "HerdrClient/Support/Text/Graphemes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velquin::text {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The longest prefix of at most `limit` bytes that ends between two code points.
std::string_view codePointPrefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // Back over at most three continuation bytes; ill-formed bytes are cut where they stand.
    for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step)
        --end;
    return text.substr(0, end);
}

// The line itself when it fits, else its kept start and the ellipsis.
std::string boundedLine(std::string_view line, const LineBounds &bounds)
{
    // No more bytes than characters allowed: nothing to count.
    if (line.size() <= bounds.maxLineCharacters)
        return std::string(line);
    const std::string_view piece = codePointPrefix(line, bounds.maxLineBytes);
    std::size_t keep = bounds.maxLineCharacters;
    if (piece.size() < line.size()) {
        // The byte cut may have split the last character of the piece (a joined emoji, say); what
        // decides that lies just after the cut, so a short look past it is enough.
        const std::size_t whole = graphemeCount(piece);
        const bool splitsCharacter = !isGraphemeBoundary(line.substr(0, piece.size() + 64), piece.size());
        if (splitsCharacter)
            keep = std::min(keep, whole > 0 ? whole - 1 : 0);
    }
    std::string kept = graphemePrefix(piece, keep);
    if (kept.size() == line.size())
        return kept;
    kept += ellipsis;
    return kept;
}

} // namespace

std::string boundedLines(std::string_view text, LineBounds bounds) { return boundedLinesCounted(text, bounds).text; }

BoundedText boundedLinesCounted(std::string_view text, LineBounds bounds)
{
    // No line can be too long, and the whole fits.
    if (text.size() <= bounds.maxLineCharacters && text.size() <= bounds.maxTotalBytes)
        return {std::string(text), 0};

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', start);
        const std::string_view line =
            text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        lines.push_back(boundedLine(line, bounds));
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }

    // From the bottom up, the lines that fit with their line feeds.
    std::size_t first = lines.size();
    std::size_t total = 0;
    while (first > 0) {
        const std::size_t size = lines[first - 1].size() + (first < lines.size() ? 1 : 0);
        if (total + size > bounds.maxTotalBytes)
            break;
        total += size;
        --first;
    }

    std::string result;
    result.reserve(total + ellipsis.size() + 1);
    if (first > 0) {
        result += ellipsis;
        if (first < lines.size())
            result += '\n';
    }
    for (std::size_t index = first; index < lines.size(); ++index) {
        if (index > first)
            result += '\n';
        result += lines[index];
    }
    return {std::move(result), first};
}

} // namespace velquin::text
