/*
 * Checks that text is split, counted, sliced and compared by what a reader sees as one character,
 * an extended grapheme cluster, and not by bytes or code points. One table of clusters drives the
 * split, the count and the boundary offsets, so the three cannot drift apart. Prefixes, suffixes
 * and slices are then checked on a mixed text. The last tests compare the single-offset boundary
 * test with a full walk, nest one walk inside another, and count from several threads at once.
 */
#include "HerdrClient/Support/Text/Graphemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace velquin::text;

namespace {

const std::string eAcute = "e\u0301"; // e + combining acute accent
const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string germanFlag = "\U0001F1E9\U0001F1EA";
const std::string frenchFlag = "\U0001F1EB\U0001F1F7";

struct ClusterCase {
    const char *name;
    std::string text;
    std::vector<std::string> expected;
};

const std::vector<ClusterCase> clusterCases = {
    {"empty", "", {}},
    {"ascii", "abc", {"a", "b", "c"}},
    {"CR LF is one character", "a\r\nb\n\r", {"a", "\r\n", "b", "\n", "\r"}},
    {"combining mark", "caf" + eAcute + "!", {"c", "a", "f", eAcute, "!"}},
    {"skin tone", "x" + thumbsUpMedium, {"x", thumbsUpMedium}},
    {"ZWJ family", family + family, {family, family}},
    {"flags", germanFlag + frenchFlag, {germanFlag, frenchFlag}},
    {"CJK", "日本語", {"日", "本", "語"}},
    {"hangul jamo", "\u1100\u1161\u11A8a", {"\u1100\u1161\u11A8", "a"}},
    {"prepend joins the ASCII digit after it", "\u06001", {"\u06001"}},
    {"NBSP", "a\u00A0b", {"a", "\u00A0", "b"}},
    {"stray bytes", "a\xFF\xFE", {"a", "\xFF", "\xFE"}},
    {"truncated sequence", "x\xE2\x82", {"x", "\xE2\x82"}},
    {"truncated sequence before ASCII", "\xE2\x82y", {"\xE2\x82", "y"}},
};

} // namespace

TEST(TextGraphemes, SplitsIntoExtendedGraphemeClusters)
{
    for (const ClusterCase &test : clusterCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(graphemes(test.text), test.expected);
        EXPECT_EQ(graphemeCount(test.text), test.expected.size());

        // Boundaries are byte offsets and include both ends, so empty text gives just 0. For
        // "caf", the accented e of three bytes and "!", they are 0, 1, 2, 3, 6 and 7.
        std::vector<std::size_t> boundaries{0};
        std::size_t offset = 0;
        for (const std::string &character : test.expected) {
            offset += character.size();
            boundaries.push_back(offset);
        }
        EXPECT_EQ(graphemeBoundaries(test.text), boundaries);
    }
}

TEST(TextGraphemes, TakesPrefixesSuffixesAndSlicesInCharacters)
{
    const std::string mixed = "a" + eAcute + thumbsUpMedium + "日\r\nz"; // 6 characters
    struct Case {
        const char *name;
        std::string actual;
        std::string expected;
    };
    // Slices take a start and an optional length, both in characters. Asking for more than there
    // is gives what is left, and a start at or past the end gives an empty string. CR LF counts as
    // one, so three characters of "ab\r\ncd" are four bytes.
    const Case cases[] = {
        {"prefix 0", graphemePrefix(mixed, 0), ""},
        {"prefix 2", graphemePrefix(mixed, 2), "a" + eAcute},
        {"prefix 3", graphemePrefix(mixed, 3), "a" + eAcute + thumbsUpMedium},
        {"prefix past end", graphemePrefix(mixed, 99), mixed},
        {"suffix 2", graphemeSuffix(mixed, 2), "\r\nz"},
        {"suffix 4", graphemeSuffix(mixed, 4), thumbsUpMedium + "日\r\nz"},
        {"suffix past end", graphemeSuffix(mixed, 99), mixed},
        {"slice middle", graphemeSlice(mixed, 1, 2), eAcute + thumbsUpMedium},
        {"slice to end", graphemeSlice(mixed, 3), "日\r\nz"},
        {"slice CR LF", graphemeSlice(mixed, 4, 1), "\r\n"},
        {"slice length past end", graphemeSlice(mixed, 5, 10), "z"},
        {"slice at end", graphemeSlice(mixed, 6), ""},
        {"slice past end", graphemeSlice(mixed, 7, 1), ""},
        {"ascii prefix with CR LF", graphemePrefix("ab\r\ncd", 3), "ab\r\n"},
        {"ascii suffix with CR LF", graphemeSuffix("ab\r\ncd", 3), "\r\ncd"},
        {"cut after ASCII keeps its accent", graphemePrefix("ab" + eAcute + "c", 2), "ab"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.actual, test.expected);
    }
}

