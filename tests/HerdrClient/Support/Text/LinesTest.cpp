/*
 * Checks how text is cut into lines and put together again. lines cuts after CR LF and lone CR
 * have become LF, splitAtLineFeeds cuts the text as it stands, and splitAtLineBreaks also knows
 * the Unicode breaks. With all three, n breaks give n + 1 pieces, so empty text gives one empty
 * line.
 */
#include "HerdrClient/Support/Text/Lines.h"

#include <gtest/gtest.h>

using namespace velquin::text;

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
    const char *name;
    std::string text;
    std::string normalized;
    Lines lines;       // after normalising
    Lines atLineFeeds; // CR LF stays inside a line
};

// In the mixed row normalising leaves three LFs and so four lines. Cutting at line feeds happens
// only between b and c, because the LF of a CR LF pair does not count.
const LineCase lineCases[] = {
    {"empty", "", "", {""}, {""}},
    {"one line", "abc", "abc", {"abc"}, {"abc"}},
    {"final LF", "a\n", "a\n", {"a", ""}, {"a", ""}},
    {"blank lines kept", "\n\n", "\n\n", {"", "", ""}, {"", "", ""}},
    {"CR LF then lone CR", "one\r\ntwo\rthree", "one\ntwo\nthree", {"one", "two", "three"}, {"one\r\ntwo\rthree"}},
    {"lone CR", "\r", "\n", {"", ""}, {"\r"}},
    {"CR CR LF is two breaks", "\r\r\n", "\n\n", {"", "", ""}, {"\r\r\n"}},
    {"mixed", "a\r\nb\nc\r", "a\nb\nc\n", {"a", "b", "c", ""}, {"a\r\nb", "c\r"}},
    {"non-ASCII lines",
     "\u276F 1. Yes\n  2. No",
     "\u276F 1. Yes\n  2. No",
     {"\u276F 1. Yes", "  2. No"},
     {"\u276F 1. Yes", "  2. No"}},
};

} // namespace

TEST(TextLines, SplitsKeepingEmptyLines)
{
    for (const LineCase &test : lineCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(normalizedNewlines(test.text), test.normalized);
        EXPECT_EQ(lines(test.text), test.lines);
        EXPECT_EQ(splitAtLineFeeds(test.text), test.atLineFeeds);
        // Joining undoes the split only because empty lines are kept: "a\n" becomes {"a", ""} and
        // then "a\n" again.
        EXPECT_EQ(joined(lines(test.text), "\n"), test.normalized);
    }
}

TEST(TextLines, SplitsAtEveryLineBreakCharacter)
{
    // CR LF counts as one break, so there are seven breaks and eight pieces, the last one empty.
    EXPECT_EQ(splitAtLineBreaks("a\u2028b\u0085c\vd\fe\r\nf\rg\u2029"), (Lines{"a", "b", "c", "d", "e", "f", "g", ""}));
    EXPECT_EQ(splitAtLineBreaks("\r\r\n"), (Lines{"", "", ""}));
    EXPECT_EQ(splitAtLineBreaks("no break \u00A0"), (Lines{"no break \u00A0"}));
    EXPECT_EQ(splitAtLineBreaks(""), (Lines{""}));
}

TEST(TextLines, JoinsWithASeparator)
{
    EXPECT_EQ(joined({}, "\n"), "");
    EXPECT_EQ(joined({"a"}, "\n"), "a");
    // The empty piece still gets a separator on each side, so two stand in a row.
    EXPECT_EQ(joined({"a", "", "b"}, " \u00B7 "), "a \u00B7  \u00B7 b");
}
