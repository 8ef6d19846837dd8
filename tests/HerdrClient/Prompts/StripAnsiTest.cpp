#include "HerdrClient/Prompts/PromptClassifier.h"

#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;

namespace {

struct StripCase {
    const char *name;
    std::string text;
    std::string expected;
};

void PrintTo(const StripCase &value, std::ostream *out) { *out << value.name; }

class StripAnsiTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripAnsiTest, RemovesExactlyTheSequences)
{
    EXPECT_EQ(PromptClassifier::stripAnsi(GetParam().text), GetParam().expected);
}

// Written with the fixture escapes ("\e" for ESC, "\a" for BEL) to keep the cases readable.
StripCase strip(const char *name, const std::string &text, const std::string &expected)
{
    return StripCase{name, test::decodeFixtureEscapes(text), test::decodeFixtureEscapes(expected)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripAnsiTest,
    ::testing::Values(
        strip("empty", "", ""), strip("plainText", "no escapes here\n", "no escapes here\n"),
        // CSI: SGR styling and every other control sequence, parameters and intermediates too.
        strip("sgrBold", "\\e[1mBold\\e[0m", "Bold"),
        strip("sgrTrueColour", "a\\e[38;2;255;0;0;48;2;40;40;40mred\\e[m b", "ared b"),
        strip("cursorAndErase", "\\e[2J\\e[H\\e[?25lTop\\e[K line\\e[3;1H", "Top line"),
        strip("privateAndIntermediate", "x\\e[?1049hy\\e[1 qz\\e[>0c", "xyz"),
        strip("nonSgrKeepsFollowingText", "\\e[2Kmore text with m", "more text with m"),
        // OSC, ended by BEL or by ST (ESC "\"): a title, a hyperlink.
        strip("oscBell", "x\\e]0;t\\aok m!", "xok m!"), strip("oscStringTerminator", "x\\e]2;title\\e\\\\ok", "xok"),
        strip("hyperlink", "see \\e]8;;https://example.com/m\\e\\\\docs\\e]8;;\\e\\\\ now", "see docs now"),
        strip("dcsAndApc", "a\\eP1$r0m\\e\\\\b\\e_app\\e\\\\c", "abc"),
        strip("bellEndsOnlyOsc", "a\\eP q\\a \\e\\\\b", "ab"),
        // Charset selections and other escapes with intermediate bytes, and two-byte escapes.
        strip("charsets", "\\e(Bplain\\e)0 \\e(0lqk\\e(B", "plain lqk"),
        strip("decLineAndAnnouncer", "\\e#8\\e Fok", "ok"),
        strip("keypadAndCursorSave", "\\e=\\e7a\\e8\\e>\\eMb\\ec", "ab"),
        // An ESC that starts no complete sequence stays, with everything after it.
        strip("loneEscAtEnd", "abc\\e", "abc\\e"), strip("escBeforeNonASCII", "a\\e\u00E9b", "a\\e\u00E9b"),
        strip("escBeforeNewline", "a\\e\nb", "a\\e\nb"), strip("escBeforeEsc", "a\\e\\e[1mb", "a\\eb"),
        strip("truncatedCsiAtEnd", "done\\e[38;2;1", "done\\e[38;2;1"),
        strip("truncatedCsiThenStyledText", "a\\e[3\\e[1mb", "a\\e[3b"),
        strip("csiBrokenByControl", "a\\e[1\nm b", "a\\e[1\nm b"),
        strip("truncatedOscAtEnd", "a\\e]0;title", "a\\e]0;title"),
        strip("oscBrokenByAnotherEscape", "a\\e]0;t\\e[1mb", "a\\e]0;tb"),
        strip("truncatedCharsetAtEnd", "a\\e(", "a\\e("),
        // Multi-byte text around sequences is copied byte for byte.
        strip("unicodeAround", "\u276F \\e[7m1. Yes\\e[0m \u2714", "\u276F 1. Yes \u2714"),
        strip("markAfterSequence", "e\\e[1m\u0301", "e\u0301")),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StripAnsiLongTextTest, SequencesAnywhereInLongTextAreRemoved)
{
    // Long texts are copied in blocks; put sequences and kept lone ESCs at every offset around
    // the block edges and check the visible text comes out whole.
    const std::vector<std::string> sequences{"\x1B[1m",
                                             "\x1B[38;2;1;2;3m",
                                             "\x1B]8;;u\x1B\\",
                                             "\x1B(B",
                                             "\x1B]0;t\x07",
                                             "\x1B"
                                             "7"};
    const std::string plain = "The quick brown fox jumps over the lazy dog \u2500\u276F 0123456789.";
    for (std::size_t offset = 0; offset <= 70; ++offset) {
        for (const std::string &sequence : sequences) {
            const std::string lead = plain.substr(0, offset);
            const std::string text = lead + sequence + plain + sequence + sequence + plain;
            ASSERT_EQ(PromptClassifier::stripAnsi(text), lead + plain + plain)
                << "offset " << offset << " sequence " << ::testing::PrintToString(sequence);
        }
        const std::string lone = plain.substr(0, offset) + "\x1B\xC3\xA9" + plain + "\x1B";
        ASSERT_EQ(PromptClassifier::stripAnsi(lone), lone) << "offset " << offset;
    }
}

TEST(StripAnsiLinearityTest, ManyUnterminatedStringsStayLinear)
{
    // Every ESC ] lacks a terminator; each scan stops at the next ESC, so this stays linear
    // rather than rescanning the rest of the text from every introducer.
    std::string text;
    for (int index = 0; index < 200'000; ++index)
        text += "\x1B]0;t";
    EXPECT_EQ(PromptClassifier::stripAnsi(text), text);
}

} // namespace
