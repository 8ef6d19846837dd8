/*
 * Checks lower-casing, upper-casing, comparison and search that ignore case, on UTF-8 text. Most
 * tests walk a table of inputs and expected results. Two of them switch ICU's default locale to
 * Turkish first, because results must not depend on that process-wide setting. Comparison and
 * search work on case foldings, where one character may become two, yet search reports its ranges
 * as byte offsets in the text as it was passed in.
 */
#include "HerdrClient/Support/Text/CaseMapping.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace velquin::text;

namespace {

struct LowerCase {
    const char *name;
    std::string text;
    std::string expected;
};

// Sigma depends on its place: the last one in the word becomes U+03C2, the others U+03C3. The
// ill-formed case is split into several literals because a hex escape takes every hex digit after
// it, so "\xFFB" would not be the byte FF and a B.
const LowerCase lowerCases[] = {
    {"ascii", "Enter To SELECT", "enter to select"},
    {"latin accents", "\u00C0\u00C9\u00CE", "\u00E0\u00E9\u00EE"},
    {"dotless rules are not applied", "I", "i"},
    {"capital I with dot keeps the dot as a mark", "\u0130", "i\u0307"},
    {"final sigma", "\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"},
    {"sharp s stays", "Stra\u00DFe", "stra\u00DFe"},
    {"titlecase digraph", "\u01C5", "\u01C6"},
    {"cyrillic", "\u041F\u0420\u0418\u0412\u0415\u0422", "\u043F\u0440\u0438\u0432\u0435\u0442"},
    {"no case", "日本語 \u2714", "日本語 \u2714"},
    {"ill-formed bytes pass through",
     "A\xFF"
     "B\xE2\x82",
     "a\xFF"
     "b\xE2\x82"},
};

// Sets ICU's default locale for the life of a test and puts the old one back.
class DefaultLocale {
public:
    // The copy in saved_ is made before the body runs, so it holds the locale from before the
    // switch.
    explicit DefaultLocale(const char *name) : saved_(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Runs at scope exit even when a fatal assertion returns early, so later tests in the process
    // don't inherit the Turkish locale.
    ~DefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

} // namespace

TEST(TextCaseMapping, LowerCasesWithTheDefaultMapping)
{
    for (const LowerCase &test : lowerCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(lowercased(test.text), test.expected);
    }
}

TEST(TextCaseMapping, UpperCasesWithTheDefaultMappingWhateverTheLocale)
{
    // Must stay alive during the calls below. Turkish rules would turn the i of "staging" into
    // U+0130 instead of a plain I.
    DefaultLocale turkish("tr_TR");
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"staging", "STAGING"},           // ASCII, and no dotted capital I under a Turkish locale
        {"prod-\u00e9u", "PROD-\u00C9U"}, // accented letters
        {"stra\u00dfe", "STRASSE"},       // sharp s grows into two letters
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uppercased(c.text), c.expected);
    }
}

TEST(TextCaseMapping, LowerCasingIgnoresTheProcessLocale)
{
    DefaultLocale turkish("tr_TR");
    EXPECT_EQ(lowercased("TITLE \u00C9"), "title \u00E9");
    EXPECT_TRUE(equalsIgnoringCase("\u00C9DIT", "\u00E9dit"));
    EXPECT_TRUE(equalsIgnoringCase("SUBMIT \u00C9", "submit \u00E9"));
    EXPECT_TRUE(equalsIgnoringCase("I\u00C9", "i\u00E9"));
}

TEST(TextCaseMapping, ComparesUnderCaseFolding)
{
    struct Case {
        std::string lhs;
        std::string rhs;
        bool equal;
    };
    // Sharp s folds to "ss" and both small sigmas fold to the same letter, so strings of different
    // byte lengths can be equal. Spaces are not trimmed: "cancel " differs from "Cancel".
    const Case cases[] = {
        {"Submit answers", "SUBMIT ANSWERS", true},
        {"Cancel", "cancel ", false},
        {"\u00C9COLE", "\u00E9cole", true},
        {"stra\u00DFe", "STRASSE", true},
        {"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2", true},
        {"\u212A", "k", true}, // Kelvin sign
        {"", "", true},
        {"a", "", false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.lhs + " / " + test.rhs);
        EXPECT_EQ(equalsIgnoringCase(test.lhs, test.rhs), test.equal);
    }
}

TEST(TextCaseMapping, FindsFirstAndLastOccurrenceIgnoringCase)
{
    struct Case {
        const char *name;
        std::string text;
        std::string needle;
        std::optional<TextRange> first;
        std::optional<TextRange> last;
    };
    const Case cases[] = {
        {"ascii", "1. Cancel (Esc) (ESC)", "(esc)", TextRange{10, 15}, TextRange{16, 21}},
        {"after multibyte text", "\u00C9COLE \u00E9cole", "\u00E9cole", TextRange{0, 6}, TextRange{7, 13}},
        {"ascii needle in a mixed text", "\u276F 1. Type Something.", "type something", TextRange{7, 21},
         TextRange{7, 21}},
        {"sharp s matched by its folding", "stra\u00DFe", "SS", TextRange{4, 6}, TextRange{4, 6}},
        {"half of a folding is no match", "\u00DF", "s", std::nullopt, std::nullopt},
        {"expansion next to a real s", "\u00DFs", "ss", TextRange{0, 2}, TextRange{0, 2}},
        {"Kelvin sign", "Kelvin \u212A", "k", TextRange{0, 1}, TextRange{7, 10}},
        {"absent", "Yes", "no", std::nullopt, std::nullopt},
        {"longer needle", "abc", "abcd", std::nullopt, std::nullopt},
        {"empty needle", "abc", "", TextRange{0, 0}, TextRange{3, 3}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(findIgnoringCase(test.text, test.needle), test.first);
        EXPECT_EQ(findLastIgnoringCase(test.text, test.needle), test.last);
        EXPECT_EQ(containsIgnoringCase(test.text, test.needle), test.first.has_value());
    }
}
