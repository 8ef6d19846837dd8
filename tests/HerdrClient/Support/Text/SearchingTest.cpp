/*
 * Checks the plain substring searches and the lookup of an enumerator by its text. contains and
 * containsAny compare bytes, without case folding or normalisation, and enumFromText accepts only
 * an exact text.
 */
#include "HerdrClient/Support/Text/Searching.h"
#include "HerdrClient/Support/Text/EnumText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace velquin::text;

namespace {

struct SearchCase {
    const char *name;
    std::string text;
    std::string needle;
    bool found;
};

const SearchCase searchCases[] = {
    {"empty needle", "abc", "", true},
    {"empty text", "", "a", false},
    {"inside", "permission denied (publickey)", "publickey", true},
    {"case matters", "Submit", "submit", false},
    {"needle longer than text", "ab", "abc", false},
    {"multi-byte symbol", "\u2612 Tab \u2611 Submit", "\u2611", true},
    // Byte search: a marker inside a longer character still counts.
    {"inside a combined character", "e\u0301", "e", true},
};

enum class Colour { red, green, blue };
// Texts stand in the order of the enumerators, the only link between the two: "blue" at position 2
// is Colour::blue. A new colour needs its text at the same position.
constexpr std::array<std::string_view, 3> colourTexts{"red", "green", "blue"};

} // namespace

TEST(TextSearching, ContainsIsAPlainByteSearch)
{
    for (const SearchCase &test : searchCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(contains(test.text, test.needle), test.found);
        // "\x01" occurs in none of the texts, so the result rests on the second needle alone and
        // the search must go on past the first.
        EXPECT_EQ(containsAny(test.text, {std::string_view("\x01"), std::string_view(test.needle)}), test.found);
    }
}

TEST(TextSearching, ContainsAnyTakesEveryKindOfNeedleList)
{
    const std::vector<std::string> markers{"do you want", "allow"};
    EXPECT_TRUE(containsAny("allow once?", markers));
    EXPECT_FALSE(containsAny("deny", markers));
    // An empty list finds nothing, unlike a list that holds an empty needle, which is found in any
    // text.
    EXPECT_FALSE(containsAny("anything", std::vector<std::string>{}));

    constexpr std::array<std::string_view, 2> boxes{"\u2612", "\u25A1"};
    EXPECT_TRUE(containsAny("\u25A1 Scope", boxes));
    EXPECT_FALSE(containsAny("[ ] Scope", boxes));

    // Literals in a braced list work without naming a type; "timed out" is the second needle, so
    // one hit is enough.
    EXPECT_TRUE(containsAny("connection timed out", {"refused", "timed out"}));
    EXPECT_FALSE(containsAny("connection reset", {"refused", "timed out"}));
}

TEST(TextEnumText, ReadsTheCaseOfAnExactText)
{
    EXPECT_EQ(enumFromText<Colour>(colourTexts, "red"), Colour::red);
    EXPECT_EQ(enumFromText<Colour>(colourTexts, "blue"), Colour::blue);
    // Wrong case, a trailing space and empty text are all unknown. The text is streamed into the
    // message so a failure shows which one it was.
    for (const std::string_view unknown : {"", "Red", "green ", "purple"})
        EXPECT_EQ(enumFromText<Colour>(colourTexts, unknown), std::nullopt) << unknown;
}
