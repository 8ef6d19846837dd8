/*
 * Checks how text is shrunk to fit limits on the bytes and characters of a line and on the bytes
 * of the whole. A table with tiny bounds covers the kinds of cut one by one, and a second test
 * runs the paneText bounds over megabytes of input. A long line loses its tail and gains an
 * ellipsis. If the shortened lines are still too big together, lines go from the top and a single
 * ellipsis line stands in for them.
 */
#include "HerdrClient/Support/Text/BoundedLines.h"

#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin::text {
namespace {

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += piece;
    return text;
}

TEST(BoundedLines, CutsLongLinesAndKeepsTheBottomLines)
{
    // Either line limit can be the one that bites: four copies of e with a combining accent fill
    // the 12 bytes, while plain ASCII stops at five characters.
    const LineBounds small{.maxLineBytes = 12, .maxLineCharacters = 5, .maxTotalBytes = 20};
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character of 18 bytes
    const struct {
        const char *name;
        std::string text;
        std::string expected;
        // The total is measured on lines already cut, without the leading ellipsis line. In the
        // last case the two cut lines take 8 + 1 + 8 bytes and "2" with its line feed makes 19;
        // adding "1" would give 21, over 20, so one line is left out.
        std::size_t linesLeftOut = 0;
    } cases[] = {
        {"within the bounds", "abc\r\nde\n\nfghij\n", "abc\r\nde\n\nfghij\n"},
        {"too many characters", "abcdefg\nxy", "abcde\u2026\nxy"},
        {"too many bytes, cut between characters", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
        {"a byte cut inside a joined character drops it", "ab" + family + "cd", "ab\u2026"},
        {"combining marks stay on their base", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301e\u0301\u2026"},
        {"only the bottom lines that fit", "11111\n22222\n33333\n44444\n55555", "\u2026\n33333\n44444\n55555", 2},
        {"a cut line still counts in bytes", "1\n2\nabcdefghijklmnop\nqrstuvwxyz",
         "\u2026\n2\nabcde\u2026\nqrstu\u2026", 1},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const BoundedText bounded = boundedLinesCounted(testCase.text, small);
        EXPECT_EQ(bounded.text, testCase.expected);
        EXPECT_EQ(bounded.linesLeftOut, testCase.linesLeftOut);
        EXPECT_EQ(boundedLines(testCase.text, small), testCase.expected);
        EXPECT_TRUE(isValidUTF8(bounded.text));
    }
}

// The case that stalled the card: one line of a megabyte in an otherwise ordinary screen.
TEST(BoundedLines, AMegabyteLineShrinksToWhatACardCanShow)
{
    const LineBounds bounds = LineBounds::paneText();
    const std::string question = "Which " + repeated("\u00e9t\u00e9 ", 250'000) + "?";
    const std::string screen = "header\n" + question + "\n  \u276F 1. Yes\n    2. No\n";
    const std::string bounded = boundedLines(screen, bounds);

    const std::size_t firstBreak = bounded.find('\n');
    const std::size_t secondBreak = bounded.find('\n', firstBreak + 1);
    const std::string keptQuestion = bounded.substr(firstBreak + 1, secondBreak - firstBreak - 1);
    // The ellipsis comes on top of the character limit, hence one more.
    EXPECT_EQ(graphemeCount(keptQuestion), bounds.maxLineCharacters + 1);
    EXPECT_TRUE(keptQuestion.starts_with("Which \u00e9t\u00e9"));
    EXPECT_TRUE(keptQuestion.ends_with("\u2026"));
    EXPECT_EQ(bounded.substr(0, firstBreak), "header");
    EXPECT_EQ(bounded.substr(secondBreak), "\n  \u276F 1. Yes\n    2. No\n");

    // Thousands of long lines keep the bottom of the screen, under the total.
    const std::string many = repeated(repeated("x", 5000) + "\n", 2000) + "  \u276F 1. Yes";
    const std::string kept = boundedLines(many, bounds);
    // The marker line is outside the total: three bytes of ellipsis and one line feed.
    EXPECT_LE(kept.size(), bounds.maxTotalBytes + 4);
    EXPECT_TRUE(kept.starts_with("\u2026\n"));
    EXPECT_TRUE(kept.ends_with("\n  \u276F 1. Yes"));
}

} // namespace
} // namespace velquin::text
