#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "ViewModelTestValues.h"

#include <gtest/gtest.h>

using namespace velquin;
using Intent = InteractionResponseIntent;

InteractionResponsePlan keysThenText(std::vector<std::string> before, std::string text, std::vector<std::string> after)
{
    InteractionResponsePlan plan;
    if (!before.empty())
        plan.operations.push_back(InteractionResponseOperation::sendKeys(std::move(before)));
    plan.operations.push_back(InteractionResponseOperation::sendText(std::move(text)));
    plan.operations.push_back(InteractionResponseOperation::sendKeys(std::move(after)));
    return plan;
}

InteractionResponsePlan keysOnly(std::vector<std::string> keys)
{
    return {{InteractionResponseOperation::sendKeys(std::move(keys))}};
}

TEST(SentReceipt, HeadlineNamesTheKeysAndTextThatWentOut)
{
    const struct {
        const char *name;
        InteractionResponsePlan plan;
        std::string label;
        std::string headline;
    } cases[] = {
        {"a choice's text field: the moves, the text, Return", keysThenText({"down", "down"}, "hello", {"enter"}),
         "hello", "Sent \u2193 \u2193, typed \u201Chello\u201D, \u21A9."},
        {"a text field already focused", keysThenText({}, "ship it", {"enter"}), "ship it",
         "Sent typed \u201Cship it\u201D, \u21A9."},
        {"a numbered row", keysOnly({"2"}), "Yes, and don't ask again",
         "Sent 2 for \u201CYes, and don't ask again\u201D."},
        {"arrows and Return", keysOnly({"up", "enter"}), "PostgreSQL",
         "Sent \u2191 \u21A9 for \u201CPostgreSQL\u201D."},
        {"a long run is counted", keysOnly({"down", "down", "down", "down", "down", "enter"}), "Six",
         "Sent \u2193\u00D75 \u21A9 for \u201CSix\u201D."},
        {"named keys", keysOnly({"esc"}), "Deny", "Sent Esc for \u201CDeny\u201D."},
        {"left, right, space and tab", keysOnly({"left", "right", "space", "tab"}), "Box",
         "Sent \u2190 \u2192 Space Tab for \u201CBox\u201D."},
        {"nothing to send", InteractionResponsePlan::noOp(), "Lint", "Nothing needed sending for \u201CLint\u201D."},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SentReceipt::sentHeadline(test.plan, test.label), test.headline);
    }
}

TEST(SentReceipt, DetailFollowsTheAgentsStatusOnlyWithAPaneTitle)
{
    const SentReceipt stored{.headline = "Sent \u201CYes\u201D.",
                             .detail = "shop's ask is cleared.",
                             .footnote = "Fresh read matched before sending.",
                             .paneTitle = "shop"};
    const std::pair<std::optional<RollupStatus>, std::string> cases[] = {
        {RollupStatus::working, "shop is working again; its ask is cleared."},
        {RollupStatus::done, "shop finished; its ask is cleared."},
        {RollupStatus::idle, "shop is idle; its ask is cleared."},
        {RollupStatus::blocked, "shop's ask is cleared."},
        {RollupStatus::unknown, "shop's ask is cleared."},
        {std::nullopt, "shop's ask is cleared."},
    };
    for (const auto &[status, detail] : cases) {
        SCOPED_TRACE(detail);
        const SentReceipt shown = stored.describing(status);
        EXPECT_EQ(shown.detail, detail);
        EXPECT_EQ(shown.headline, stored.headline);
        EXPECT_EQ(shown.footnote, stored.footnote);
    }
    SentReceipt escalation = stored;
    escalation.paneTitle = std::nullopt;
    EXPECT_EQ(escalation.describing(RollupStatus::working), escalation);
}

