/*
 * Checks decoding in both directions, repair, validation, encoding and the ASCII test for UTF-8.
 * Decoding never fails: ill-formed bytes become U+FFFD, and the decoder walking backwards must cut
 * the text at the same places as the one walking forwards.
 */
#include "HerdrClient/Support/Text/UTF8.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velquin::text;

namespace {

constexpr char32_t fffd = replacementCharacter;

struct DecodeCase {
    const char *name;
    std::string bytes;
    std::vector<char32_t> expected;
};

// A sequence cut short gives one U+FFFD for its valid beginning: E2 82 before "A" is one. Where
// the second byte cannot follow the lead, each byte counts by itself: A0 may not follow ED, so ED
// A0 80 gives three.
const DecodeCase decodeCases[] = {
    {"ascii", "A", {U'A'}},
    {"two bytes", "\xC3\xA9", {0xE9}},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"real U+FFFD", "\xEF\xBF\xBD", {fffd}},
    {"stray byte", "\xFF", {fffd}},
    {"lone continuations", "\x80\x80", {fffd, fffd}},
    {"truncated before ASCII",
     "\xE2\x82"
     "A",
     {fffd, U'A'}},
    {"truncated at end", "x\xF0\x9F\x98", {U'x', fffd}},
    {"overlong", "\xC0\xAF", {fffd, fffd}},
    {"surrogate", "\xED\xA0\x80", {fffd, fffd, fffd}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {fffd, fffd, fffd, fffd}},
    {"valid then stray continuation", "\xC3\x80\x80", {0xC0, fffd}},
    {"five continuations after lead", "\xF0\x80\x80\x80\x80", {fffd, fffd, fffd, fffd, fffd}},
};

} // namespace

TEST(TextUTF8, DecodesForwardsAndBackwardsAlike)
{
    for (const DecodeCase &test : decodeCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(codePoints(test.bytes), test.expected);

        // Walking back from the end must cut the bytes exactly where walking forwards did.
        std::vector<char32_t> backwards;
        // end is exclusive and moves down by the length of each decoded piece. For "x" and F0 9F
        // 98 the first step takes three bytes as one U+FFFD, and the second takes the x.
        for (std::size_t end = test.bytes.size(); end > 0;) {
            const DecodedCodePoint decoded = decodeCodePointBefore(test.bytes, end);
            // A length of zero would leave end where it is and loop forever, so the test stops
            // here instead.
            ASSERT_GE(decoded.length, 1u);
            backwards.push_back(decoded.codePoint);
            end -= decoded.length;
        }
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, test.expected);
    }
}

TEST(TextUTF8, RepairsIllFormedBytesWithReplacementCharacters)
{
    // The literal is split because a hex escape takes in every hex digit after it: "\xFFb" would
    // be read as one escape.
    EXPECT_EQ(validUTF8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(validUTF8("\xE2\x82"
                        "A"),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(validUTF8("caf\xC3\xA9"), "caf\xC3\xA9");
    // A real U+FFFD in the input is valid, so finding that character after decoding does not prove
    // the bytes were ill-formed.
    EXPECT_TRUE(isValidUTF8("caf\xC3\xA9 \xEF\xBF\xBD"));
    EXPECT_FALSE(isValidUTF8("caf\xC3"));
    EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));
}

// Replies are checked whole before parsing: one bad byte anywhere in a long ASCII line, or a
// sequence cut by its end, still makes the line unreadable text.
TEST(TextUTF8, OneBadByteInALongASCIILineIsFound)
{
    // Long enough that a bad byte in the middle has 10,000 plain bytes on either side, far from
    // both ends, where a check that skips over ASCII in blocks could miss it.
    const std::string ascii(10'000, 'a');
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases{
        {ascii, true},
        {"\xFF" + ascii, false},
        {ascii + "\x80" + ascii, false},
        {ascii + "\xC3", false},
        {ascii + "\xC3\xA9" + ascii + "\xF0\x9F\x91\x8D", true},
        {ascii + "\xED\xA0\x80" + ascii, false},
        {ascii + "\xEF\xBF\xBD", true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(isValidUTF8(cases[index].text), cases[index].valid) << "case " << index;
}

TEST(TextUTF8, EncodesAndReplacesImpossibleCodePoints)
{
    EXPECT_EQ(encodeCodePoint(U'A'), "A");
    EXPECT_EQ(encodeCodePoint(0x276F), "\xE2\x9D\xAF");
    EXPECT_EQ(encodeCodePoint(0x1F44D), "\xF0\x9F\x91\x8D");
    // Surrogates have no UTF-8 form and 0x110000 is one past the last code point, so both are
    // encoded as U+FFFD.
    EXPECT_EQ(encodeCodePoint(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(encodeCodePoint(0x110000), "\xEF\xBF\xBD");
}

TEST(TextUTF8, RecognisesASCIIAcrossWordBoundaries)
{
    EXPECT_TRUE(isASCII(""));
    // These 22 bytes fill two 8-byte words and leave six over, so a check that works by words must
    // also read the rest.
    EXPECT_TRUE(isASCII("0123456789abcdefXYZ\r\n\t"));
    // Here the first non-ASCII byte is at offset 16, and in the next line at offset 8, each
    // directly behind a full 8-byte word.
    EXPECT_FALSE(isASCII("0123456789abcdef\xC3\xA9"));
    EXPECT_FALSE(isASCII("01234567\xFF"));
}
