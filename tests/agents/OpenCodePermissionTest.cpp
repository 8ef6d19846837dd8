// OpenCode first asks a question of its question tool, which Velquin's OpenCode client does not
// answer natively: the card shows the pane as a terminal fallback, with no claim that nothing
// waits, and the person answers in the pane. Then OpenCode asks before each of two shell commands;
// the person answers both from Velquin's card, which replies through OpenCode's own HTTP server.
// One run covers all three, since OpenCode's start-up is the slowest part of any test here. The card shows OpenCode's
// own choices; after "Allow once" the first command runs and the model sees its result; the card then shows the second
// request, not the answered one; after "Reject" nothing runs and OpenCode ends the turn. Once
// answered, the card lets the prompt go instead of keeping it with live buttons and an error.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

const std::string firstCommand = "echo velquin-ran > ran.txt";
const std::string secondCommand = "echo velquin-second > second.txt";

// OpenCode boots its server twice before it asks: on two busy cores that is its slowest part.
constexpr std::chrono::seconds openCodeStartLimit{150};

class OpenCodePermission : public AgentAnswerFixture {
protected:
    // Chooses `index` on the card and waits until the card has let the answered request (the one
    // for `command`) go, without an error about it, and shows that the answer went out: its receipt
    // names `label`, or `alsoAnswered` sees what only the answer brings about. On a busy machine
    // OpenCode may act on the answer before a dump shows the receipt, and the receipt rightly goes
    // with the prompt it answered.
    void answer(const std::string &index, const std::string &label, const std::string &command, const std::string &name,
                const std::function<bool(const JSONValue &dump)> &alsoAnswered)
    {
        app->command("choose", index);
        const bool answered = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *shown = dump.member("interaction");
                const JSONValue *error = dump.member("error");
                const std::vector<std::string> receipt = HeadlessVelquin::strings(dump.member("receipt"));
                const bool receiptSaysSo = !receipt.empty() && receipt.front().find(label) != std::string::npos;
                return (!shown || shown->isNull() || HeadlessVelquin::text(*shown, "body") != command) &&
                       (!error || error->isNull()) && (receiptSaysSo || alsoAnswered(dump));
            },
            settleLimit);
        app->keepDump(name);
        EXPECT_TRUE(answered) << "after \"" << label << "\" the card showed no sign of the answer or kept the answered "
                              << "request: " << app->lastDump().serialized() << "\nmodel requests:\n"
                              << model->summary();
    }

    // The card shows OpenCode's request for `command`.
    static bool cardShows(const JSONValue &dump, const std::string &command)
    {
        const JSONValue *shown = dump.member("interaction");
        return shown && !shown->isNull() && HeadlessVelquin::text(*shown, "body") == command;
    }
};

