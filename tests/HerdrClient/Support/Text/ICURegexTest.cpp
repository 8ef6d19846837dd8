/*
 * Exercises ICURegex from the outside: a table drives search, and further tests cover whole-text
 * matching, findAll, replaceAll, the kinds of RegexError, the time limit and use from several
 * threads. Patterns and texts go in as UTF-8, and the expected ranges are byte offsets into the
 * caller's own text, so most rows put multi-byte or ill-formed bytes before or inside a match.
 * Failures are expected as exceptions: a bad pattern throws from the constructor, a bad
 * replacement or an expired limit from the operation.
 */
#include "HerdrClient/Support/Text/ICURegex.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace velquin::text;
using namespace std::chrono_literals;

namespace {

struct SearchCase {
    const char *name;
    std::string pattern;
    RegexOptions options;
    std::string text;
    // Half-open range in UTF-8 bytes; nullopt expects no match, and groups is then not read. In
    // "Next: drop table users;" the match follows 6 bytes and is 10 long, which gives {6, 16}.
    std::optional<TextRange> range;
    std::vector<std::optional<std::string>> groups; // index 0 is the whole match
};

// Offsets count bytes, not characters or UTF-16 units. In the multibyte row three 3-byte
// characters, a space, two 4-byte emoji code points and a space make 9 + 1 + 8 + 1 = 19 bytes
// before "rm -rf", where UTF-16 would count 9.
const std::vector<SearchCase> searchCases = {
    {"case-insensitive word rule",
     R"(\bDROP\s+(TABLE|DATABASE|SCHEMA)\b)",
     {.caseInsensitive = true},
     "Next: drop table users;",
     TextRange{6, 16},
     {"drop table", "table"}},
    {"case-sensitive by default", R"(\bDROP\b)", {}, "drop it", std::nullopt, {}},
    {"non-ASCII case-insensitive",
     "\u00C9COLE",
     {.caseInsensitive = true},
     "une \u00E9cole",
     TextRange{4, 10},
     {"\u00E9cole"}},
    {"greek final sigma case-insensitive",
     "\u03A3\u039F\u03A3",
     {.caseInsensitive = true},
     "\u03BF \u03C3\u03BF\u03C2",
     TextRange{3, 9},
     {"\u03C3\u03BF\u03C2"}},
    {"offsets after multibyte text",
     "rm -rf",
     {},
     "\u65E5\u672C\u8A9E \U0001F44D\U0001F3FD rm -rf /",
     TextRange{19, 25},
     {"rm -rf"}},
    {"group that takes no part", "(a)|(b)", {}, "xb", TextRange{1, 2}, {"b", std::nullopt, "b"}},
    {"diff line", R"(^\s*(\d+)\s+([+-]?)(.*)$)", {}, " 7 + x", TextRange{0, 6}, {" 7 + x", "7", "+", " x"}},
    {"dollar without multiline is the text end", "^b$", {}, "a\nb\nc", std::nullopt, {}},
    {"multiline anchors", "^b$", {.multiline = true}, "a\nb\nc", TextRange{2, 3}, {"b"}},
    {"dot stops at a line end", "a.b", {}, "a\nb", std::nullopt, {}},
    {"dot-all", "a.b", {.dotAll = true}, "a\nb", TextRange{0, 3}, {"a\nb"}},
    {"word class is Unicode", R"(\w+)", {}, "\u2192 na\u00EFve", TextRange{4, 10}, {"na\u00EFve"}},
    {"ill-formed byte reads as U+FFFD",
     "\uFFFD(b)",
     {},
     "a\xFF"
     "b",
     TextRange{1, 3},
     {"\xFF"
      "b",
      "b"}},
    {"empty text", "x*", {}, "", TextRange{0, 0}, {""}},
};

} // namespace

