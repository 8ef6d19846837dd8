/*
 * Checks how agent modes are named, parsed and read off a terminal screen. The first tests call
 * the static pieces directly: raw and display names, supported agent ids, and detection on stored
 * screens. The later ones drive ScreenAgentModeProvider through a scripted request sender, so the
 * request it sends, the answer it gets and the resulting mode or exception can all be compared
 * without a live connection. Every provider case builds its own sender, because the expectation of
 * exactly one recorded request holds only for a fresh one.
 */
#include "HerdrClient/Actions/AgentMode.h"
#include "HerdrClient/Actions/AgentModeCycling.h"
#include "HerdrClient/Actions/ScreenAgentModeProvider.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"
#include "support/AwaitTask.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velquin {
namespace {

TEST(AgentModeTest, RawValuesAndDisplayNamesRoundTrip)
{
    struct Case {
        AgentMode mode;
        std::string_view raw;
        std::string_view display;
    };
    const Case cases[] = {
        {AgentMode::manual, "manual", "Manual"},
        {AgentMode::acceptEdits, "acceptEdits", "Accept Edits"},
        {AgentMode::plan, "plan", "Plan"},
        {AgentMode::autoMode, "auto", "Auto"},
        {AgentMode::dontAsk, "dontAsk", "Don't Ask"},
        {AgentMode::bypassPermissions, "bypassPermissions", "Bypass"},
        {AgentMode::defaultMode, "default", "Default"},
    };
    // The loop indexes both lists with the same i, so a size mismatch has to stop the test here. A
    // mode added to allCases without a row in this table fails on this line.
    ASSERT_EQ(std::size(cases), allCases<AgentMode>.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allCases<AgentMode>[i], cases[i].mode);
        EXPECT_EQ(rawValue(cases[i].mode), cases[i].raw);
        EXPECT_EQ(displayName(cases[i].mode), cases[i].display);
        EXPECT_EQ(agentModeFromRawValue(cases[i].raw), cases[i].mode);
    }
    // Parsing is exact: neither case nor surrounding space is forgiven, and "bypass" is refused
    // because the raw value is "bypassPermissions", even though the display name is "Bypass".
    for (std::string_view other : {"Plan", "PLAN", "bypass", "", " plan"})
        EXPECT_EQ(agentModeFromRawValue(other), std::nullopt) << other;
}