// The keys went out and the agent, still blocked, kept the prompt: the note says what was sent and
// that the prompt is still open, never that the ask is cleared.
TEST(SentReceipt, NotTakenNoteSaysTheKeysWentOutAndThePromptIsStillOpen)
{
    const struct {
        const char *name;
        SentReceipt receipt;
        NotTakenNote note;
    } cases[] = {
        {"keys for a choice",
         {.headline = "Sent \u21A9 for \u201CYes\u201D.",
          .detail = "wsw1's ask is cleared.",
          .footnote = "Fresh read matched before sending.",
          .paneTitle = "wsw1"},
         {.headline = "wsw1 has not taken the answer yet; its prompt is still open.",
          .detail = "Sent \u21A9 for \u201CYes\u201D. Reads since then still find the same prompt on the screen.",
          .footnote = "Answer again below, or use Jump to check the terminal."}},
        {"typed text",
         {.headline = "Sent typed \u201Cship it\u201D, \u21A9.",
          .detail = "shop's ask is cleared.",
          .footnote = "Fresh read matched before sending.",
          .paneTitle = "shop"},
         {.headline = "shop has not taken the answer yet; its prompt is still open.",
          .detail = "Sent typed \u201Cship it\u201D, \u21A9. Reads since then still find the same prompt on the "
                    "screen.",
          .footnote = "Answer again below, or use Jump to check the terminal."}},
        {"no title",
         {.headline = "Sent y for \u201CYes, proceed\u201D.",
          .detail = "",
          .footnote = "Fresh read matched before sending.",
          .paneTitle = std::nullopt},
         {.headline = "The agent has not taken the answer yet; its prompt is still open.",
          .detail = "Sent y for \u201CYes, proceed\u201D. Reads since then still find the same prompt on the screen.",
          .footnote = "Answer again below, or use Jump to check the terminal."}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const NotTakenNote note = NotTakenNote::of(test.receipt);
        EXPECT_EQ(note, test.note);
        for (const std::string *line : {&note.headline, &note.detail, &note.footnote})
            EXPECT_EQ(line->find("cleared"), std::string::npos) << *line;
    }
}

TEST(SentReceipt, RecordedFromTheIntentAndThePlannedKeys)
{
    // No runtime lists the agent, so its pane id is the title.
    VadozViewModel model(std::nullopt);
    const AgentRef agent{"local:default", "p1"};
    PendingInteraction approval =
        test::prompt(InteractionKind::approval, "Run npm test?",
                     {test::choice("Yes (Recommended)"), test::choice("No, and tell Claude what to do")});
    approval.choices[0].shortcutKeys = {"1"};
    approval.choices[1].shortcutKeys = {"2"};
    approval.capabilities = {InteractionCapability::approve, InteractionCapability::deny,
                             InteractionCapability::selectOne};
    PendingInteraction textPrompt =
        test::prompt(InteractionKind::freeText, "What next?",
                     {test::choice("Reply", std::nullopt, InteractionChoiceKind::textEntry)}, "claude-screen",
                     InteractionMechanism::textEntry);
    textPrompt.capabilities = {InteractionCapability::enterText};
    PendingInteraction question =
        test::prompt(InteractionKind::question, "Which database?",
                     {test::choice("PostgreSQL"), test::choice("SQLite"),
                      test::choice("Type something", std::nullopt, InteractionChoiceKind::textEntry)},
                     "claude-screen", InteractionMechanism::arrowNavigate);
    question.presentation.selectedChoiceIndex = 0;
    question.capabilities = {InteractionCapability::selectOne, InteractionCapability::enterText};
    PendingInteraction native = approval;
    native.evidence.source = InteractionSourceKind::native;
    native.evidence.providerID = "opencode-native";
    const struct {
        const char *name;
        Intent intent;
        const PendingInteraction &prompt;
        std::optional<std::string> headline;
    } cases[] = {
        {"approve", Intent::approve(), approval, "Sent 1 for \u201CAllow Once\u201D."},
        {"deny", Intent::deny(), approval, "Sent Esc for \u201CDeny\u201D."},
        {"choice without its marker", Intent::selectChoice(0), approval, "Sent 1 for \u201CYes\u201D."},
        {"typed text", Intent::submitText("ship it"), textPrompt, "Sent typed \u201Cship it\u201D, \u21A9."},
        {"typed text for a choice", Intent::submitChoiceText(2, "MySQL"), question,
         "Sent \u2193 \u2193, typed \u201CMySQL\u201D, \u21A9."},
        {"a row reached by arrows", Intent::selectChoice(1), question, "Sent \u2193 \u21A9 for \u201CSQLite\u201D."},
        {"an answer to the agent's own server", Intent::approve(), native,
         "Sent \u201CAllow Once\u201D through the agent's own server; no keys were typed."},
        {"an answer the planner refuses sends nothing", Intent::submitChoiceText(0, "later"), question, std::nullopt},
        {"index equal to the count", Intent::selectChoice(2), approval, std::nullopt},
        {"navigation", Intent::navigateNext(), approval, std::nullopt},
        {"submit", Intent::submit(), approval, std::nullopt},
        {"checkbox", Intent::setChoice(0, true), approval, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        model.setSentReceipts({});
        model.recordReceipt(agent, test.intent, test.prompt);
        const auto stored = model.sentReceipts().find(agent);
        ASSERT_EQ(stored != model.sentReceipts().end(), test.headline.has_value());
        if (!test.headline)
            continue;
        EXPECT_EQ(stored->second.headline, *test.headline);
        EXPECT_EQ(stored->second.detail, "p1's ask is cleared.");
        EXPECT_EQ(stored->second.paneTitle, std::optional<std::string>("p1"));
        EXPECT_EQ(stored->second.footnote, "Fresh read matched before sending.");
    }
    // An intent without a label leaves an earlier receipt in place.
    model.recordReceipt(agent, Intent::approve(), approval);
    model.recordReceipt(agent, Intent::navigateNext(), approval);
    EXPECT_EQ(model.sentReceipts().at(agent).headline, "Sent 1 for \u201CAllow Once\u201D.");
}
