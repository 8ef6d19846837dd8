// Answers from the model to a pane of the herdr stand-in: every send follows a fresh read of that
// pane, reaches only that pane, and a prompt that changed meanwhile gets nothing.
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

using Intent = InteractionResponseIntent;

bool isWrite(const std::string &method) { return method == "pane.send_text" || method == "pane.send_keys"; }

std::string paneOf(const test::HerdrStandIn::ReceivedRequest &request)
{
    const JSONValue *pane = request.params.member("pane_id");
    return pane && pane->stringValue() ? *pane->stringValue() : std::string();
}

class AnsweringTest : public testing::Test, protected ModelFixture {
protected:
    // Session a: the pane under test blocked on `screen`, a working neighbour; session b: another
    // blocked pane. Both sessions have polled once; nothing is selected.
    void showAndSelect(const std::string &paneID, const std::string &agentName, const std::string &screen)
    {
        startWatching(2);
        showScreen(0, paneID, screen);
        standIn(1).setPaneText("q1", "detection", test::loadScreenFixture("screens/claude/bash-permission.txt"));
        round(0, {pane(paneID, AgentStatus::blocked, agentName), pane("p2", AgentStatus::working)});
        round(1, {pane("q1", AgentStatus::blocked)});
        model->selectPane(agent(0, paneID));
        ASSERT_TRUE(spinUntil([&] {
            const auto state = model->selectedInteractionState();
            return model->selected() == agent(0, paneID) && state && state->interaction &&
                   model->presentation().focusContext();
        }));
        marks = {standIn(0).receivedRequests().size(), standIn(1).receivedRequests().size()};
    }

    void showScreen(std::size_t session, const std::string &paneID, const std::string &screen,
                    const std::string &command = {})
    {
        std::string text = test::loadScreenFixture("screens/" + screen + ".txt");
        if (!command.empty()) {
            const std::string shown = "npm run test -- --coverage --testPathPattern=src/checkout";
            text.replace(text.find(shown), shown.size(), command);
        }
        standIn(session).setPaneText(paneID, "detection", text, "text");
        standIn(session).setPaneText(paneID, "visible", text, "text");
    }

    // Waits until the pane's answer has ended, letting virtual time pass for its settle pauses
    // (the two poll loops keep their own pauses pending meanwhile).
    bool answerEnded(const std::string &paneID)
    {
        const auto ended = [&] {
            const auto state = runtime(0).interactions().state(paneID);
            return state && state->phase == PaneInteractionPhase::idle;
        };
        // Each session's poll keeps one sleeper waiting; one more is the answer's own pause.
        const std::size_t polls = model->registry().runtimes().size();
        for (int pause = 0; pause < 50; ++pause) {
            spinUntil([&] { return ended() || sleeper->pendingCount() > polls; }, 2s);
            if (ended())
                return true;
            if (!sleeper->advanceToNextWake())
                return false;
        }
        return false;
    }

    std::vector<test::HerdrStandIn::ReceivedRequest> requestsSince(std::size_t session)
    {
        const auto all = standIn(session).receivedRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(marks[session]), all.end()};
    }

    std::vector<std::size_t> marks;
};

// The writes as the herdr requests carried them, for a failure message.
std::string sentText(const std::vector<test::HerdrStandIn::ReceivedRequest> &requests)
{
    std::string text;
    for (const auto &request : requests)
        if (isWrite(request.method))
            text += request.method + " " + request.params.serialized() + "\n";
    return text;
}

struct AgentCase {
    const char *name;
    std::string agent;
    std::string screen;
    Intent intent;
    std::string headline;
};

} // namespace

class AnsweringEachAgentTest : public AnsweringTest, public testing::WithParamInterface<AgentCase> {};

