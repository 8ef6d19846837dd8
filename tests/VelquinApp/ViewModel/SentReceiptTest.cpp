#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include "ViewModelTestValues.h"

#include <gtest/gtest.h>

using namespace velquin;
using Intent = InteractionResponseIntent;

TEST(SentReceipt, KeysDescriptionJoinsRunsOfEqualKeys)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "none"},
        {{"down", "down", "enter"}, "\u2193\u00D72 \u00B7 Enter"},
        {{"text", "enter"}, "text \u00B7 Enter"},
        {{"down", "enter", "down"}, "\u2193 \u00B7 Enter \u00B7 \u2193"},
        {{"up", "left", "right", "esc"}, "\u2191 \u00B7 \u2190 \u00B7 \u2192 \u00B7 Esc"},
        {{"2"}, "2"},
        {{"Enter", "space", "tab", "tab", "tab"}, "Enter \u00B7 space \u00B7 tab\u00D73"},
    };
    for (const auto &[keys, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SentReceipt::keysDescription(keys), text);
    }
}

TEST(SentReceipt, DetailFollowsTheAgentsStatusOnlyWithAPaneTitle)
{
    const SentReceipt stored{.headline = "Sent \u201CYes\u201D.",
                             .detail = "shop's ask is cleared.",
                             .footnote = "Keys: 1 \u00B7 fresh read matched before sending",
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

TEST(SentReceipt, RecordedFromTheIntentAndThePlannedKeys)
{
    // No runtime lists the agent, so its pane id is the title.
    VadozViewModel model(std::nullopt);
    const AgentRef agent{"local:default", "p1"};
    const PendingInteraction approval =
        test::prompt(InteractionKind::approval, "Run npm test?",
                     {test::choice("Yes (Recommended)"), test::choice("No, and tell Claude what to do")});
    const PendingInteraction textPrompt =
        test::prompt(InteractionKind::freeText, "What next?",
                     {test::choice("Reply", std::nullopt, InteractionChoiceKind::textEntry)}, "claude-screen",
                     InteractionMechanism::textEntry);
    const struct {
        const char *name;
        Intent intent;
        const PendingInteraction &prompt;
        std::optional<std::string> headline;
    } cases[] = {
        {"approve", Intent::approve(), approval, "Sent \u201CAllow Once\u201D."},
        {"deny", Intent::deny(), approval, "Sent \u201CDeny\u201D."},
        {"cancel", Intent::cancel(), approval, "Sent \u201CDeny\u201D."},
        {"choice without its marker", Intent::selectChoice(0), approval, "Sent \u201CYes\u201D."},
        {"preview", Intent::previewChoice(1), approval, "Sent \u201CNo, and tell Claude what to do\u201D."},
        {"typed text", Intent::submitText("ship it"), textPrompt, "Sent \u201Cship it\u201D."},
        {"typed text for a choice", Intent::submitChoiceText(9, "later"), textPrompt, "Sent \u201Clater\u201D."},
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
        EXPECT_TRUE(stored->second.footnote.starts_with("Keys: "));
        EXPECT_TRUE(stored->second.footnote.ends_with(" \u00B7 fresh read matched before sending"));
    }
    // An intent without a label leaves an earlier receipt in place.
    model.recordReceipt(agent, Intent::approve(), approval);
    model.recordReceipt(agent, Intent::navigateNext(), approval);
    EXPECT_EQ(model.sentReceipts().at(agent).headline, "Sent \u201CAllow Once\u201D.");
}