TEST(AgentModeTest, SupportedAgentsAreTrimmedAndLowercased)
{
    struct Case {
        std::optional<std::string_view> id;
        bool supported;
    };
    // The whole trimmed id is compared, not a prefix: " Claude\n" becomes "claude" and passes,
    // while "claude code" does not. An empty id and a missing one are both unsupported.
    const Case cases[] = {
        {"claude", true},       {" Claude\n", true}, {"CODEX", true},       {"pi", false},
        {"claude code", false}, {"", false},         {std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentModeCycling::isSupported(c.id), c.supported) << (c.id ? std::string(*c.id) : "<none>");
}

TEST(AgentModeTest, DetectsModeFromScreenFixtures)
{
    struct Case {
        const char *fixture;
        std::optional<AgentMode> mode;
    };
    // No recognised mode gives nullopt, which is a different result from AgentMode::defaultMode.
    const Case cases[] = {
        {"claude-accept-edits.txt", AgentMode::acceptEdits}, {"claude-plan-colored.txt", AgentMode::plan},
        {"claude-bypass.txt", AgentMode::bypassPermissions}, {"both-on-one-line.txt", AgentMode::bypassPermissions},
        {"lower-line-wins.txt", AgentMode::autoMode},        {"codex-dont-ask-crlf.txt", AgentMode::dontAsk},
        {"dont-ask-no-apostrophe.txt", AgentMode::dontAsk},  {"dont-ask-typographic.txt", std::nullopt},
        {"default-model.txt", AgentMode::defaultMode},       {"plan-cycle-hint.txt", AgentMode::plan},
        {"manual-bare-cr.txt", AgentMode::manual},           {"no-phrase.txt", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::string screen = test::loadScreenFixture(std::string("screens/modes/") + c.fixture);
        // Each screen is read once as either supported agent, with one expected mode, so detection
        // must not depend on which of the two is named.
        EXPECT_EQ(ScreenAgentModeProvider::detectMode("claude", screen), c.mode) << c.fixture;
        EXPECT_EQ(ScreenAgentModeProvider::detectMode("codex", screen), c.mode) << c.fixture;
    }
}

TEST(AgentModeTest, UnsupportedAgentDetectsNothing)
{
    // One screen serves all three calls, so a differing result can only come from the agent id.
    const std::string screen = test::loadScreenFixture("screens/modes/claude-accept-edits.txt");
    EXPECT_EQ(ScreenAgentModeProvider::detectMode(" Claude\n", screen), AgentMode::acceptEdits);
    EXPECT_EQ(ScreenAgentModeProvider::detectMode("pi", screen), std::nullopt);
    EXPECT_EQ(ScreenAgentModeProvider::detectMode(std::nullopt, screen), std::nullopt);
}

// Builds the answer shape the provider accepts: the screen text sits under "read", not at the top
// level.
JSONValue readAnswer(const std::string &text)
{
    return JSONValue::object({{"read", JSONValue::object({{"text", JSONValue(text)}})}});
}

TEST(AgentModeTest, ModeReadsVisibleSixteenLinesEvenForUnsupportedAgents)
{
    struct Case {
        std::optional<std::string> agent;
        std::optional<AgentMode> mode;
    };
    // The screen shows a mode in every row. For "pi" and for no agent the result is still nullopt,
    // yet the request below is expected all the same.
    const Case cases[] = {{"claude", AgentMode::acceptEdits}, {"pi", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const Case &c : cases) {
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        sender->answer("pane.read", readAnswer(test::loadScreenFixture("screens/modes/claude-accept-edits.txt")));
        ScreenAgentModeProvider provider(sender);
        EXPECT_EQ(test::awaitTask(provider.mode("w1:p2", c.agent)), c.mode);
        // Must be an ASSERT, since the next line indexes the first request.
        ASSERT_EQ(sender->requests().size(), 1u);
        const auto &request = sender->requests()[0];
        EXPECT_EQ(request.method, "pane.read");
        EXPECT_EQ(request.id, "1");
        // The object is compared as a whole, so a missing, extra or differently valued parameter
        // fails.
        EXPECT_EQ(request.params, JSONValue::object({{"pane_id", "w1:p2"},
                                                     {"source", "visible"},
                                                     {"lines", JSONValue(std::int64_t{16})},
                                                     {"format", "text"},
                                                     {"strip_ansi", true}}));
    }
}

TEST(AgentModeTest, UnusableAnswerIsUnreadablePaneAndRequestFailuresPassThrough)
{
    // Three ways to miss read.text: the text at the top level, a bare string, and a "read" object
    // without "text". None may pass for a screen that merely shows no mode.
    const JSONValue unusable[] = {JSONValue::object({{"text", "plan mode on"}}), JSONValue("plan mode on"),
                                  JSONValue::object({{"read", JSONValue::object({{"lines", "x"}})}})};
    for (const JSONValue &answer : unusable) {
        auto sender = std::make_shared<test::ScriptedRequestSender>();
        sender->answer("pane.read", answer);
        ScreenAgentModeProvider provider(sender);
        try {
            test::awaitTask(provider.mode("w1:p2", "claude"));
            // Reached only if nothing was thrown; without it a provider that quietly returned
            // nullopt would pass.
            ADD_FAILURE() << "expected unreadablePane";
        } catch (const InteractionProviderError &error) {
            EXPECT_EQ(error, InteractionProviderError::unreadablePane("w1:p2"));
        }
    }

    // A failure of the request itself must keep its type, so that callers can tell it from an
    // answer that came back but could not be read.
    auto sender = std::make_shared<test::ScriptedRequestSender>();
    sender->fail("pane.read", HerdrError::api("pane_not_found", "no such pane"));
    ScreenAgentModeProvider provider(sender);
    EXPECT_THROW(test::awaitTask(provider.mode("w1:p2", "claude")), HerdrError);
}

} // namespace
} // namespace velquin