TEST_P(AnsweringEachAgentTest, AnswerGoesToThatPaneOnlyAfterAFreshReadAndLeavesAReceipt)
{
    const AgentCase &test = GetParam();
    showAndSelect("p1", test.agent, test.screen);

    model->respondToSelectedInteraction(test.intent, model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));

    EXPECT_EQ(model->refusalNotices().count(agent(0, "p1")), 0u);
    const auto requests = requestsSince(0);
    std::vector<std::string> writes;
    std::size_t firstRead = requests.size();
    std::size_t firstWrite = requests.size();
    for (std::size_t index = 0; index < requests.size(); ++index) {
        if (requests[index].method == "pane.read" && paneOf(requests[index]) == "p1" && firstRead == requests.size())
            firstRead = index;
        if (isWrite(requests[index].method)) {
            writes.push_back(paneOf(requests[index]));
            if (firstWrite == requests.size())
                firstWrite = index;
        }
    }
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(writes, std::vector<std::string>(writes.size(), "p1"));
    EXPECT_LT(firstRead, firstWrite);
    for (const auto &request : requestsSince(1))
        EXPECT_FALSE(isWrite(request.method)) << request.method;

    const auto receipt = model->sentReceipts().find(agent(0, "p1"));
    ASSERT_NE(receipt, model->sentReceipts().end());
    // The receipt names the keys and text that reached the pane, in their order.
    EXPECT_EQ(receipt->second.headline, test.headline) << sentText(requests);
    EXPECT_EQ(receipt->second.footnote, "Fresh read matched before sending.");
    EXPECT_EQ(model->changedUnderYou().count(agent(0, "p1")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Agents, AnsweringEachAgentTest,
                         testing::Values(AgentCase{"ClaudeApproval", "claude", "claude/bash-permission",
                                                   Intent::approve(), "Sent \u21A9 for \u201CAllow Once\u201D."},
                                         AgentCase{"CodexChoice", "codex", "codex/question", Intent::selectChoice(1),
                                                   "Sent \u2193 \u21A9 for \u201CSelf-hosted\u201D."},
                                         AgentCase{"PiQuestion", "pi", "pi/question-header", Intent::selectChoice(0),
                                                   "Sent \u21A9 for \u201CStaging\u201D."},
                                         AgentCase{"ClaudeTypedAnswer", "claude", "claude/ask-one-question",
                                                   Intent::submitChoiceText(2, "MySQL"),
                                                   "Sent \u2193 \u2193, typed \u201CMySQL\u201D, \u21A9."}),
                         [](const testing::TestParamInfo<AgentCase> &info) { return std::string(info.param.name); });

// A refusal that only the planner can make, when the fresh read is planned, still says why.
TEST_F(AnsweringTest, ARefusalAtSendingTimeSaysWhyOnTheCard)
{
    showAndSelect("p1", "claude", "claude/bash-permission");

    // An approval has no boxes to tick: the gate lets the index through, the planner refuses.
    model->respondToSelectedInteraction(Intent::setChoice(0, true), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));

    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
    EXPECT_TRUE(model->refusalNotices().at(agent(0, "p1")).ends_with("Nothing was sent."))
        << model->refusalNotices().at(agent(0, "p1"));
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
    for (const auto &request : requestsSince(0))
        EXPECT_FALSE(isWrite(request.method)) << request.method;
}

// Refusals made before anything reaches the pane say why on the card, as the planner's do.
TEST_F(AnsweringTest, TextForAPromptWithoutATextFieldIsRefusedWithTheReason)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    model->setReplyText("ship it");
    model->replySelected(model->shownPrompt());
    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
    EXPECT_EQ(model->refusalNotices().at(agent(0, "p1")),
              "Open this interaction's text field before submitting text. Nothing was sent.");
    for (const auto &request : requestsSince(0))
        EXPECT_FALSE(isWrite(request.method)) << request.method;
}

TEST_F(AnsweringTest, KeysWhileAnAnswerIsBeingSentAreRefusedWithTheReason)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    model->sendRawKeysSelected({"esc"}, model->shownPrompt());
    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
    EXPECT_EQ(model->refusalNotices().at(agent(0, "p1")),
              "Another answer is still being sent to this agent; try again when it is done. Nothing was sent.");
    ASSERT_TRUE(answerEnded("p1"));
    for (const auto &request : requestsSince(0)) {
        if (request.method == "pane.send_keys") {
            EXPECT_EQ(request.params.serialized().find("esc"), std::string::npos) << request.params.serialized();
        }
    }
}

namespace {

// A press on p1's card that ends without sending anything, and what the card then says.
struct UnsentPressCase {
    const char *name;
    // Everything the press needs first (`shown` is p1's prompt as the card drew it), then the press.
    std::function<void(VadozViewModel &model, Settings &settings, const DrawnPrompt &shown)> press;
    enum class Said { pressNotice, changedPrompt } said;
    std::string_view text; // for a press notice
};

void PrintTo(const UnsentPressCase &scenario, std::ostream *out) { *out << scenario.name; }

// The card's frames are followed and p1's prompt has reached the screen, not yet for the settle time.
void paintedJustNow(VadozViewModel &model, const DrawnPrompt &shown)
{
    model.setAnswersFollowPaintedFrames(true);
    model.cardFramePainted(shown);
}

class UnsentPressTest : public AnsweringTest, public testing::WithParamInterface<UnsentPressCase> {};

} // namespace

