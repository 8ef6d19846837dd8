/*
 * Checks how the last answer of an agent is picked out of a terminal screen and shortened to a
 * one-line summary. Most tests call CompletionSummaryExtractor directly, with stored screens or
 * short strings built in place. The last two go through ScreenCompletionSummaryProvider and a
 * scripted sender, which ties the pane.read parameters, the extraction and the error handling
 * together.
 */
#include "HerdrClient/Actions/CompletionSummaryExtractor.h"
#include "HerdrClient/Actions/ScreenCompletionSummaryProvider.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "support/AwaitTask.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velquin {
namespace {

TEST(CompletionSummaryTest, ExtractsLastAnswerFromScreenFixtures)
{
    struct Case {
        const char *fixture;
        std::optional<std::string> summary;
    };
    // Wherever a summary is expected it is a single line without the leading bullet, though
    // bullets further in are kept. Screens with nothing to summarise give nullopt, not an empty
    // string.
    const Case cases[] = {
        {"answer-above-prompt.txt", "I fixed the failing test by resetting the cache."},
        {"tool-bullet-below-answer.txt", "Updated the parser to accept trailing commas. \u2022 Ran cargo test"},
        {"answer-then-tools.txt", "Final answer here \u2022 Read b.cpp \u2022 Edited c.cpp (+2 -1)"},
        {"working-indicator.txt", std::nullopt},
        {"paragraph-no-bullet.txt", "All done: the build is green again."},
        {"last-paragraph.txt", "Final paragraph line one line two"},
        {"approval-typographic.txt", std::nullopt},
        {"approval-ascii.txt", std::nullopt},
        {"bullet-corner.txt", std::nullopt},
        {"prompt-first-line.txt", std::nullopt},
        {"only-rules.txt", std::nullopt},
        {"colored-crlf.txt", "Colored answer with CRLF"},
    };
    for (const Case &c : cases) {
        const std::string screen = test::loadScreenFixture(std::string("screens/summaries/") + c.fixture);
        // All expected texts are far shorter than 280 characters, so truncation plays no part
        // here.
        EXPECT_EQ(CompletionSummaryExtractor::extract(screen, 280), c.summary) << c.fixture;
    }
}

TEST(CompletionSummaryTest, MeaningfulLines)
{
    struct Case {
        std::string_view line;
        bool meaningful;
    };
    // Blank lines and lines made up only of rule characters do not count. A line that starts with
    // the corner sign is dropped even though text follows, while rules around a text leave it
    // meaningful.
    const Case cases[] = {
        {"", false},
        {" \t ", false},
        {"\u2500\u2500 \u2501\u2550", false},
        {"  \u2514 out", false},
        {"\u2500 x \u2500", true},
        {"  text", true},
        {"\u2022 done", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompletionSummaryExtractor::isMeaningful(c.line), c.meaningful) << c.line;
}

TEST(CompletionSummaryTest, TruncatesByCharactersWithEllipsis)
{
    // Character 279 is a space: it goes before the ellipsis is appended.
    const std::string answer = std::string(278, 'a') + " " + std::string(121, 'b');
    // The answer has 278 + 1 + 121 = 400 characters. A limit of 280 leaves 279 for text besides
    // the ellipsis, the last of them the space; with that trimmed, 278 letters and the ellipsis
    // remain. Neither the bullet nor the prompt line may show up in the result.
    const std::optional<std::string> cut = CompletionSummaryExtractor::extract("\u25CF " + answer + "\n\u276F ", 280);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, std::string(278, 'a') + "\u2026");
    // Without a space at the cut the full limit is used: 279 letters plus the ellipsis make 280.
    const std::string plain(400, 'c');
    EXPECT_EQ(CompletionSummaryExtractor::extract(plain, 280), std::string(279, 'c') + "\u2026");
    EXPECT_LE(text::graphemeCount(*cut), 280u);

    // At limit 1 the ellipsis takes the only place. Zero and negative limits give the same, so
    // there the result is longer than the limit asked for.
    for (int limit : {0, 1, -5})
        EXPECT_EQ(CompletionSummaryExtractor::extract("ab", limit), "\u2026") << limit;

    // Combining marks and emoji count once each: "e\u0301" is one character.
    const std::string accented = "e\u0301e\u0301e\u0301e\u0301";
    // Four characters in twelve bytes fit a limit of 4 exactly and stay uncut. At 3, two whole
    // characters and the ellipsis remain, and no accent is torn from its letter.
    EXPECT_EQ(CompletionSummaryExtractor::extract(accented, 4), accented);
    EXPECT_EQ(CompletionSummaryExtractor::extract(accented, 3), "e\u0301e\u0301\u2026");
}

JSONValue readAnswer(const std::string &text)
{
    return JSONValue::object({{"read", JSONValue::object({{"text", JSONValue(text)}})}});
}

TEST(CompletionSummaryTest, ProviderReadsRecentUnwrappedLines)
{
    struct Case {
        std::int64_t asked;
        std::int64_t sent;
    };
    // The provider raises its line limit to at least 1: 0 and -3 both become 1, and that raised
    // value is what goes out in the request.
    for (const Case &c : {Case{80, 80}, Case{0, 1}, Case{-3, 1}}) {
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        sender->answer("pane.read", readAnswer(test::loadScreenFixture("screens/summaries/answer-above-prompt.txt")));
        ScreenCompletionSummaryProvider provider(sender, c.asked);
        EXPECT_EQ(provider.lineLimit(), c.sent);
        // The sender replies with the whole stored screen whatever count was asked, so the summary
        // is the same in every row.
        EXPECT_EQ(test::awaitTask(provider.completionSummary("w1:p3")),
                  std::optional<std::string>("I fixed the failing test by resetting the cache."));
        ASSERT_EQ(sender->requests().size(), 1u);
        EXPECT_EQ(sender->requests()[0].id, "1");
        EXPECT_EQ(sender->requests()[0].params, JSONValue::object({{"pane_id", "w1:p3"},
                                                                   {"source", "recent_unwrapped"},
                                                                   {"lines", JSONValue(c.sent)},
                                                                   {"format", "text"},
                                                                   {"strip_ansi", true}}));
    }
}

TEST(CompletionSummaryTest, ProviderFailures)
{
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    // The answer is a valid object but has no "read" part, so there is no text to extract from.
    sender->answer("pane.read", JSONValue::object({{"pane", "w1:p3"}}));
    ScreenCompletionSummaryProvider provider(sender, 80);
    try {
        test::awaitTask(provider.completionSummary("w1:p3"));
        ADD_FAILURE() << "expected unreadablePane";
    } catch (const InteractionProviderError &error) {
        EXPECT_EQ(error, InteractionProviderError::unreadablePane("w1:p3"));
    }

    // The same provider is asked again, now with a failing request. The SocketError must come
    // through as it is and not turn into unreadablePane.
    sender->fail("pane.read", SocketError::closed());
    EXPECT_THROW(test::awaitTask(provider.completionSummary("w1:p3")), SocketError);
}

} // namespace
} // namespace velquin