TEST(ICURegex, SearchReportsByteRangesAndGroupsOfTheOriginalText)
{
    for (const SearchCase &test : searchCases) {
        SCOPED_TRACE(test.name);
        const ICURegex regex(test.pattern, test.options);
        const std::optional<RegexMatch> match = regex.search(test.text);
        // Has to be an ASSERT: the lines below dereference both optionals, which is valid only
        // once they agree on whether there is a match. A failure here also ends the remaining
        // rows.
        ASSERT_EQ(match.has_value(), test.range.has_value());
        EXPECT_EQ(regex.containsMatch(test.text), test.range.has_value());
        if (!match) {
            continue;
        }
        EXPECT_EQ(match->range(), *test.range);
        EXPECT_EQ(match->groups, test.groups);
        // groupCount leaves out the whole match, so "(a)|(b)" counts 2 groups while a match holds
        // 3 entries.
        EXPECT_EQ(match->groups.size(), regex.groupCount() + 1);
        for (std::size_t group = 0; group < match->groups.size(); ++group) {
            // A group that took no part has no range and is skipped here; for "(a)|(b)" on "xb"
            // that is group 1.
            if (match->groupRanges[group]) {
                const TextRange range = *match->groupRanges[group];
                // Cutting the original text at the reported range must give the group's bytes.
                // This also holds for the ill-formed row, where the pattern sees U+FFFD but the
                // group keeps the single byte 0xFF.
                EXPECT_EQ(test.text.substr(range.begin, range.length()), match->group(group));
            }
        }
        // The first index past the last group gives nullopt, the same answer as for a group that
        // took no part.
        EXPECT_EQ(match->group(match->groups.size()), std::nullopt);
    }
}

TEST(ICURegex, MatchesComparesTheWholeText)
{
    const ICURegex digits(R"(\d+)");
    EXPECT_TRUE(digits.matches("123"));
    EXPECT_FALSE(digits.matches("a123"));
    EXPECT_TRUE(digits.containsMatch("a123"));
    EXPECT_TRUE(digits.matches("\u0663\u0663")); // Arabic-Indic digits are \d in ICU
}

TEST(ICURegex, FindAllWalksEveryMatchWithUTF8Offsets)
{
    const ICURegex digits(R"(\d+)");
    std::vector<TextRange> ranges;
    // Bytes: "1" at 0, a space, the two-byte e acute at 2 to 4, "22" at 4 to 6, a space, then two
    // Arabic-Indic digits of two bytes each at 7 to 11.
    for (const RegexMatch &match : digits.findAll("1 \u00E922 \u0663\u0663")) {
        ranges.push_back(match.range());
    }
    EXPECT_EQ(ranges, (std::vector<TextRange>{{0, 1}, {4, 6}, {7, 11}}));

    // Empty matches step over one code point at a time, never into a multi-byte sequence.
    ranges.clear();
    // The letters take 1, 2 and 4 bytes, so the empty matches fall at 0, 1, 3 and at the text end,
    // 7. Before C++23 the temporary regex is gone by the time the loop body runs, so the matches
    // must not depend on it.
    for (const RegexMatch &match : ICURegex("x*").findAll("a\u00E9\U0001F600")) {
        ranges.push_back(match.range());
    }
    EXPECT_EQ(ranges, (std::vector<TextRange>{{0, 0}, {1, 1}, {3, 3}, {7, 7}}));

    EXPECT_TRUE(digits.findAll("none").empty());
}

TEST(ICURegex, ReplaceAllExpandsGroupsAndKeepsOtherBytes)
{
    struct Case {
        const char *name;
        std::string pattern;
        RegexOptions options;
        std::string text;
        // A dollar and a number insert that group, and a backslash quotes the dollar. "$2 at $1"
        // turns "a@b" into "b at a", while the two characters \$ put in a plain dollar sign.
        std::string replacement;
        std::string expected;
    };
    const Case cases[] = {
        {"remove a trailing key",
         R"(\s+\((?:y|p)\)$)",
         {.caseInsensitive = true},
         "Yes, proceed (Y)",
         "",
         "Yes, proceed"},
        {"groups", R"((\w+)@(\w+))", {}, "a@b, \u00E9@\u00FC", "$2 at $1", "b at a, \u00FC at \u00E9"},
        {"quoted dollar", "x", {}, "axb", "\\$", "a$b"},
        {"ill-formed bytes outside matches stay",
         "a",
         {},
         "\xFF"
         "a\xFE",
         "\u2192",
         "\xFF\u2192\xFE"},
        {"recommended marker in any case",
         R"(\s*\(recommended\))",
         {.caseInsensitive = true},
         "Keep it (RECOMMENDED) now (Recommended)",
         "",
         "Keep it now"},
        {"no match leaves the text", "zzz", {}, "\u65E5\u672C", "y", "\u65E5\u672C"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ICURegex(test.pattern, test.options).replaceAll(test.text, test.replacement), test.expected);
    }
}

