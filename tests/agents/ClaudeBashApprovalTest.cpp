// Claude Code asks before a Bash command; the person answers from Velquin's card. The real app
// reads the real screen, and the answer it sends must be the one Claude acts on: the scripted
// model sees the command's result after "Yes", and Claude's refusal after "No".

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

struct BashCase {
    int columns;
    int rows;
    std::string answer; // the card's row the person picks: "Yes" or "No"
};

void PrintTo(const BashCase &scenario, std::ostream *out)
{
    *out << scenario.columns << "x" << scenario.rows << " " << scenario.answer;
}

const std::string command = "echo velquin-ran > ran.txt";

class ClaudeBashApproval : public AgentAnswerFixture, public testing::WithParamInterface<BashCase> {};

TEST_P(ClaudeBashApproval, TheCardShowsClaudesChoicesAndClaudeActsOnThePersonsAnswer)
{
    const BashCase &scenario = GetParam();
    start(RealAgent::Kind::claude,
          {{"Bash", JSONValue::object({{"command", command}, {"description", "Write the marker file"}})}},
          "Write the marker file", scenario.columns, scenario.rows);
    if (HasFatalFailure())
        return;
    expectScreen({"Do you want to proceed?", "4. No"}, "prompt");
    if (HasFatalFailure())
        return;

    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << "the card shows no prompt for Claude's question: "
                                        << app->lastDump().serialized() << app->output();

    // What the person sees: Claude's four choices, the two long ones whole however they wrap.
    const JSONValue interaction = card();
    const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    ASSERT_EQ(choices.size(), 4u) << interaction.serialized();
    EXPECT_EQ(choices[0], "Yes");
    EXPECT_EQ(choices[3], "No");
    EXPECT_EQ(choices[1], "Yes, and always allow access to " + agent->project().string() + " from this project");
    EXPECT_EQ(choices[2], "Yes, and switch to auto mode \u00B7 auto mode handles these prompts for you");
    // And what it asks to allow: the command and its description.
    EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Bash command");
    const JSONValue *evidence = interaction.member("evidence");
    ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "command"), command);
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "reason"), "Write the marker file");

    const auto picked = std::find(choices.begin(), choices.end(), scenario.answer);
    ASSERT_NE(picked, choices.end());
    app->command("choose", std::to_string(picked - choices.begin()));
    const bool receipt = app->dumpReaches(
        [](const JSONValue &dump) {
            const JSONValue *receipt = dump.member("receipt");
            return receipt && receipt->arrayValue() && !receipt->arrayValue()->empty();
        },
        10s);
    app->keepDump("03-answered");
    // Also after "No": Claude fires no hook then and stays blocked, waiting for the person.
    EXPECT_TRUE(receipt) << "no receipt after the answer: " << app->lastDump().serialized();
    EXPECT_TRUE(receiptNamesKeysFor(scenario.answer)) << receiptHeadline();
    EXPECT_TRUE(HeadlessVelquin::text(app->lastDump(), "refusal").empty()) << app->lastDump().serialized();

    if (scenario.answer == "Yes") {
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "after-answer");
        ASSERT_TRUE(results) << "Claude never sent the command's result; screen:\n" << agent->screen();
        EXPECT_NE(results->front().member("error")->boolValue(), std::optional<bool>(true))
            << results->front().serialized();
        EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the allowed command did not run";
    } else {
        // Claude stops and waits for the person; its refusal reaches the model with the next message.
        expectScreen({"What should Claude do instead?"}, "after-answer", settleLimit);
        // The card keeps what was sent over the screen as it is now.
        const bool receiptOverLiveScreen = app->dumpReaches(
            [](const JSONValue &dump) {
                const JSONValue *interaction = dump.member("interaction");
                return !HeadlessVelquin::strings(dump.member("receipt")).empty() && interaction &&
                       !interaction->isNull() && HeadlessVelquin::strings(interaction->member("choices")).empty();
            },
            10s);
        app->keepDump("04-after-answer");
        EXPECT_TRUE(receiptOverLiveScreen) << app->lastDump().serialized();
        EXPECT_TRUE(model->toolResults().empty()) << "a tool result arrived before the person spoke again";
        herdr->sendText(agent->pane().paneID, "go on");
        herdr->sendKeys(agent->pane().paneID, {"enter"});
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "after-follow-up");
        ASSERT_TRUE(results) << "Claude never sent the refusal; screen:\n" << agent->screen();
        EXPECT_EQ(results->front().member("error")->boolValue(), std::optional<bool>(true));
        EXPECT_NE(HeadlessVelquin::text(results->front(), "text").find("doesn't want to proceed"), std::string::npos)
            << results->front().serialized();
        EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the refused command ran";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClaudeBashApproval,
                         testing::Values(BashCase{120, 40, "No"}, BashCase{120, 40, "Yes"}, BashCase{80, 24, "No"},
                                         BashCase{80, 24, "Yes"}, BashCase{60, 30, "No"}, BashCase{60, 30, "Yes"}),
                         [](const testing::TestParamInfo<BashCase> &info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
                                    info.param.answer;
                         });

} // namespace
} // namespace velquin::test