// Every way the press path can end before a send: nothing reaches the pane, and the card the person
// sees says why.
TEST_P(UnsentPressTest, APressThatSendsNothingSaysWhy)
{
    const UnsentPressCase &scenario = GetParam();
    showAndSelect("p1", "claude", "claude/bash-permission");
    const DrawnPrompt shown = model->shownPrompt();
    ASSERT_TRUE(shown.fingerprint);

    scenario.press(*model, settings, shown);
    settle();

    EXPECT_EQ(sentText(requestsSince(0)), "");
    EXPECT_EQ(sentText(requestsSince(1)), "");
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
    if (scenario.said == UnsentPressCase::Said::changedPrompt) {
        EXPECT_EQ(model->changedUnderYou().count(agent(0, "p1")), 1u);
        return;
    }
    ASSERT_EQ(model->pressNotices().count(agent(0, "p1")), 1u);
    EXPECT_EQ(model->pressNotices().at(agent(0, "p1")), scenario.text);
    if (model->selected() == agent(0, "p1")) {
        EXPECT_EQ(model->state()->card.pressNotice, std::optional<std::string>(scenario.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EarlyReturns, UnsentPressTest,
    testing::Values(
        UnsentPressCase{"ClickWhileThePromptSettles",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            paintedJustNow(model, shown);
                            model.commands().card.respondToSelectedInteraction(Intent::selectChoice(0), shown);
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::unsettledPressNotice},
        UnsentPressCase{"KeysWhileThePromptSettles",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            paintedJustNow(model, shown);
                            model.commands().card.sendRawKeysSelected({"esc"}, shown);
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::unsettledPressNotice},
        UnsentPressCase{"HotKeyWhileThePromptSettles",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            paintedJustNow(model, shown);
                            model.performHotKey(AgentHotKey::Action::pick(0));
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::unsettledPressNotice},
        UnsentPressCase{"ClickOnAPromptNeverPainted",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            model.setAnswersFollowPaintedFrames(true);
                            model.commands().card.respondToSelectedInteraction(Intent::selectChoice(0), shown);
                        },
                        UnsentPressCase::Said::changedPrompt,
                        {}},
        UnsentPressCase{"HotKeyBeforeTheCardReachedTheScreen",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &) {
                            model.setAnswersFollowPaintedFrames(true);
                            model.performHotKey(AgentHotKey::Action::pick(0));
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::cardChangedPressNotice},
        UnsentPressCase{"ClickOnTheCardOfAnotherAgent",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            DrawnPrompt neighbour = shown;
                            neighbour.agent.paneID = "p2";
                            model.respondToSelectedInteraction(Intent::selectChoice(0), neighbour);
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::cardChangedPressNotice},
        UnsentPressCase{"ClickOnACardNoLongerSelected",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            model.showOverview();
                            model.respondToSelectedInteraction(Intent::selectChoice(0), shown);
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::cardChangedPressNotice},
        UnsentPressCase{"ClickWhileAShortcutIsRecorded",
                        [](VadozViewModel &model, Settings &settings, const DrawnPrompt &shown) {
                            settings.setIsCapturingShortcut(true);
                            model.respondToSelectedInteraction(Intent::selectChoice(0), shown);
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::recordingShortcutPressNotice},
        UnsentPressCase{
            "RecommendedAnswerOfAPromptNamingNone",
            [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) { model.answerRecommendedSelected(shown); },
            UnsentPressCase::Said::pressNotice, AnswerDesk::noRecommendedPressNotice},
        // The send-recommended key with nothing typed, on a settled prompt naming none.
        UnsentPressCase{"SendRecommendedKeyOnAPromptNamingNone",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &shown) {
                            paintedJustNow(model, shown);
                            model.cardPromptSettled(shown);
                            model.performHotKey(AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended));
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::noRecommendedPressNotice},
        UnsentPressCase{"SendRecommendedKeyBeforeTheCardReachedTheScreen",
                        [](VadozViewModel &model, Settings &, const DrawnPrompt &) {
                            model.setAnswersFollowPaintedFrames(true);
                            model.performHotKey(AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended));
                        },
                        UnsentPressCase::Said::pressNotice, AnswerDesk::noRecommendedPressNotice}),
    [](const testing::TestParamInfo<UnsentPressCase> &info) { return std::string(info.param.name); });

namespace {

// A prompt of one agent whose option at `recommended` carries the agent's "(Recommended)" marker.
struct MarkedCase {
    const char *name;
    std::string agent;
    std::string screen;
    std::string label;
    std::int64_t recommended;
};

class MarkedRecommendationTest : public AnsweringTest, public testing::WithParamInterface<MarkedCase> {};

} // namespace

// Whatever agent drew it, the option whose label carries the marker is the recommended answer: the
// card shows it so, and the send-recommended key sends it, once, after a fresh read.
TEST_P(MarkedRecommendationTest, TheMarkedOptionIsShownAsRecommendedAndTheKeySendsIt)
{
    const MarkedCase &test = GetParam();
    std::string text = test::loadScreenFixture("screens/" + test.screen + ".txt");
    const std::size_t at = text.find(test.label);
    ASSERT_NE(at, std::string::npos) << test.label;
    text.insert(at + test.label.size(), " (Recommended)");
    startWatching(1);
    standIn(0).setPaneText("p1", "detection", text, "text");
    standIn(0).setPaneText("p1", "visible", text, "text");
    round(0, {pane("p1", AgentStatus::blocked, test.agent), pane("p2", AgentStatus::working)});
    model->selectPane(agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] {
        const auto state = model->selectedInteractionState();
        return model->selected() == agent(0, "p1") && state && state->interaction && model->drawnPrompt();
    }));
    marks = {standIn(0).receivedRequests().size()};

    EXPECT_EQ(model->selectedRecommendedChoice(), std::optional<std::int64_t>(test.recommended));
    EXPECT_EQ(model->state()->card.recommendedChoice, std::optional<std::int64_t>(test.recommended));
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(Intent::selectChoice(test.recommended), shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());

    model->performHotKey(AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended));
    ASSERT_TRUE(answerEnded("p1"));
    std::vector<std::string> keys;
    for (const auto &request : requestsSince(0)) {
        if (request.method != "pane.send_keys")
            continue;
        EXPECT_EQ(paneOf(request), "p1");
        for (const JSONValue &key : *request.params.member("keys")->arrayValue())
            keys.push_back(*key.stringValue());
    }
    EXPECT_EQ(keys, *planned);
    EXPECT_EQ(model->pressNotices().count(agent(0, "p1")), 0u);
    const auto receipt = model->sentReceipts().find(agent(0, "p1"));
    ASSERT_NE(receipt, model->sentReceipts().end());
    EXPECT_TRUE(receipt->second.headline.ends_with("\u201C" + test.label + "\u201D.")) << receipt->second.headline;
}