TEST(TextGraphemes, PrefixAndSuffixTestsCompareWholeCharacters)
{
    struct Case {
        std::string text;
        std::string affix;
        bool startsWith;
        bool endsWith;
    };
    // Matching bytes are not enough: the accented e begins with the byte of "e", but the cut would
    // fall inside the character, so the answer is false. The same goes for CR before LF and for a
    // thumb without its skin tone. An empty affix matches at both ends, even of empty text.
    const Case cases[] = {
        {eAcute + "x", "e", false, false},
        {eAcute + "x", eAcute, true, false},
        {"x" + eAcute, "e", false, false},
        {"x" + eAcute, eAcute, false, true},
        {"x" + thumbsUpMedium, "\U0001F44D", false, false},
        {"\r\nx\r\n", "\r", false, false},
        {"\r\nx\r\n", "\r\n", true, true},
        {"4. Sonnet \u2714", "\u2714", false, true},
        {"\u276F 1. Yes", "\u276F", true, false},
        {"abc", "", true, true},
        {"abc", "abc", true, true},
        {"ab", "abc", false, false},
        {"", "", true, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text + " / " + test.affix);
        EXPECT_EQ(startsWith(test.text, test.affix), test.startsWith);
        EXPECT_EQ(endsWith(test.text, test.affix), test.endsWith);
    }
}

TEST(TextGraphemes, BoundaryTestAgreesWithAFullWalk)
{
    // Every pair and triple of these pieces, checked at every byte offset: the shortcuts taken
    // beside ASCII bytes must agree with ICU's rules.
    const std::vector<std::string> pieces = {
        "a",      " ",      "1",      "\r",     "\n",         "\t",         "\x7F",
        "\u0301", "\u200D", "\u0903", "\u0600", "\U0001F44D", "\U0001F3FD", "\U0001F1E9",
        "\u1100", "\u1161", "\u2714", "\xFF",   "\xE2\x82",
    };
    // The 19 pieces give 361 pairs and 6859 triples. Triples matter because a boundary can depend
    // on more than its two neighbours: of three regional indicators in a row, the first two form a
    // flag and the third stands alone.
    std::vector<std::string> texts;
    for (const std::string &first : pieces) {
        for (const std::string &second : pieces) {
            texts.push_back(first + second);
            for (const std::string &third : pieces) {
                texts.push_back(first + second + third);
            }
        }
    }
    for (const std::string &text : texts) {
        const std::vector<std::size_t> boundaries = graphemeBoundaries(text);
        // The end offset is included, and so are offsets inside a multibyte sequence, which must
        // not be boundaries.
        for (std::size_t offset = 0; offset <= text.size(); ++offset) {
            const bool expected = std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end();
            // Stops at the first mismatch, so one broken rule doesn't report thousands of
            // failures.
            ASSERT_EQ(isGraphemeBoundary(text, offset), expected)
                << "offset " << offset << " in " << ::testing::PrintToString(text);
        }
    }
}

TEST(TextGraphemes, VisitorMayMeasureTextWhileIterating)
{
    // The per-thread break iterator is busy during the walk; a nested walk must not disturb it.
    std::vector<std::string> visited;
    forEachGrapheme("日" + eAcute + "x", [&visited](std::string_view character) {
        EXPECT_EQ(graphemeCount(family + "é" + thumbsUpMedium), 3u);
        // The view is copied into a string, so the result doesn't depend on how long the view
        // stays valid.
        visited.emplace_back(character);
        return true;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"日", eAcute, "x"}));

    std::size_t seen = 0;
    // Returning false ends the walk: the visitor returns true for a, false for b, and c is never
    // visited.
    forEachGrapheme("abc", [&seen](std::string_view) { return ++seen < 2; });
    EXPECT_EQ(seen, 2u);
}

TEST(TextGraphemes, CountsConsistentlyFromManyThreads)
{
    const std::string text = family + "a" + eAcute + germanFlag + "日本";
    // Sized before any thread starts, so the elements never move, and each thread adds to its own
    // element without a lock.
    std::vector<std::size_t> counts(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < counts.size(); ++index) {
        // The index is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&text, &counts, index] {
            for (int round = 0; round < 200; ++round) {
                counts[index] += graphemeCount(text);
            }
        });
    }
    // Joining comes before the counts are read, so all additions are finished and visible here.
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const std::size_t count : counts) {
        // The text has six characters: the family, a, the accented e, the flag and two ideographs.
        // With 200 rounds each thread must reach 1200.
        EXPECT_EQ(count, 200u * 6u);
    }
}