TEST(ICURegex, RejectsBadPatternsAndReplacements)
{
    // In order: an unclosed group, a reversed character range, reversed repeat bounds, a backslash
    // with nothing behind it, and a quantifier with nothing to repeat.
    for (const char *pattern : {"(a", "[z-a]", "a{2,1}", "\\", "*x"}) {
        SCOPED_TRACE(pattern);
        try {
            ICURegex regex(pattern);
            // Reached only when the constructor returns normally. An exception of another type
            // passes the handler below and fails the test as well.
            ADD_FAILURE() << "compiled";
        } catch (const RegexError &error) {
            EXPECT_EQ(error.kind(), RegexError::Kind::invalidPattern);
            EXPECT_EQ(error.pattern(), pattern);
            EXPECT_NE(std::string(error.what()).find(pattern), std::string::npos);
        }
    }

    const ICURegex regex("(a)");
    // "$9" names a group that "(a)" does not have, and "$" has no number at all. The text "cat"
    // contains a match, so the replacement is needed.
    for (const char *replacement : {"$9", "$"}) {
        SCOPED_TRACE(replacement);
        try {
            regex.replaceAll("cat", replacement);
            ADD_FAILURE() << "replaced";
        } catch (const RegexError &error) {
            EXPECT_EQ(error.kind(), RegexError::Kind::invalidReplacement);
        }
    }
    // The same error must be catchable as VelquinError, for callers that do not handle RegexError
    // by itself.
    EXPECT_THROW(ICURegex("(a"), velquin::VelquinError);
}

TEST(ICURegex, CatastrophicBacktrackingTimesOutInEveryOperation)
{
    // A run of 30 letters can be divided between the inner and outer plus in 2^29 ways, and the
    // "!" makes the end anchor fail for all of them, so backtracking goes far beyond 20 ms.
    const ICURegex regex("(a+)+$", {}, 20ms);
    const std::string text = std::string(30, 'a') + "!";
    // The lambdas hold regex and text by reference, so both must outlive this list. Each call has
    // to end with the timeout itself, as its result is thrown away.
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"search", [&] { (void)regex.search(text); }},
        {"containsMatch", [&] { (void)regex.containsMatch(text); }},
        {"matches", [&] { (void)regex.matches(text); }},
        {"findAll", [&] { (void)regex.findAll(text); }},
        {"replaceAll", [&] { (void)regex.replaceAll(text, "x"); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "finished";
        } catch (const RegexError &error) {
            EXPECT_EQ(error.kind(), RegexError::Kind::timedOut);
        }
    }
    // A text without the trap still answers normally under the same limit.
    EXPECT_TRUE(regex.containsMatch("aaa"));
}

TEST(ICURegex, DefaultTimeLimitStopsARunawayMatch)
{
    // Built without a limit, so defaultTimeLimit applies. The 40 letters below allow 2^39
    // divisions, which keeps the search from finishing before the limit.
    const ICURegex regex("(a+)+$");
    EXPECT_EQ(regex.timeLimit(), ICURegex::defaultTimeLimit);
    try {
        (void)regex.search(std::string(40, 'a') + "!");
        ADD_FAILURE() << "finished";
    } catch (const RegexError &error) {
        EXPECT_EQ(error.kind(), RegexError::Kind::timedOut);
    }
}

TEST(ICURegex, OneCompiledPatternServesManyThreads)
{
    const ICURegex regex(R"((\d+)\s*(\p{L}+))", {.caseInsensitive = true});
    // Each thread writes only its own element and the vector never grows, so no lock is needed.
    // That would not hold for std::vector<bool>, whose elements can share a byte.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < failures.size(); ++index) {
        // index is captured by value because the loop changes it while earlier threads are
        // running; regex is shared by reference, as one compiled pattern for all of them.
        threads.emplace_back([&regex, &failures, index] {
            const std::string text = "\u00E9t\u00E9 " + std::to_string(index) + " \u00C9cole";
            for (int round = 0; round < 200; ++round) {
                const std::optional<RegexMatch> match = regex.search(text);
                // The first word takes 5 bytes and the space one more, so the number starts at
                // byte 6. Since each thread searches for its own number, a result mixed up between
                // threads shows as a failure.
                if (!match || match->group(1) != std::to_string(index) || match->group(2) != "\u00C9cole" ||
                    match->range().begin != 6) {
                    ++failures[index];
                }
            }
        });
    }
    // Joining comes before the counts are read, which makes the threads' writes visible here.
    // Destroying a thread that is still joinable would end the program.
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const int count : failures) {
        EXPECT_EQ(count, 0);
    }
}
