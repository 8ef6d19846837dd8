/*
 * Checks trimming at both ends by three fixed character sets and by a caller's predicate, and
 * splitting at white space. The sets differ in what they take: trimmedSpaceTab the least, trimmed
 * also the other space separators, trimmedFully line breaks as well. Each trim stops at the first
 * character outside its set, so inner white space survives.
 */
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"

#include <gtest/gtest.h>

using namespace velquin::text;

namespace {

struct TrimCase {
    const char *name;
    std::string text;
    std::string trimmed;         // tab + Zs
    std::string trimmedFully;    // Z + U+0009..U+000D + U+0085
    std::string trimmedSpaceTab; // U+0020 and U+0009
};

// For " x\n " the two narrower sets take the outer spaces and stop at the LF, leaving "x\n", while
// trimmedFully goes on to "x". Ill-formed bytes belong to no set and stay as they are, not turned
// into U+FFFD, and they shield the tab between them.
const TrimCase trimCases[] = {
    {"empty", "", "", "", ""},
    {"blank", " \t ", "", "", ""},
    {"spaces and tabs", "  a b \t", "a b", "a b", "a b"},
    {"NBSP is Zs", "\u00A0x\u00A0", "x", "x", "\u00A0x\u00A0"},
    {"em space and ideographic space", "\u2003\u3000全角\u3000", "全角", "全角", "\u2003\u3000全角\u3000"},
    {"line separator only fully", "\u2028x\u2029", "\u2028x\u2029", "x", "\u2028x\u2029"},
    {"NEL only fully", "\u0085x\u0085", "\u0085x\u0085", "x", "\u0085x\u0085"},
    {"CR LF only fully", "\r\n x \r\n", "\r\n x \r\n", "x", "\r\n x \r\n"},
    {"vertical tab and form feed", "\v\fx\f", "\v\fx\f", "x", "\v\fx\f"},
    {"line break behind a space", " x\n ", "x\n", "x", "x\n"},
    {"zero-width space is not white", "\u200Bx ", "\u200Bx", "\u200Bx", "\u200Bx"},
    {"inner white space stays", " a \u00A0\n b ", "a \u00A0\n b", "a \u00A0\n b", "a \u00A0\n b"},
    {"combining mark stays with its letter", " e\u0301 ", "e\u0301", "e\u0301", "e\u0301"},
    {"ill-formed bytes stop trimming", " \xFF\t\xE2\x82 ", "\xFF\t\xE2\x82", "\xFF\t\xE2\x82", "\xFF\t\xE2\x82"},
};

} // namespace

TEST(TextTrimming, EachNamedSetRemovesItsOwnCharacters)
{
    for (const TrimCase &test : trimCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(trimmed(test.text), test.trimmed);
        EXPECT_EQ(trimmedFully(test.text), test.trimmedFully);
        EXPECT_EQ(trimmedSpaceTab(test.text), test.trimmedSpaceTab);
    }
}

TEST(TextTrimming, TrimsByAnyCodePointPredicate)
{
    // Space separators, controls and format characters, as a typed draft is cleaned.
    const auto spaceControlOrFormat = [](char32_t codePoint) {
        return isSpaceSeparator(codePoint) || isControlOrFormat(codePoint);
    };
    // Zero-width space and word joiner are format characters, tab, bell and LF are controls, and
    // NBSP is a space separator, so everything around the word goes.
    EXPECT_EQ(trimmedWhere("\u200B\u00A0\tdraft\u0007\n\u2060", spaceControlOrFormat), "draft");
    // U+2028 is a line separator, a category of its own that neither check covers, so it stays.
    EXPECT_EQ(trimmedWhere("\u2028draft", spaceControlOrFormat), "\u2028draft");

    const auto whiteOrPunctuation = [](char32_t codePoint) {
        return isWhitespaceOrNewline(codePoint) || isPunctuation(codePoint);
    };
    // White space and punctuation may alternate at an end: the space, the ellipsis and the
    // exclamation mark go one after another.
    EXPECT_EQ(trimmedWhere(" \u00BFdeny!\u2026 ", whiteOrPunctuation), "deny");
    // When every character matches, the result is empty; the two ends must not run past each
    // other.
    EXPECT_EQ(trimmedWhere("...", whiteOrPunctuation), "");
}

TEST(TextTrimming, SplitsAtWhiteSpaceRunsWithoutEmptyPieces)
{
    // A run counts as one cut, whatever it mixes: space, LF and space part a from b. Runs at the
    // ends add no empty piece.
    EXPECT_EQ(splitAtWhitespace("  a \n b\u00A0c\u2028d\u3000 "), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitAtWhitespace("one"), (std::vector<std::string>{"one"}));
    // Empty text gives no piece at all, unlike the line splitters, which return one empty line.
    EXPECT_TRUE(splitAtWhitespace("").empty());
    EXPECT_TRUE(splitAtWhitespace(" \r\n\t\u0085 ").empty());
}
