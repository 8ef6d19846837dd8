/*
 * Decodes, encodes and checks UTF-8 held in byte strings. The forward decoder holds the rules for
 * what is well formed, and the backward decoder, the validity check and the repair rely on it, so
 * they agree on where a sequence ends. Each decode consumes at least one byte, which is what makes
 * the loops over a text finish. No state is kept between calls; the caller's offset carries the
 * position.
 */
#include "HerdrClient/Support/Text/UTF8.h"

#include <cstdint>
#include <cstring>

namespace velquin::text {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    const unsigned char lead = bytes[offset];
    if (lead < 0x80) {
        return {lead, 1};
    }

    // Well-formed sequences per Unicode table 3-7. The allowed range of the first trail byte
    // depends on the lead; it rules out overlongs, surrogates and values past U+10FFFF.
    std::size_t trailCount = 0;
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailCount = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailCount = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            // E0 9F BF would spell U+07FF, which fits in two bytes, so the first trail byte starts
            // at A0.
            firstLow = 0xA0;
        } else if (lead == 0xED) {
            // ED A0 80 would spell U+D800, the first surrogate, so the first trail byte ends at
            // 9F.
            firstHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailCount = 3;
        value = lead & 0x07;
        if (lead == 0xF0) {
            // F0 8F BF BF would spell U+FFFF, which fits in three bytes.
            firstLow = 0x90;
        } else if (lead == 0xF4) {
            // F4 90 80 80 would spell U+110000, one past the last code point.
            firstHigh = 0x8F;
        }
    } else {
        // A stray continuation byte, C0, C1 and F5 to FF cannot start a sequence; each is consumed
        // alone.
        return {replacementCharacter, 1};
    }

    // An ill-formed sequence is replaced up to (not including) the first byte that breaks it:
    // the "maximal subpart" practice that ICU follows as well.
    std::size_t length = 1;
    // `length` counts the accepted bytes and so also points at the next one to check. E2 82 41
    // breaks at 41 and returns U+FFFD with length 2, leaving the "A" to be decoded by the next
    // call.
    for (std::size_t index = 0; index < trailCount; ++index) {
        if (offset + length >= size) {
            return {replacementCharacter, length};
        }
        const unsigned char trail = bytes[offset + length];
        const unsigned char low = index == 0 ? firstLow : 0x80;
        const unsigned char high = index == 0 ? firstHigh : 0xBF;
        if (trail < low || trail > high) {
            return {replacementCharacter, length};
        }
        // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (trail & 0x3F);
        ++length;
    }
    return {value, length};
}

DecodedCodePoint decodeCodePointBefore(std::string_view text, std::size_t end)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    if (bytes[end - 1] < 0x80) {
        return {bytes[end - 1], 1};
    }
    // Every byte that is not a continuation byte starts a sequence, so the nearest one within
    // reach decides how the bytes up to `end` were decoded going forwards.
    std::size_t start = end - 1;
    // A sequence has at most three trail bytes, so a lead further back cannot reach `end`.
    std::size_t steps = 0;
    while (start > 0 && isContinuation(bytes[start]) && steps < 3) {
        --start;
        ++steps;
    }
    if (!isContinuation(bytes[start])) {
        const DecodedCodePoint decoded = decodeCodePoint(text, start);
        // The sequence must end exactly at `end`. In E2 82 AC 80 with `end` 4, the lead at 0
        // decodes to length 3, so the last 80 belongs to no sequence and is reported alone as
        // U+FFFD.
        if (start + decoded.length == end) {
            return decoded;
        }
    }
    return {replacementCharacter, 1};
}

std::vector<char32_t> codePoints(std::string_view text)
{
    std::vector<char32_t> result;
    // A code point takes at least one byte, so the byte count is an upper bound and the vector
    // never regrows.
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        result.push_back(decoded.codePoint);
        offset += decoded.length;
    }
    return result;
}

void appendCodePoint(std::string &out, char32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = replacementCharacter;
    }
    // One, two and three bytes carry 7, 11 and 16 bits, hence the limits 0x80, 0x800 and 0x10000.
    // U+20AC takes the three-byte branch and gives E2 82 AC.
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string encodeCodePoint(char32_t codePoint)
{
    std::string result;
    appendCodePoint(result, codePoint);
    return result;
}

bool isASCII(std::string_view text)
{
    const char *data = text.data();
    std::size_t size = text.size();
    std::size_t offset = 0;
    // Eight bytes at a time: screen lines are mostly ASCII and this runs on each of them.
    for (; offset + 8 <= size; offset += 8) {
        std::uint64_t word = 0;
        // Copying avoids a misaligned read, as the text may start at any address.
        std::memcpy(&word, data + offset, 8);
        // The mask picks the top bit of each of the eight bytes, so byte order does not matter.
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    // Checks the at most seven bytes left after the last full word.
    for (; offset < size; ++offset) {
        if (static_cast<unsigned char>(data[offset]) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        // Every reply of herdr passes here, and they are mostly ASCII.
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        // A U+FFFD really present in the text decodes to the same value as an error; only its
        // bytes EF BF BD tell the two apart.
        if (decoded.codePoint == replacementCharacter && text.substr(offset, decoded.length) != "\xEF\xBF\xBD") {
            return false;
        }
        offset += decoded.length;
    }
    return true;
}

std::string validUTF8(std::string_view text)
{
    if (isASCII(text)) {
        return std::string(text);
    }
    std::string result;
    // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD, so the result
    // can be longer than the input.
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedCodePoint decoded = decodeCodePoint(text, offset);
        // A genuine U+FFFD comes through here too and is written back as the same three bytes.
        if (decoded.codePoint == replacementCharacter) {
            appendCodePoint(result, replacementCharacter);
        } else {
            result.append(text.substr(offset, decoded.length));
        }
        offset += decoded.length;
    }
    return result;
}

} // namespace velquin::text