INSTANTIATE_TEST_SUITE_P(Agents, MarkedRecommendationTest,
                         testing::Values(MarkedCase{"ClaudeQuestion", "claude", "claude/ask-one-question", "PostgreSQL",
                                                    0},
                                         MarkedCase{"CodexQuestion", "codex", "codex/question", "Self-hosted", 1},
                                         MarkedCase{"PiQuestion", "pi", "pi/question-header", "Production", 1}),
                         [](const testing::TestParamInfo<MarkedCase> &info) { return std::string(info.param.name); });

// A press that goes through takes away what an earlier press was told.
TEST_F(AnsweringTest, APressThatGoesThroughClearsThePressNotice)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    const DrawnPrompt shown = model->shownPrompt();
    model->setAnswersFollowPaintedFrames(true);
    model->cardFramePainted(shown);
    model->commands().card.respondToSelectedInteraction(Intent::selectChoice(0), shown);
    ASSERT_EQ(model->pressNotices().count(agent(0, "p1")), 1u);

    model->cardPromptSettled(shown);
    model->commands().card.respondToSelectedInteraction(Intent::selectChoice(0), shown);
    EXPECT_EQ(model->pressNotices().count(agent(0, "p1")), 0u);
    ASSERT_TRUE(answerEnded("p1"));
    EXPECT_NE(sentText(requestsSince(0)), "");
}

