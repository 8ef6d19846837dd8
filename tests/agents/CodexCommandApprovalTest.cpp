// Codex asks before a command that leaves its sandbox; the person answers from Velquin's card.
// The scripted model sees the command's result after "Yes, proceed" (the agent's (y)), and no
// run after the declining row (its (esc)).

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

const std::string command = "echo velquin-ran > ran.txt";

// Codex asks to run `cmd` outside its sandbox; the app is opened on its card.
class CodexApprovalFixture : public AgentAnswerFixture {
protected:
    void askToRun(const std::string &cmd, int columns = 120, int rows = 40,
                  const std::vector<std::string> &drawn = {"Would you like to run the following command?", "(esc)"})
    {
        start(RealAgent::Kind::codex,
              {{"exec_command", JSONValue::object({{"cmd", cmd},
                                                   {"sandbox_permissions", "require_escalated"},
                                                   {"justification", "Write the marker file outside the sandbox?"}})}},
              "Write the marker file", columns, rows);
        if (HasFatalFailure())
            return;
        expectScreen(drawn, "prompt");
        if (HasFatalFailure())
            return;
        openApp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCard("02-card"))
            << "the card shows no prompt for Codex's question: " << app->lastDump().serialized() << "\nscreen:\n"
            << agent->screen();
    }
};

class CodexCommandApproval : public CodexApprovalFixture, public testing::WithParamInterface<std::string> {};

TEST_P(CodexCommandApproval, TheCardShowsCodexsChoicesAndCodexActsOnThePersonsAnswer)
{
    const bool accept = GetParam() == "Yes";
    askToRun(command);
    if (HasFatalFailure())
        return;

    const JSONValue interaction = card();
    const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    ASSERT_EQ(choices.size(), 3u) << interaction.serialized();
    EXPECT_EQ(choices[0], "Yes, proceed");
    EXPECT_EQ(choices[2], "No, and tell Codex what to do differently");
    // The always-row names the command prefix it would allow from now on.
    EXPECT_EQ(choices[1], "Yes, and don't ask again for commands that start with `" + command + "`");
    const JSONValue *evidence = interaction.member("evidence");
    ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "command"), command);
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "reason"), "Write the marker file outside the sandbox?");

    app->command("choose", accept ? "0" : "2");
    if (accept) {
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "after-answer");
        ASSERT_TRUE(results) << "Codex never sent the command's result; screen:\n" << agent->screen();
        EXPECT_NE(HeadlessVelquin::text(results->front(), "text").find("exited with code 0"), std::string::npos)
            << results->front().serialized();
        EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the allowed command did not run";
    } else {
        // Codex drops the turn and waits for the person.
        expectScreen({"Ask Codex to do anything"}, "after-answer", settleLimit);
        EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the declined command ran";
    }
    // Also after esc: Codex fires no hook then and stays blocked, its composer waiting. The card
    // keeps what was sent over the screen as it is now.
    const bool receipt = app->dumpReaches(
        [accept](const JSONValue &dump) {
            const JSONValue *interaction = dump.member("interaction");
            const bool liveScreen = accept || (interaction && !interaction->isNull() &&
                                               HeadlessVelquin::strings(interaction->member("choices")).empty());
            return !HeadlessVelquin::strings(dump.member("receipt")).empty() && liveScreen;
        },
        10s);
    app->keepDump("03-answered");
    EXPECT_TRUE(receipt) << "no receipt after the answer: " << app->lastDump().serialized();
    EXPECT_EQ(receiptHeadline(), accept ? "Sent y for \u201CYes, proceed\u201D."
                                        : "Sent Esc for \u201CNo, and tell Codex what to do differently\u201D.");
}

INSTANTIATE_TEST_SUITE_P(Answers, CodexCommandApproval, testing::Values("Yes", "No"));

// Codex offers only "Yes, proceed" and "No" for a heredoc: the card reads it as an approval, and
// Codex takes the first row's key, y, and runs the command.
class CodexTwoAnswerApproval : public CodexApprovalFixture {};

TEST_F(CodexTwoAnswerApproval, TheCardApprovesAHeredocWithTheKeyCodexTakes)
{
    const std::string heredoc = "cat <<'EOF' > ran.txt\nvelquin-ran\nEOF";
    askToRun(heredoc);
    if (HasFatalFailure())
        return;

    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
              (std::vector<std::string>{"Yes, proceed", "No, and tell Codex what to do differently"}));
    const JSONValue *evidence = interaction.member("evidence");
    ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "command"), heredoc);
    EXPECT_TRUE(HeadlessVelquin::text(interaction, "leftOutNotice").empty()) << interaction.serialized();

    app->command("approve", "");
    const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "after-answer");
    ASSERT_TRUE(results) << "Codex never sent the command's result; screen:\n" << agent->screen();
    EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the allowed command did not run";
    const bool receipt = app->dumpReaches(
        [](const JSONValue &dump) { return !HeadlessVelquin::strings(dump.member("receipt")).empty(); }, 10s);
    app->keepDump("03-answered");
    EXPECT_TRUE(receipt) << app->lastDump().serialized();
    EXPECT_EQ(receiptHeadline(), "Sent y for \u201CAllow Once\u201D.");
}

