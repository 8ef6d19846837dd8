/*
 * Checks the questions asked about single characters and code points: letter, number, and four
 * kinds of white space. The letter and number tests take a whole character as a string and judge
 * it by its first code point, while containsLetter searches through a text. The white space tests
 * take one code point, and each row states all four answers so that the classes are compared side
 * by side.
 */
#include "HerdrClient/Support/Text/CharacterProperties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace velquin::text;

TEST(TextCharacterProperties, TellsLettersAndNumbersByFirstCodePoint)
{
    struct Case {
        std::string character;
        bool letter;
        bool number;
    };
    // A letter followed by a combining accent is still a letter, but the accent alone is not.
    // Numbers go beyond ASCII digits and include the fraction one half. Empty and ill-formed input
    // is neither.
    const Case cases[] = {
        {"a", true, false},      {"Z", true, false},       {"\u00E9", true, false}, {"e\u0301", true, false},
        {"日", true, false},     {"\u0301", false, false}, {"7", false, true},      {"\u0663", false, true},
        {"\u00BD", false, true}, {"\u2612", false, false}, {"", false, false},      {"\xFF", false, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.character);
        EXPECT_EQ(isLetter(test.character), test.letter);
        EXPECT_EQ(isNumberCharacter(test.character), test.number);
    }
}

TEST(TextCharacterProperties, FindsALetterAnywhereInText)
{
    EXPECT_TRUE(containsLetter("\u2612 Tests"));
    EXPECT_TRUE(containsLetter("42 \u00FC"));
    EXPECT_TRUE(containsLetter("\u203A 日本"));
    EXPECT_FALSE(containsLetter("\u203A 42 \u2714"));
    EXPECT_FALSE(containsLetter(" \u0301\u0301")); // marks that belong to a space
    EXPECT_FALSE(containsLetter(""));
}

TEST(TextCharacterProperties, ClassifiesWhiteSpaceCodePoints)
{
    struct Case {
        char32_t codePoint;
        bool horizontal;
        bool whitespaceOrNewline;
        bool spaceOrTab;
        bool lineBreak;
    };
    // In each row whitespaceOrNewline is true exactly when horizontal or lineBreak is. The
    // no-break space U+00A0 is horizontal but fails isSpaceOrTab, and the zero-width U+200B and
    // U+FEFF belong to no class.
    const Case cases[] = {
        {U' ', true, true, true, false},    {U'\t', true, true, true, false},     {U'\n', false, true, false, true},
        {U'\r', false, true, false, true},  {0x0B, false, true, false, true},     {0x85, false, true, false, true},
        {0xA0, true, true, false, false},   {0x2007, true, true, false, false},   {0x2028, false, true, false, true},
        {0x2029, false, true, false, true}, {0x200B, false, false, false, false}, {0xFEFF, false, false, false, false},
        {U'x', false, false, false, false}, {0x1C, false, false, false, false},
    };
    for (const Case &test : cases) {
        // The cast prints the code point as a number; C++20 has no stream output of char32_t to a
        // narrow stream.
        SCOPED_TRACE(static_cast<std::uint32_t>(test.codePoint));
        EXPECT_EQ(isHorizontalWhitespace(test.codePoint), test.horizontal);
        EXPECT_EQ(isWhitespaceOrNewline(test.codePoint), test.whitespaceOrNewline);
        EXPECT_EQ(isSpaceOrTab(test.codePoint), test.spaceOrTab);
        EXPECT_EQ(isLineBreak(test.codePoint), test.lineBreak);
    }
}