// Agents fire no hook after a refusal: Claude waits for the person's next message and Codex
// drops the turn, both still reported blocked. The card keeps what was sent over the live screen
// until the agent asks something new. The screens are the real agents' (Claude Code 2.1.347 at
// 60x30, Codex 0.177.3 at 120x40) before and after the refusal.
struct DeclineCase {
    const char *name;
    std::string agent;
    std::string screen;
    Intent intent;
    std::string after;
    std::optional<std::string> headline; // absent: no receipt over the new ask
};

class DeclineReceiptTest : public AnsweringTest, public testing::WithParamInterface<DeclineCase> {};

TEST_P(DeclineReceiptTest, TheReceiptStaysWhileTheAgentIsBlockedWithoutANewAsk)
{
    const DeclineCase &test = GetParam();
    showAndSelect("p1", test.agent, test.screen);
    const std::optional<InteractionFingerprint> answered = model->selectedInteractionState()->fingerprint();
    model->respondToSelectedInteraction(test.intent, model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));

    showScreen(0, "p1", test.after);
    round(0, {pane("p1", AgentStatus::blocked, test.agent), pane("p2", AgentStatus::working)});
    model->reReadSelected();
    ASSERT_TRUE(spinUntil([&] {
        const auto state = model->selectedInteractionState();
        return state && state->interaction && state->phase == PaneInteractionPhase::idle &&
               state->fingerprint() != answered;
    }));
    ASSERT_EQ(model->selectedStatus(), RollupStatus::blocked);
    const std::optional<SentReceipt> receipt = model->selectedReceipt();
    ASSERT_EQ(receipt.has_value(), test.headline.has_value());
    if (receipt) {
        EXPECT_EQ(receipt->headline, *test.headline);
    }
}

INSTANTIATE_TEST_SUITE_P(Agents, DeclineReceiptTest,
                         testing::Values(DeclineCase{"ClaudeNo", "claude", "claude/bash-approval-60x30",
                                                     Intent::selectChoice(3), "claude/after-decline",
                                                     "Sent \u2193 \u2193 \u2193 \u21A9 for \u201CNo\u201D."},
                                         DeclineCase{"CodexEsc", "codex", "codex/approval-prefix-row", Intent::deny(),
                                                     "codex/after-decline", "Sent Esc for \u201CDeny\u201D."},
                                         // Blocked on a different prompt: that one is the card, not the old answer.
                                         DeclineCase{"ClaudeAsksAgain", "claude", "claude/bash-approval-60x30",
                                                     Intent::selectChoice(0), "claude/edit-approval", std::nullopt}),
                         [](const testing::TestParamInfo<DeclineCase> &info) { return std::string(info.param.name); });

// A receipt belongs to the ask it answered. Once the agent has worked on and blocks again, what it
// shows is the next ask, even in the very words of the one answered, or a screen no adapter reads.
class NextAskReceiptTest : public AnsweringTest, public testing::WithParamInterface<const char *> {};

TEST_P(NextAskReceiptTest, AReceiptNeverShowsOverTheNextAsk)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));
    // The stand-in's pane keeps the approval until the agent is seen at work.
    ASSERT_TRUE(spinUntil([&] { return model->selectedNotTakenNote().has_value(); }));

    round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)});
    ASSERT_EQ(model->selectedStatus(), RollupStatus::working);
    ASSERT_TRUE(model->selectedReceipt());
    EXPECT_TRUE(model->selectedReceipt()->detail.ends_with(" is working again; its ask is cleared."));

    showScreen(0, "p1", GetParam());
    round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    ASSERT_TRUE(spinUntil([&] {
        const auto state = model->selectedInteractionState();
        return state && state->interaction && state->phase == PaneInteractionPhase::idle;
    }));
    ASSERT_EQ(model->selectedStatus(), RollupStatus::blocked);
    EXPECT_FALSE(model->selectedReceipt());
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.interaction == model->selectedInteractionState(); }));
    EXPECT_FALSE(model->state()->card.receipt);
}

INSTANTIATE_TEST_SUITE_P(Screens, NextAskReceiptTest, testing::Values("claude/bash-permission", "claude/after-decline"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "TheSameAskAgain" : "AnUnreadableScreen");
                         });