TEST_F(OpenCodePermission, TheCardShowsOpenCodesChoicesAndOpenCodeActsOnEachAnswer)
{
    const JSONValue question = JSONValue::object(
        {{"question", "Which colour should the banner be?"},
         {"header", "Banner"},
         {"options", JSONValue::array({JSONValue::object({{"label", "Green"}, {"description", "Matches the logo."}}),
                                       JSONValue::object({{"label", "Red"}, {"description", "Stands out."}})})}});
    start(RealAgent::Kind::opencode,
          {{"question", JSONValue::object({{"questions", JSONValue::array({question})}})},
           {"bash", JSONValue::object({{"command", firstCommand}, {"description", "Write the marker file"}})},
           {"bash", JSONValue::object({{"command", secondCommand}, {"description", "Write a second file"}})}},
          "Write the marker file");
    if (HasFatalFailure())
        return;
    expectScreen({"Which colour should the banner be?", "Green", "Red"}, "00-question", openCodeStartLimit);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return reportedState() == "blocked"; }, settleLimit))
        << "OpenCode's reporter did not report it blocked on its question (state \"" << reportedState() << "\")";
    openApp();
    if (HasFatalFailure())
        return;
    const bool fallback = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            return shown && !shown->isNull() && HeadlessVelquin::text(*shown, "provider") == "generic-screen";
        },
        settleLimit);
    app->keepDump("00-question-card");
    EXPECT_TRUE(fallback) << "the card does not show OpenCode's question as the terminal: "
                          << app->lastDump().serialized();
    const JSONValue *error = app->lastDump().member("error");
    EXPECT_TRUE(!error || error->isNull()) << "the card claims something about the question: " << error->serialized();
    EXPECT_NE(HeadlessVelquin::text(card(), "body").find("Which colour should the banner be?"), std::string::npos)
        << card().serialized();
    herdr->sendKeys(agent->pane().paneID, {"enter"});
    std::optional<std::vector<JSONValue>> answered = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "00-question-answered-screen");
    ASSERT_TRUE(answered) << "OpenCode never sent the question's answer; screen:\n" << agent->screen();
    EXPECT_NE(HeadlessVelquin::text(answered->front(), "text").find("Green"), std::string::npos)
        << answered->front().serialized();

    expectScreen({"Permission required", firstCommand, "Allow once", "Allow always", "Reject"}, "01-prompt",
                 settleLimit);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return reportedState() == "blocked"; }, settleLimit))
        << "OpenCode's reporter did not report it blocked (state \"" << reportedState() << "\")";
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the command ran before it was allowed";

    ASSERT_TRUE(waitForCard("02-first-card", firstCommand))
        << "the card shows no prompt for OpenCode's request: " << app->lastDump().serialized();

    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "provider"), "opencode-native") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval");
    EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
              (std::vector<std::string>{"Allow once", "Allow always", "Reject"}));
    EXPECT_NE(HeadlessVelquin::text(interaction, "lastWork").find("Write the marker file"), std::string::npos)
        << interaction.serialized();

    // "Allow once": the command runs and the model sees its result.
    // Its signs: the receipt, the second request on the card, or the first command's result (the
    // question's answer and the command's) in the model's log.
    answer("0", "Allow once", firstCommand, "03-allowed",
           [&](const JSONValue &dump) { return cardShows(dump, secondCommand) || model->toolResults().size() >= 2; });
    const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(2, settleLimit);
    agent->keepScreens(output, "03-allowed-screen");
    ASSERT_TRUE(results) << "OpenCode never sent the command's result; screen:\n" << agent->screen();
    EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the allowed command did not run";

    // The next request replaces the answered one on the card, with its own command.
    expectScreen({"Permission required", secondCommand}, "04-second-prompt");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("04-second-card", secondCommand))
        << "the card did not move to OpenCode's second request: " << app->lastDump().serialized();

    // "Reject": nothing runs, and OpenCode ends the turn and waits for the person.
    // Its signs: the receipt, or OpenCode ending the turn, which only the rejection brings about here.
    answer("2", "Reject", secondCommand, "05-rejected", [&](const JSONValue &) { return reportedState() == "idle"; });
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return reportedState() == "idle"; }, settleLimit))
        << "OpenCode did not go idle after the rejection (state \"" << reportedState() << "\")";
    agent->keepScreens(output, "05-rejected-screen");
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "second.txt")) << "the rejected command ran";
    for (const JSONValue &result : model->toolResults())
        EXPECT_EQ(HeadlessVelquin::text(result, "text").find("velquin-second"), std::string::npos)
            << "the model saw the rejected command's output: " << result.serialized();

    // The answered prompt stays off the card: no stale choices, no error about the request it answered.
    const bool settled = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            const JSONValue *error = dump.member("error");
            return (!shown || shown->isNull()) && (!error || error->isNull());
        },
        settleLimit);
    app->keepDump("06-settled");
    EXPECT_TRUE(settled) << "the card kept the answered prompt: " << app->lastDump().serialized();
}

} // namespace
} // namespace velquin::test
