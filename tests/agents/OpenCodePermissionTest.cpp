// OpenCode asks before a shell command; the person answers from Velquin's card, which replies
// through OpenCode's own HTTP server. The card shows OpenCode's own choices; the scripted model
// sees the command's result after "Allow once", and nothing ran after "Reject". Once answered, the
// card lets the prompt go instead of keeping it with live buttons and an error.

#include "agents/HeadlessVelquin.h"
#include "agents/RealAgentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

const std::string command = "echo velquin-ran > ran.txt";

struct AnswerCase {
    std::string name;
    std::string choice; // the index chosen on the card
    bool runs;
};

void PrintTo(const AnswerCase &answer, std::ostream *out) { *out << answer.name; }

class OpenCodePermission : public RealAgentFixture, public testing::WithParamInterface<AnswerCase> {};

TEST_P(OpenCodePermission, TheCardShowsOpenCodesChoicesAndOpenCodeActsOnThePersonsAnswer)
{
    const AnswerCase &answer = GetParam();
    start(RealAgent::Kind::opencode,
          {{"bash", JSONValue::object({{"command", command}, {"description", "Write the marker file"}})}},
          "Write the marker file");
    if (HasFatalFailure())
        return;
    expectScreen({"Permission required", command, "Allow once", "Reject"}, "prompt", 90s);
    if (HasFatalFailure())
        return;

    std::optional<HeadlessVelquin> app;
    ASSERT_NO_THROW(app.emplace(output, herdr->socketPath()));
    const std::string agentID = "local:custom/" + agent->pane().paneID;
    ASSERT_TRUE(app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *board = dump.member("board");
            return board && (!HeadlessVelquin::strings(board->member("needsYou")).empty() ||
                             !HeadlessVelquin::strings(board->member("grace")).empty());
        },
        settleLimit))
        << "the board never listed OpenCode as waiting for the person: " << app->lastDump().serialized()
        << app->output();
    app->command("select", "local:custom " + agent->pane().paneID);
    const bool carded = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *interaction = dump.member("interaction");
            return HeadlessVelquin::text(dump, "selected") == agentID && interaction && !interaction->isNull() &&
                   !HeadlessVelquin::strings(interaction->member("choices")).empty();
        },
        settleLimit);
    app->keepDump("02-card");
    agent->keepScreens(output, "card-screen");
    ASSERT_TRUE(carded) << "the card shows no prompt for OpenCode's request: " << app->lastDump().serialized();

    const JSONValue interaction = *app->lastDump().member("interaction");
    EXPECT_EQ(HeadlessVelquin::text(interaction, "provider"), "opencode-native") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval");
    EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
              (std::vector<std::string>{"Allow once", "Allow always", "Reject"}));
    EXPECT_NE(HeadlessVelquin::text(interaction, "lastWork").find("Write the marker file"), std::string::npos)
        << interaction.serialized();

    app->command("choose", answer.choice);
    // The receipt names the choice as the card showed it.
    const bool receipt = app->dumpReaches(
        [](const JSONValue &dump) {
            const JSONValue *sent = dump.member("receipt");
            return sent && sent->arrayValue() && !sent->arrayValue()->empty();
        },
        settleLimit);
    app->keepDump("03-receipt");
    ASSERT_TRUE(receipt) << "no receipt after the answer: " << app->lastDump().serialized();
    const std::string headline = HeadlessVelquin::strings(app->lastDump().member("receipt")).front();
    EXPECT_NE(headline.find(answer.runs ? "Allow once" : "Reject"), std::string::npos) << headline;
    // Once the send is done the card no longer offers the answered request, nor an error about it;
    // the receipt stays.
    const bool answered = app->dumpReaches(
        [](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            const JSONValue *error = dump.member("error");
            const JSONValue *sent = dump.member("receipt");
            return (!shown || shown->isNull()) && (!error || error->isNull()) && sent && sent->arrayValue() &&
                   !sent->arrayValue()->empty();
        },
        settleLimit);
    app->keepDump("04-answered");
    EXPECT_TRUE(answered) << app->lastDump().serialized();

    if (answer.runs) {
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "after-answer");
        ASSERT_TRUE(results) << "OpenCode never sent the command's result; screen:\n" << agent->screen();
        EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the allowed command did not run";
    } else {
        // OpenCode ends the turn on a rejection and waits for the person.
        EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return reportedState() == "idle"; }, settleLimit))
            << "OpenCode did not go idle after the rejection (state \"" << reportedState() << "\")";
        agent->keepScreens(output, "after-answer");
        EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the rejected command ran";
        EXPECT_TRUE(model->toolResults().empty() ||
                    HeadlessVelquin::text(model->toolResults().front(), "text").find("velquin-ran") ==
                        std::string::npos)
            << "the model saw the rejected command's output";
    }

    // The answered prompt leaves the card: no stale choices, no error about the request it answered.
    const bool settled = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            const JSONValue *error = dump.member("error");
            return (!shown || shown->isNull()) && (!error || error->isNull());
        },
        settleLimit);
    app->keepDump("04-answered");
    EXPECT_TRUE(settled) << "the card kept the answered prompt: " << app->lastDump().serialized();
}

INSTANTIATE_TEST_SUITE_P(Answers, OpenCodePermission,
                         testing::Values(AnswerCase{"Once", "0", true}, AnswerCase{"Reject", "2", false}),
                         [](const testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin::test