// An alert replaces the receipt of an earlier answer, but the alert of the very ask answered can come
// after the press: announced once its grace has passed, or named by the agent after its pane was
// read as blocked. Dropping the receipt then turned the card into a gone card once the answered
// pane closed, rather than moving on to the next agent that asks.
struct LateAlertCase {
    const char *name;
    // What the pane does after the answer went out, ending in the round that alerts.
    enum class After { gracePasses, agentNamesTheAsk, agentWorksThenAsks } after;
    bool keepsReceipt;
};

void PrintTo(const LateAlertCase &c, std::ostream *out) { *out << c.name; }

class LateAlertReceiptTest : public AnsweringTest, public testing::WithParamInterface<LateAlertCase> {};

TEST_P(LateAlertReceiptTest, TheAlertOfTheAskAnsweredKeepsTheReceiptAndANewAsksReplacesIt)
{
    using After = LateAlertCase::After;
    const LateAlertCase &test = GetParam();
    showAndSelect("p1", "claude", "claude/bash-permission");
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));
    ASSERT_EQ(model->sentReceipts().count(agent(0, "p1")), 1u);
    const std::size_t chimes = sound->played.size();

    PaneInfo asking = pane("p1", AgentStatus::blocked);
    asking.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
    switch (test.after) {
    case After::gracePasses:
        clock->advance(std::chrono::seconds(static_cast<int>(SessionRuntime::attentionGraceSeconds) + 1));
        round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
        break;
    case After::agentNamesTheAsk: round(0, {asking, pane("p2", AgentStatus::working)}); break;
    case After::agentWorksThenAsks:
        round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)});
        round(0, {asking, pane("p2", AgentStatus::working)});
        break;
    }
    ASSERT_GT(sound->played.size(), chimes) << "no alert came";
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), test.keepsReceipt ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateAlertReceiptTest,
    testing::Values(LateAlertCase{"AnnouncedOnceItsGracePassed", LateAlertCase::After::gracePasses, true},
                    LateAlertCase{"NamedByTheAgentAfterItsPaneWasRead", LateAlertCase::After::agentNamesTheAsk, true},
                    LateAlertCase{"ANewAskAfterTheAgentWorked", LateAlertCase::After::agentWorksThenAsks, false}),
    [](const testing::TestParamInfo<LateAlertCase> &info) { return std::string(info.param.name); });

// The pane stays blocked while the agent draws another ask and then the answered one's words
// again: once another ask was on the card, the receipt is done. Coming back, it would claim the
// ask in front of the person had been answered, and push that ask's rows down under the pointer.
TEST_F(AnsweringTest, AReceiptGoneWithItsAskDoesNotComeBackWithTheSameWords)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    const std::optional<InteractionFingerprint> answered = model->selectedInteractionState()->fingerprint();
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));

    // Each screen reads apart from the one before it, so a wait never ends on the earlier reading.
    std::optional<InteractionFingerprint> before = answered;
    const auto showBlocked = [&](const std::string &screen, bool same) {
        showScreen(0, "p1", screen);
        round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
        model->reReadSelected();
        const bool shown = spinUntil([&] {
            const auto state = model->selectedInteractionState();
            return state && state->interaction && state->phase == PaneInteractionPhase::idle &&
                   state->fingerprint() != before && (state->fingerprint() == answered) == same &&
                   model->state()->card.interaction == model->selectedInteractionState();
        });
        if (shown)
            before = model->selectedInteractionState()->fingerprint();
        return shown;
    };
    // The agent took the answer: a read finds it past the ask, still reported blocked.
    ASSERT_TRUE(showBlocked("claude/thinking", false));
    ASSERT_TRUE(model->selectedReceipt());
    ASSERT_TRUE(showBlocked("claude/edit-approval", false));
    EXPECT_FALSE(model->selectedReceipt());
    EXPECT_FALSE(model->state()->card.receipt);

    ASSERT_TRUE(showBlocked("claude/bash-permission", true));
    EXPECT_FALSE(model->selectedReceipt());
    EXPECT_FALSE(model->state()->card.receipt);
    EXPECT_FALSE(model->state()->card.notTaken) << "the answer was taken; this is the next ask";
}

