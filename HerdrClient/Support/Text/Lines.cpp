/*
 * Splits text into lines under three different ideas of a line break, and joins pieces back
 * together. The lines function first rewrites CR and CR LF as LF and cuts the result, while the
 * two splitAt functions cut the original text and keep the bytes between breaks unchanged. The
 * splitters share one pattern: start marks the beginning of the open line, and whatever follows
 * the last break is added after the loop, so the result is never empty.
 */
#include "HerdrClient/Support/Text/Lines.h"

#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/UTF8.h"

namespace velquin::text {

std::string normalizedNewlines(std::string_view text)
{
    if (text.find('\r') == std::string_view::npos) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        if (text[offset] != '\r') {
            result.push_back(text[offset]);
            continue;
        }
        result.push_back('\n');
        // Skips the LF of a pair, so "\r\n" yields one LF and not two.
        if (offset + 1 < text.size() && text[offset + 1] == '\n') {
            ++offset;
        }
    }
    return result;
}

std::vector<std::string> lines(std::string_view text)
{
    const std::string normalized = normalizedNewlines(text);
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t at = normalized.find('\n'); at != std::string::npos; at = normalized.find('\n', start)) {
        result.emplace_back(normalized, start, at - start);
        start = at + 1;
    }
    result.emplace_back(normalized, start);
    return result;
}

std::vector<std::string> splitAtLineFeeds(std::string_view text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // The LF belongs to a CR LF pair. Leaving start alone keeps the pair inside the open line,
        // while the search goes on past it.
        if (at > 0 && text[at - 1] == '\r') {
            continue;
        }
        result.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    result.emplace_back(text.substr(start));
    return result;
}

std::vector<std::string> splitAtLineBreaks(std::string_view text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        if (!isLineBreak(decoded.codePoint)) {
            offset += decoded.length;
            continue;
        }
        result.emplace_back(text.substr(start, offset - start));
        offset += decoded.length;
        // The LF of a pair is consumed with its CR; otherwise "a\r\nb" would gain an empty line
        // between "a" and "b".
        if (decoded.codePoint == U'\r' && offset < text.size() && text[offset] == '\n') {
            ++offset;
        }
        start = offset;
    }
    result.emplace_back(text.substr(start));
    return result;
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            result.append(separator);
        }
        result.append(parts[index]);
    }
    return result;
}

} // namespace velquin::text