// In a 46x18 pane Codex wraps its title, draws its first two answers, the second wrapped over three
// rows, then a line holding only "↓" above its footer; the third answer is below the screen. The
// card offers the two drawn, says the rest is off Codex's screen, and Deny is one press that sends
// the footer's Esc.
class CodexCutApproval : public CodexApprovalFixture {};

TEST_F(CodexCutApproval, ANarrowPaneOffersTheAnswersDrawnAndDeniesWithTheFootersKey)
{
    askToRun(command, 46, 18, {"Would you like to run the following", "(p)", "\u2193", "esc to cancel"});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(agent->screen().find("(esc)"), std::string::npos) << "the third answer is on the screen after all";

    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
              (std::vector<std::string>{"Yes, proceed",
                                        "Yes, and don't ask again for commands that start with `" + command + "`"}))
        << interaction.serialized();
    const JSONValue *evidence = interaction.member("evidence");
    ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(*evidence, "command"), command);
    EXPECT_NE(HeadlessVelquin::text(interaction, "leftOutNotice").find("Not all of this dialog is shown"),
              std::string::npos)
        << interaction.serialized();

    app->command("deny");
    expectScreen({"Ask Codex to do anything"}, "after-answer", settleLimit);
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the declined command ran";
    const bool receipt = app->dumpReaches(
        [](const JSONValue &dump) { return !HeadlessVelquin::strings(dump.member("receipt")).empty(); }, 10s);
    app->keepDump("03-answered");
    EXPECT_TRUE(receipt) << app->lastDump().serialized();
    EXPECT_TRUE(receiptHeadline().starts_with("Sent Esc")) << receiptHeadline();
}

// In a 40x14 pane Codex wraps its title, its footer ("Press enter to confirm or esc to" / "cancel")
// and the second answer over several rows, and leaves only its note of the command's lines. The card
// reads the approval: the answers Codex draws whole, the note where some are off its screen, the floor
// of a command not shown, and Deny is one press that sends the footer's Esc.
struct SmallPaneCase {
    const char *name;
    std::string command;
};

class CodexSmallPaneApproval : public CodexApprovalFixture, public testing::WithParamInterface<SmallPaneCase> {};

TEST_P(CodexSmallPaneApproval, TheCardReadsTheApprovalAndDeniesWithTheFootersKey)
{
    const SmallPaneCase &testCase = GetParam();
    askToRun(testCase.command, 40, 14, {"Would you like to run the following", "esc to", "cancel"});
    if (HasFatalFailure())
        return;

    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
    ASSERT_FALSE(choices.empty()) << interaction.serialized();
    // Every answer offered is one Codex draws whole on its screen, its key with it.
    const std::string screen = agent->screen();
    for (const std::string &choice : choices) {
        EXPECT_TRUE(choice == "Yes, proceed" || choice == "No, and tell Codex what to do differently" ||
                    choice.starts_with("Yes, and don't ask again for commands that start with `"))
            << choice;
    }
    const bool allDrawn = screen.find("(y)") != std::string::npos && screen.find("(esc)") != std::string::npos;
    EXPECT_EQ(HeadlessVelquin::text(interaction, "leftOutNotice").find("Not all of this dialog is shown") !=
                  std::string::npos,
              !allDrawn)
        << interaction.serialized() << "\nscreen:\n"
        << screen;
    const JSONValue *floor = app->lastDump().member("floor");
    EXPECT_EQ(floor && !floor->isNull() ? HeadlessVelquin::text(*floor, "category") : std::string(), "unseen")
        << app->lastDump().serialized();

    app->command("deny");
    expectScreen({"Ask Codex to do anything"}, "after-answer", settleLimit);
    const bool receipt = app->dumpReaches(
        [](const JSONValue &dump) { return !HeadlessVelquin::strings(dump.member("receipt")).empty(); }, 10s);
    app->keepDump("03-answered");
    EXPECT_TRUE(receipt) << app->lastDump().serialized();
    EXPECT_TRUE(receiptHeadline().starts_with("Sent Esc")) << receiptHeadline();
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the declined command ran";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CodexSmallPaneApproval,
    testing::Values(SmallPaneCase{"touch", "touch ran.txt"},
                    SmallPaneCase{"heredoc", "cat <<'EOF' > ran.txt\nvelquin-ran\nEOF\nrm -rf build/velquin-scratch"},
                    SmallPaneCase{"forcedPush", "git push --force origin main"}),
    [](const testing::TestParamInfo<SmallPaneCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin::test