TEST_F(AnsweringTest, APromptThatChangedBeforeSendingGetsNothingAndTheNotice)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    model->setReplyText("yes");
    // The screen moves on between showing and answering.
    showScreen(0, "p1", "claude/edit-approval");

    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));
    ASSERT_TRUE(spinUntil([&] { return model->changedUnderYou().count(agent(0, "p1")) == 1; }));

    for (std::size_t session = 0; session < 2; ++session) {
        for (const auto &request : requestsSince(session))
            EXPECT_FALSE(isWrite(request.method)) << request.method;
    }
    EXPECT_EQ(model->changedUnderYou().at(agent(0, "p1")), "yes");
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
}

TEST_F(AnsweringTest, ChoiceIndexOutOfRangeIsRefusedAndSendsNothing)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    for (const std::int64_t index : {3, -1, 1000}) {
        SCOPED_TRACE(index);
        model->answerSelected(index, model->shownPrompt());
        settle();
        ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
        EXPECT_TRUE(model->refusalNotices().at(agent(0, "p1")).ends_with("Nothing was sent."));
    }
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
    for (const auto &request : requestsSince(0))
        EXPECT_FALSE(isWrite(request.method)) << request.method;
}

TEST_F(AnsweringTest, ManualKeysNeedTheFreshReadToShowThePaneStillBlocked)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    // herdr already reports the agent working; the runtime has not polled since.
    standIn(0).setSnapshot(snapshotOf({pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)}));

    model->sendRawKeysSelected({"down", "enter"}, model->shownPrompt());
    ASSERT_TRUE(spinUntil([&] {
        const auto state = runtime(0).interactions().state("p1");
        return state && state->error;
    }));

    EXPECT_EQ(*runtime(0).interactions().state("p1")->error, "This agent is now working. Nothing was sent.");
    std::vector<std::string> methods;
    for (const auto &request : requestsSince(0)) {
        EXPECT_FALSE(isWrite(request.method)) << request.method;
        if (request.method.starts_with("pane."))
            methods.push_back(request.method);
    }
    EXPECT_EQ(methods, std::vector<std::string>{"pane.get"});
}

TEST_F(AnsweringTest, AHardFloorIsArmedOnlyByItsTargetTypedForThatAsk)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    showScreen(0, "p1", "claude/bash-permission", "vercel deploy --prod");
    model->reReadSelected();
    ASSERT_TRUE(spinUntil([&] { return model->selectedHardFloor().has_value(); }));
    const HardFloorVerdict floor = *model->selectedHardFloor();
    EXPECT_EQ(floor.category, HardFloorVerdict::Category::production);
    const std::string arming = "Type " + floor.target + " to arm this production action. Nothing was sent.";

    // Unarmed: approving is refused, the recommended-answer key does nothing at all.
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    EXPECT_EQ(model->refusalNotices().at(agent(0, "p1")), arming);
    model->answerRecommendedSelected(model->shownPrompt());
    model->setSelectedFloorConfirmation(floor.target + " ");
    EXPECT_EQ(model->refusalNotices().count(agent(0, "p1")), 0u); // typing clears the notice
    EXPECT_FALSE(model->selectedFloorArmed());
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    EXPECT_EQ(model->refusalNotices().at(agent(0, "p1")), arming);

    // Typed for this ask, then the pane shows another high-risk prompt: the text stops counting.
    model->setSelectedFloorConfirmation(floor.target);
    EXPECT_TRUE(model->selectedFloorArmed());
    const std::string firstAsk = model->selectedFloorAskKey();
    showScreen(0, "p1", "claude/bash-permission", "vercel promote https://shop.example");
    model->reReadSelected();
    ASSERT_TRUE(spinUntil([&] { return model->selectedFloorAskKey() != firstAsk; }));
    EXPECT_TRUE(model->selectedHardFloor().has_value());
    EXPECT_EQ(model->selectedFloorConfirmation(), "");
    EXPECT_FALSE(model->selectedFloorArmed());
    for (const auto &request : requestsSince(0))
        EXPECT_FALSE(isWrite(request.method)) << request.method;

    // Armed for the ask on screen: the approval goes out and the confirmation is spent.
    model->setSelectedFloorConfirmation(model->selectedHardFloor()->target);
    model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
    ASSERT_TRUE(answerEnded("p1"));
    ASSERT_TRUE(spinUntil([&] { return model->floorConfirmations().count(agent(0, "p1")) == 0; }));
    std::vector<std::string> writes;
    for (const auto &request : requestsSince(0)) {
        if (isWrite(request.method))
            writes.push_back(paneOf(request));
    }
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(writes, std::vector<std::string>(writes.size(), "p1"));
}

