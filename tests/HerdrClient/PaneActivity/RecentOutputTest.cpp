/*
 * Checks how raw pane text becomes the short excerpt shown to a user. The extractor tests call a
 * pure function with literal text and two limits. The provider tests script a "pane.read" answer
 * on a fake sender, await the provider's task, then compare the excerpt, the logged request or the
 * error. The sender is shared with the provider, so answers must be scripted before the call and
 * the log read after it.
 */
#include "HerdrClient/PaneActivity/RecentOutputExtractor.h"
#include "HerdrClient/PaneActivity/ScreenRecentOutputProvider.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"
#include "support/AwaitTask.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velquin {
namespace {

std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + (i < to ? "\n" : "");
    return text;
}

TEST(RecentOutputTest, ExtractsCleanTail)
{
    struct Case {
        const char *name;
        std::string input;
        std::int64_t lineLimit;
        std::int64_t characterLimit;
        std::string expected;
    };
    // Outer blank lines go before the limits apply. Dropping lines leaves no mark, while a cut by
    // characters puts "…" and a line feed in front, on top of the limit. Such a cut then skips to
    // after the tail's first line feed: with limit 10 the tail "abc\ndefghi" becomes "defghi",
    // although "abc" was a whole line. A line feed at the tail's very start is kept, and so is a
    // tail with none. Limits below 1 count as 1.
    const Case cases[] = {
        {"line ends alike", "a\r\nb\rc\nd", 16, 4096, "a\nb\nc\nd"},
        {"escapes removed", "\x1b[31mred\x1b[0m\n\x1b[1mbold\x1b[0m", 16, 4096, "red\nbold"},
        {"empty", "", 16, 4096, ""},
        {"only blank lines", "\n \n\t\n\r\n", 16, 4096, ""},
        {"outer blanks dropped, inner and indent kept", " \n\t\n  first\n\n  second\n \t\n", 16, 4096,
         "  first\n\n  second"},
        {"last lines kept", numberedLines(1, 30), 16, 4096, numberedLines(15, 30)},
        {"line limit below 1", "a\nb\nc", 0, 4096, "c"},
        {"tail cut at a whole line", "0123456789abcdefghijklmn\nabc\ndefghi", 16, 10, "\u2026\ndefghi"},
        {"tail without line feed", "0123456789abcdefghijklmnopqrst", 16, 10,
         "\u2026\nkl"
         "mnopqrst"},
        {"tail starting with line feed", "0123456789abcdefghijklmnopqrs\nabcdefghi", 16, 10, "\u2026\n\nabcdefghi"},
        {"tail of the last line only", "x\n0123456789abcdefghij\n\n", 16, 10, "\u2026\nabcdefghij"},
        {"character limit below 1", "abc", 16, -2, "\u2026\nc"},
        {"characters, not bytes", "\u00e9\u00e9\u00e9\u00e9", 16, 3, "\u2026\n\u00e9\u00e9\u00e9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecentOutputExtractor::extract(c.input, c.lineLimit, c.characterLimit), c.expected) << c.name;
}

TEST(RecentOutputTest, TwentyFiveCharactersCutToTenStartAtWholeLine)
{
    // The first literal is the 15 characters that fall away, the second exactly the 10 that
    // remain. "abc" is now the end of a longer line, so the excerpt must start at "defghi".
    const std::string text = "0123456789abcde"
                             "abc\ndefghi";
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(RecentOutputExtractor::extract(text, 16, 10), "\u2026\ndefghi");
}

JSONValue readAnswer(const std::string &text)
{
    return JSONValue::object({{"read", JSONValue::object({{"text", JSONValue(text)}})}});
}

TEST(RecentOutputTest, ProviderReadsRequestLinesAndCutsForDisplay)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    sender->answer("pane.read", readAnswer(numberedLines(1, 40) + "\n\n"));
    ScreenRecentOutputProvider provider(sender, 40, 16, 4096);
    EXPECT_EQ(test::awaitTask(provider.recentOutput("w1:p1")), numberedLines(25, 40));
    // Stops the test here when the count is wrong, since the lines below index the first request.
    ASSERT_EQ(sender->requests().size(), 1u);
    EXPECT_EQ(sender->requests()[0].method, "pane.read");
    EXPECT_EQ(sender->requests()[0].id, "1");
    EXPECT_EQ(sender->requests()[0].params, JSONValue::object({{"pane_id", "w1:p1"},
                                                               {"source", "recent_unwrapped"},
                                                               {"lines", JSONValue(std::int64_t{40})},
                                                               {"format", "text"},
                                                               {"strip_ansi", true}}));

    // Limits of zero or less are raised to 1 on construction; no request is needed to see it.
    const ScreenRecentOutputProvider clamped(sender, 0, -1, 0);
    EXPECT_EQ(clamped.requestLineLimit(), 1);
    EXPECT_EQ(clamped.displayLineLimit(), 1);
    EXPECT_EQ(clamped.characterLimit(), 1);
}

TEST(RecentOutputTest, ProviderShowsControlsOfTheTailAsMarkers)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    // Both characters change text direction without being visible. The provider has to spell them
    // out as code points in brackets, while the line feed between the lines stays and the last one
    // is dropped.
    sender->answer("pane.read", readAnswer("build \u202Eok\nnext\u200F line\n"));
    ScreenRecentOutputProvider provider(sender, 40, 16, 4096);
    EXPECT_EQ(test::awaitTask(provider.recentOutput("w1:p1")),
              "build \u27E8U+202E\u27E9ok\nnext\u27E8U+200F\u27E9 line");
}

TEST(RecentOutputTest, ProviderFailures)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    // An answer without "read" counts as an unreadable pane, and the error names the pane asked
    // for.
    sender->answer("pane.read", JSONValue::object({{"other", 1}}));
    ScreenRecentOutputProvider provider(sender, 40, 16, 4096);
    try {
        test::awaitTask(provider.recentOutput("w1:p1"));
        ADD_FAILURE() << "expected unreadablePane";
    } catch (const InteractionProviderError &error) {
        EXPECT_EQ(error, InteractionProviderError::unreadablePane("w1:p1"));
    }
    // Scripted after the first call has ended, so only the second call meets it. The sender's own
    // error must come through unchanged, not turned into unreadablePane.
    sender->fail("pane.read", HerdrError::api("pane_not_found", "gone"));
    try {
        test::awaitTask(provider.recentOutput("w1:p1"));
        ADD_FAILURE() << "expected HerdrError";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("pane_not_found", "gone"));
    }
}

} // namespace
} // namespace velquin
