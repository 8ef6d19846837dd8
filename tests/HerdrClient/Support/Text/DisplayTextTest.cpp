/*
 * Checks how outside text is prepared for display: code points that hide or reorder text become
 * readable markers, and lines, characters and stacked combining marks are limited. The first tests
 * compare exact results, the small limits making each cut easy to count by hand. A later one feeds
 * in about a megabyte or long runs of marks and checks only that the preset limits hold. Limits
 * are applied before markers are written, so a marker is never cut in half but may make a line
 * longer than its limit.
 */
#include "HerdrClient/Support/Text/DisplayText.h"

#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <gtest/gtest.h>

using namespace velquin::text;

namespace {

const std::string ellipsis = "\u2026";
const std::string eAcute = "e\u0301";
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string rainbowFlag = "\U0001F3F3\uFE0F\u200D\U0001F308";
const std::string germanFlag = "\U0001F1E9\U0001F1EA";

// The reserve avoids repeated reallocation for the megabyte inputs below.
std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DisplayText, HiddenAndReorderingCodePointsShowAsMarkers)
{
    struct Case {
        const char *name;
        std::string text;
        std::string shown;
    };
    // The markers replace the directional controls and the control characters, except line feed
    // and tab. The NUL is appended as a char because building a string from a literal would stop
    // at it. The neighbours case pins the edges of the ranges: U+2065 and U+206A stay, though
    // U+2066 to U+2069 are marked.
    const Case cases[] = {
        {"plain text stays", "rm -rf build/ && echo <b>done</b>", "rm -rf build/ && echo <b>done</b>"},
        {"line feed and tab stay", "a\tb\nc", "a\tb\nc"},
        {"right-to-left override", "ls \u202Etxt.exe", "ls \u27E8U+202E\u27E9txt.exe"},
        {"embeddings and pop", "\u202A\u202B\u202C\u202D",
         "\u27E8U+202A\u27E9\u27E8U+202B\u27E9\u27E8U+202C\u27E9"
         "\u27E8U+202D\u27E9"},
        {"isolates", "x\u2066y\u2067z\u2068w\u2069",
         "x\u27E8U+2066\u27E9y\u27E8U+2067\u27E9z\u27E8U+2068\u27E9w\u27E8U+2069\u27E9"},
        {"directional marks", "a\u200Eb\u200Fc\u061Cd", "a\u27E8U+200E\u27E9b\u27E8U+200F\u27E9c\u27E8U+061C\u27E9d"},
        {"escape, carriage return and NUL", std::string("a\x1b[2Jb\rc") + '\0',
         "a\u27E8U+001B\u27E9[2Jb\u27E8U+000D\u27E9c\u27E8U+0000\u27E9"},
        {"neighbours of the ranges stay", "\u2029\u202F\u2065\u206A\u200D\u061B",
         "\u2029\u202F\u2065\u206A\u200D\u061B"},
        {"other scripts stay", "echo \u05E9\u05DC\u05D5\u05DD \u00E9 \u0645\u0631\u062D\u0628\u0627",
         "echo \u05E9\u05DC\u05D5\u05DD \u00E9 \u0645\u0631\u062D\u0628\u0627"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withVisibleControls(c.text), c.shown);
        // The whole display path marks the same way.
        EXPECT_EQ(displayText(c.text), c.shown);
        EXPECT_EQ(displayField(c.text), c.shown);
    }
}