// The target a person types is made from the project's name as read: a control character in the
// name splits it like any other non-letter, and never adds the letters of its visible marker.
TEST_F(AnsweringTest, TheHardFloorTargetComesFromTheProjectNameAsRead)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    showScreen(0, "p1", "claude/bash-permission", "vercel deploy --prod");
    Snapshot snapshot;
    snapshot.panes = {pane("p1", AgentStatus::blocked, "claude"), pane("p2", AgentStatus::working)};
    WorkspaceInfo workspace;
    workspace.workspaceID = "w1";
    workspace.label = "shop\u202Eapp";
    snapshot.workspaces = {workspace};
    standIn(0).setSnapshot(snapshot.encode());
    test::awaitTask(runtime(0).pollOnce());
    model->reReadSelected();
    ASSERT_TRUE(spinUntil([&] { return model->selectedHardFloor().has_value(); }));
    EXPECT_EQ(model->selectedHardFloor()->target, "shop-app-prod");
}

// Drawn, a project name is cut to a field's length and its controls become markers; the floor
// that guards a risky ask still fires, and its target is still made from every letter as read.
TEST_F(AnsweringTest, TheHardFloorHoldsForProjectNamesThatDrawDifferently)
{
    const std::string long400(400, 'a');
    struct Case {
        std::string label;
        std::string target;
    };
    const std::vector<Case> cases{
        {"shop\u202Eapp", "shop-app-prod"},
        {"shop " + long400 + " app", "shop-" + long400 + "-app-prod"},
        {"\u202E" + long400 + "\u2066x", long400 + "-x-prod"},
    };
    showAndSelect("p1", "claude", "claude/bash-permission");
    showScreen(0, "p1", "claude/bash-permission", "vercel deploy --prod");
    for (const Case &c : cases) {
        Snapshot snapshot;
        snapshot.panes = {pane("p1", AgentStatus::blocked, "claude"), pane("p2", AgentStatus::working)};
        WorkspaceInfo workspace;
        workspace.workspaceID = "w1";
        workspace.label = c.label;
        snapshot.workspaces = {workspace};
        standIn(0).setSnapshot(snapshot.encode());
        test::awaitTask(runtime(0).pollOnce());
        model->reReadSelected();
        EXPECT_TRUE(spinUntil([&] {
            const auto floor = model->selectedHardFloor();
            return floor && floor->target == c.target;
        })) << c.label.substr(0, 40)
            << " gives "
            << (model->selectedHardFloor() ? model->selectedHardFloor()->target.substr(0, 60) : std::string("none"));
    }
}

TEST_F(AnsweringTest, InterruptSaysWhyItRefusesAndSendsOneEscapeToAWorkingAgent)
{
    showAndSelect("p1", "claude", "claude/bash-permission");
    const struct {
        AgentRef agent;
        std::string error;
    } refusals[] = {
        {AgentRef{"local:gone", "p2"}, "This agent is no longer available. Nothing was sent."},
        {agent(0, "p1"), "This agent is now blocked. Nothing was sent."},
        {agent(0, "p7"), "This agent is now unknown. Nothing was sent."},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.agent.id());
        EXPECT_FALSE(model->canInterrupt(refusal.agent));
        model->interrupt(refusal.agent);
        EXPECT_EQ(model->interruptErrors().at(refusal.agent), refusal.error);
    }
    // Refused before any request: herdr heard nothing.
    for (const auto &request : requestsSince(0))
        EXPECT_FALSE(request.method.starts_with("pane.")) << request.method;

    ASSERT_TRUE(model->canInterrupt(agent(0, "p2")));
    model->interrupt(agent(0, "p2"));
    EXPECT_TRUE(model->interruptingAgents().contains(agent(0, "p2")));
    EXPECT_FALSE(model->canInterrupt(agent(0, "p2")));
    ASSERT_TRUE(spinUntil([&] { return model->interruptingAgents().empty(); }));
    EXPECT_EQ(model->interruptErrors().count(agent(0, "p2")), 0u);
    std::vector<std::string> writes;
    for (const auto &request : requestsSince(0)) {
        if (isWrite(request.method))
            writes.push_back(request.method + " " + request.params.serialized());
    }
    EXPECT_EQ(writes, std::vector<std::string>{R"(pane.send_keys {"keys":["esc"],"pane_id":"p2"})"});
}