TEST(DisplayText, BoundsLinesAndCharactersWithoutSplittingAnyCharacter)
{
    // The ellipsis takes one of the five places here, so "abcdef" becomes four letters and the
    // ellipsis. The same holds when lines are hidden: a full "bcdef" gives up its f to show that a
    // third line existed.
    const DisplayLimits small{.maxLines = 2, .maxLineCharacters = 5, .maxCombiningMarks = 2};
    struct Case {
        const char *name;
        std::string text;
        std::string shown;
    };
    // Each U+202E counts as one character during the cut: six are reduced to four, and only then
    // does each grow into an eight-character marker. The joiner chain is a single character of 201
    // emoji, so counting characters alone would keep it; it is dropped whole and the ellipsis
    // takes its place.
    const Case cases[] = {
        {"short text stays", "abc\nde", "abc\nde"},
        {"exactly five characters stay", "abcde", "abcde"},
        {"six characters keep four and the ellipsis", "abcdef", "abcd" + ellipsis},
        {"accents count as part of their letter", repeated(eAcute, 5), repeated(eAcute, 5)},
        {"a cut falls after a whole accented letter", repeated(eAcute, 6), repeated(eAcute, 4) + ellipsis},
        {"ZWJ families stay whole", repeated(family, 6), repeated(family, 4) + ellipsis},
        {"flags stay whole", "abc" + germanFlag + germanFlag + "x", "abc" + germanFlag + ellipsis},
        {"a rainbow flag stays whole", "ab" + rainbowFlag + "cde", "ab" + rainbowFlag + "c" + ellipsis},
        {"a third line ends the second with the ellipsis", "one\ntwo\nthree", "one\ntwo" + ellipsis},
        {"a full second line gives its last place to the ellipsis", "a\nbcdef\nc", "a\nbcde" + ellipsis},
        {"a final line feed is not a hidden line", "one\ntwo\n", "one\ntwo"},
        {"stacked marks are cut to two per base", "a" + repeated("\u0301", 10) + "b" + repeated("\u0300\u0301", 3),
         "a\u0301\u0301b\u0300\u0301"},
        {"a mark run at the start of a line is cut too", repeated("\u0301", 9) + "x", "\u0301\u0301x"},
        {"markers are written after the cut", "\u202E\u202E\u202E\u202E\u202E\u202E",
         repeated("\u27E8U+202E\u27E9", 4) + ellipsis},
        {"an endless joiner chain is left out", "ab" + repeated("\U0001F468\u200D", 200) + "\U0001F468",
         "ab" + ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayText(c.text, small), c.shown);
    }
}

TEST(DisplayText, HugeOutsideTextIsBoundedToWhatALabelCanLayOut)
{
    struct Case {
        const char *name;
        std::string text;
    };
    // Counts are divided by the size of the piece in bytes, three for the accented letter, to give
    // about a megabyte each. Runs of marks are tried with and without a base letter, since a mark
    // at the start of a line has nothing to attach to.
    const Case cases[] = {
        {"a one-megabyte line", repeated("x", 1 << 20)},
        {"a one-megabyte line of accented letters", repeated(eAcute, (1 << 20) / 3)},
        {"ten thousand combining marks on one letter", "a" + repeated("\u0301", 10000) + "b"},
        {"ten thousand combining marks with no letter", repeated("\u0489", 10000)},
        {"a hundred thousand lines", repeated("line\n", 100000)},
        {"a megabyte of emoji families", repeated(family, (1 << 20) / family.size())},
    };
    // Both presets run over the same inputs, so a change to either is held to its own limits.
    for (const DisplayLimits limits : {DisplayLimits::field(), DisplayLimits::block()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string shown = displayText(c.text, limits);
            const std::vector<std::string> shownLines = splitAtLineFeeds(shown);
            EXPECT_LE(shownLines.size(), limits.maxLines);
            for (const std::string &line : shownLines) {
                // This bound holds because no input here contains a code point that turns into a
                // marker.
                EXPECT_LE(graphemeCount(line), limits.maxLineCharacters);
                // No run of marks is longer than the limit.
                EXPECT_EQ(withCollapsedCombiningMarks(line, limits.maxCombiningMarks), line);
            }
        }
    }
}

TEST(DisplayText, AbsentTextStaysAbsent)
{
    // An empty optional comes back empty instead of as an empty string; a present value gets the
    // usual markers.
    EXPECT_EQ(displayField(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(displayText(std::optional<std::string>("a\u202Eb")), "a\u27E8U+202E\u27E9b");
}

} // namespace
