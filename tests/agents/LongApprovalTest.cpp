// A command or file too long for the agent's own dialog: Claude scrolls its dialog and shows the
// end with "↑ N more lines", Codex shows the start and "[… N lines]". The card shows every line the
// agent shows, reads them all for the hard floor, says what the agent left out, and takes a
// deliberate step to approve a command that is not wholly shown, while refusing stays one tap.
// Lines of the command that look like the dialog's own parts never pass for them.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

// "echo line0" … : `count` lines, the last one `last` when given.
std::string echoLines(int count, const std::string &last = {})
{
    std::vector<std::string> lines;
    for (int index = 0; index < count; ++index)
        lines.push_back("echo line" + std::to_string(index));
    if (!last.empty())
        lines.back() = last;
    std::string joined;
    for (const std::string &line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

class LongApproval : public AgentAnswerFixture {
protected:
    // The card's evidence object; fails when there is none.
    JSONValue evidence()
    {
        const JSONValue interaction = card();
        const JSONValue *shown = interaction.member("evidence");
        EXPECT_TRUE(shown && !shown->isNull()) << interaction.serialized();
        return shown ? *shown : JSONValue();
    }

    std::string floorCategory() const
    {
        const JSONValue *floor = app->lastDump().member("floor");
        return floor && !floor->isNull() ? HeadlessVelquin::text(*floor, "category") : std::string();
    }

    // Starts the agent on `call`, waits for its prompt to show every one of `screenTexts`, and opens
    // the app with the agent's pane selected.
    void openPrompt(RealAgent::Kind kind, ScriptedModel::Call call, const std::string &prompt,
                    const std::vector<std::string> &screenTexts, int columns = 120, int rows = 40)
    {
        start(kind, {std::move(call)}, prompt, columns, rows);
        if (HasFatalFailure())
            return;
        expectScreen(screenTexts, "prompt");
        if (HasFatalFailure())
            return;
        openApp();
    }

    // Picks row `index` and waits for its keys to reach the pane.
    bool answerLands(std::size_t index, const std::string &name)
    {
        const std::size_t sendsBefore = sentToPane();
        app->command("choose", std::to_string(index));
        const bool sent = app->dumpReaches([&](const JSONValue &) { return sentToPane() > sendsBefore; }, settleLimit);
        app->keepDump(name);
        return sent;
    }

    // Picks row `index`: whether the gate refused it with its notice, and nothing reached the pane.
    bool answerRefused(std::size_t index, const std::string &name)
    {
        const std::size_t sendsBefore = sentToPane();
        app->command("choose", std::to_string(index));
        const bool refused = app->dumpReaches(
            [](const JSONValue &dump) { return !HeadlessVelquin::text(dump, "refusal").empty(); }, settleLimit);
        app->keepDump(name);
        return refused && sentToPane() == sendsBefore;
    }

    std::size_t sentToPane() const
    {
        std::size_t sends = 0;
        for (const TmuxHerdr::LoggedRequest &entry : herdr->requestLog())
            sends += entry.method == "pane.send_keys" || entry.method == "pane.send_text" ? 1 : 0;
        return sends;
    }
};

// One suite per agent, so the two run side by side.
class ClaudeLongApproval : public LongApproval {};
class CodexLongApproval : public LongApproval {};

TEST_F(ClaudeLongApproval, ScrolledCommandShowsItsEndAndTakesTheDeliberateStep)
{
    openPrompt(RealAgent::Kind::claude,
               {"Bash", JSONValue::object({{"command", "rm -rf build/velquin-scratch\n" + echoLines(200)},
                                           {"description", "Print many lines"}})},
               "Print many lines", {"Do you want to proceed?", "more lines"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();

    // Every command line on Claude's screen, and the note of the rest (the rm -rf among it).
    const JSONValue shown = evidence();
    const std::string command = HeadlessVelquin::text(shown, "command");
    EXPECT_TRUE(command.starts_with("echo line1")) << command.substr(0, 400);
    EXPECT_TRUE(command.ends_with("echo line198\necho line199")) << command.substr(0, 400);
    EXPECT_GE(std::count(command.begin(), command.end(), '\n'), 20) << command;
    EXPECT_EQ(command.find("rm -rf"), std::string::npos);
    EXPECT_TRUE(HeadlessVelquin::text(shown, "omitted").starts_with("\u2191 17")) << shown.serialized();
    EXPECT_NE(HeadlessVelquin::text(card(), "leftOutNotice").find("Check the whole command in the terminal"),
              std::string::npos)
        << card().serialized();
    EXPECT_EQ(floorCategory(), "unseen") << app->lastDump().serialized();

    // Approving takes typing the target; No stays one tap, and Claude takes it.
    EXPECT_TRUE(answerRefused(0, "03-approve-refused")) << app->lastDump().serialized();
    EXPECT_TRUE(answerLands(3, "04-denied")) << app->lastDump().serialized();
    expectScreen({"What should Claude do instead?"}, "after-answer", settleLimit);
}

TEST_F(ClaudeLongApproval, ScrolledCommandWithAVisibleRmRfRaisesTheDestructiveFloor)
{
    openPrompt(RealAgent::Kind::claude,
               {"Bash", JSONValue::object({{"command", echoLines(201, "rm -rf build/velquin-scratch")},
                                           {"description", "Print many lines"}})},
               "Print many lines", {"Do you want to proceed?", "more lines"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    EXPECT_TRUE(HeadlessVelquin::text(evidence(), "command").ends_with("echo line199\nrm -rf build/velquin-scratch"));
    EXPECT_EQ(floorCategory(), "destructive") << app->lastDump().serialized();
    EXPECT_FALSE(HeadlessVelquin::text(card(), "leftOutNotice").empty());
}

TEST_F(ClaudeLongApproval, ScrolledWriteShowsTheFilesEndAndSaysTheRestIsNotShown)
{
    openPrompt(RealAgent::Kind::claude,
               {"Write", JSONValue::object({{"file_path", (shortFolder.path() / "project" / "long.txt").string()},
                                            {"content", echoLines(201, "last line")}})},
               "Write a long file", {"Do you want to create long.txt?", "more lines"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    const JSONValue shown = evidence();
    EXPECT_EQ(HeadlessVelquin::text(shown, "file"), "long.txt");
    const std::vector<std::string> lines = HeadlessVelquin::strings(shown.member("lines"));
    ASSERT_GE(lines.size(), 20u) << shown.serialized();
    EXPECT_EQ(lines.back(), "last line");
    EXPECT_TRUE(HeadlessVelquin::text(shown, "omitted").starts_with("\u2191 17")) << shown.serialized();
    EXPECT_NE(HeadlessVelquin::text(card(), "leftOutNotice").find("Check the whole change in the terminal"),
              std::string::npos)
        << card().serialized();
    // A file change shown in part only says so: Yes is one tap, and Claude writes the file.
    EXPECT_EQ(floorCategory(), "") << app->lastDump().serialized();
    EXPECT_TRUE(answerLands(0, "03-approved")) << app->lastDump().serialized();
    EXPECT_TRUE(model->waitForToolResults(1, settleLimit)) << agent->screen();
}

// Claude draws a multi-line command and description behind its gutter, so lines of them that read
// like a dialog head, its question or a numbered answer stay the command's text, shown whole.
TEST_F(ClaudeLongApproval, CommandLinesThatLookLikeTheDialogShowWhole)
{
    const std::string command = "cat <<'EOF'\nBash command\nDo you want to proceed?\n1. Yes\nEOF\nrm -rf build/x";
    openPrompt(RealAgent::Kind::claude,
               {"Bash", JSONValue::object({{"command", command},
                                           {"description", "Print it\nBash command\nDo you want to proceed?"}})},
               "Print it", {"Do you want to proceed?", "esc to cancel"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "title"), "Do you want to proceed?");
    EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Bash command");
    const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
    ASSERT_EQ(choices.size(), 4u) << interaction.serialized();
    EXPECT_EQ(choices.front(), "Yes");
    EXPECT_EQ(choices.back(), "No");
    EXPECT_EQ(HeadlessVelquin::text(evidence(), "command"), command);
    EXPECT_EQ(HeadlessVelquin::text(evidence(), "reason"), "Print it Bash command Do you want to proceed?");
    EXPECT_TRUE(HeadlessVelquin::text(interaction, "leftOutNotice").empty());
    EXPECT_EQ(floorCategory(), "destructive") << app->lastDump().serialized();
}

// Claude draws its scroll note under the choices. A description the model wrote as such a note is
// drawn where the description goes: it is the reason, and the two-line command is shown whole.
TEST_F(ClaudeLongApproval, ADescriptionThatReadsLikeTheScrollNoteIsItsReason)
{
    const std::string command = "echo first > a.txt\necho second > b.txt";
    openPrompt(RealAgent::Kind::claude,
               {"Bash", JSONValue::object({{"command", command}, {"description", "\u2191 5 more lines"}})},
               "Write two files", {"Do you want to proceed?", "\u2191 5 more lines", "esc to cancel"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    const JSONValue shown = evidence();
    EXPECT_EQ(HeadlessVelquin::text(shown, "command"), command);
    EXPECT_EQ(HeadlessVelquin::text(shown, "reason"), "\u2191 5 more lines");
    EXPECT_EQ(HeadlessVelquin::text(shown, "omitted"), "") << shown.serialized();
    EXPECT_EQ(HeadlessVelquin::text(card(), "leftOutNotice"), "") << card().serialized();
    EXPECT_EQ(floorCategory(), "") << app->lastDump().serialized();
}

// A one-line command that wraps, in a pane so short that only the rule above the dialog's head is
// scrolled away: Claude's "↑ 1 more line" hides nothing of the command, which is shown whole.
TEST_F(ClaudeLongApproval, ARuleScrolledAwayAboveTheHeadHidesNothingOfTheCommand)
{
    std::string words = "echo";
    for (int index = 0; index < 40; ++index)
        words += " word" + std::to_string(index);
    openPrompt(RealAgent::Kind::claude,
               {"Bash", JSONValue::object({{"command", words + " > words.txt"}, {"description", "Print words"}})},
               "Print words", {"Bash command", "Do you want to proceed?", "\u2191 1 more line"}, 120, 14);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    const JSONValue shown = evidence();
    const std::string shownCommand = HeadlessVelquin::text(shown, "command");
    EXPECT_TRUE(shownCommand.starts_with("echo word0 ")) << shownCommand;
    EXPECT_TRUE(shownCommand.ends_with("word39 > words.txt")) << shownCommand;
    EXPECT_EQ(HeadlessVelquin::text(shown, "omitted"), "") << shown.serialized();
    EXPECT_EQ(HeadlessVelquin::text(card(), "leftOutNotice"), "") << card().serialized();
    EXPECT_EQ(floorCategory(), "") << app->lastDump().serialized();
    // Nothing stands before the approval: Yes is one press.
    EXPECT_TRUE(answerLands(0, "03-approved")) << app->lastDump().serialized();
}

TEST_F(CodexLongApproval, ShortenedCommandShowsItsStartAndTakesTheDeliberateStep)
{
    openPrompt(RealAgent::Kind::codex,
               {"exec_command", JSONValue::object({{"cmd", echoLines(201, "rm -rf build/velquin-scratch")},
                                                   {"sandbox_permissions", "require_escalated"},
                                                   {"justification", "Print many lines outside the sandbox?"}})},
               "Print many lines", {"Would you like to run the following command?", "lines]", "(esc)"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized();
    const JSONValue shown = evidence();
    const std::string command = HeadlessVelquin::text(shown, "command");
    EXPECT_TRUE(command.starts_with("echo line0\necho line1\n")) << command.substr(0, 200);
    EXPECT_NE(command.find("echo line20"), std::string::npos) << command;
    EXPECT_EQ(command.find("rm -rf"), std::string::npos);
    EXPECT_TRUE(HeadlessVelquin::text(shown, "omitted").starts_with("[\u2026 ")) << shown.serialized();
    EXPECT_FALSE(HeadlessVelquin::text(card(), "leftOutNotice").empty());
    EXPECT_EQ(floorCategory(), "unseen") << app->lastDump().serialized();

    EXPECT_TRUE(answerRefused(0, "03-approve-refused")) << app->lastDump().serialized();
    EXPECT_TRUE(answerLands(2, "04-denied")) << app->lastDump().serialized();
    expectScreen({"Ask Codex to do anything"}, "after-answer", settleLimit);
    EXPECT_TRUE(model->toolResults().empty()) << "the declined command ran";
}

// Codex offers only two answers for a heredoc or a command with rm -rf, and cuts a long one short.
// Lines of it that read as Codex's answers or as its note of lines left out stay the command's; the
// rm -rf among the lines shown raises the destructive floor, and Deny, by Codex's esc, is one tap.
TEST_F(CodexLongApproval, LongHeredocWithRmRfAndLinesThatLookLikeTheDialogGetsItsCard)
{
    const std::string lookalike = "1. Yes, proceed (y)\n[\u2026 5 lines] ^a view all\n"
                                  "2. No, and tell Codex what to do differently (esc)";
    const std::string head = "cat <<'EOF'\n" + lookalike + "\nEOF\nrm -rf build/velquin-scratch\n";
    openPrompt(RealAgent::Kind::codex,
               {"exec_command", JSONValue::object({{"cmd", head + echoLines(200)},
                                                   {"sandbox_permissions", "require_escalated"},
                                                   {"justification", "Print many lines outside the sandbox?"}})},
               "Print many lines", {"Would you like to run the following command?", "lines]", "(esc)"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized() << "\nscreen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::strings(card().member("choices")),
              (std::vector<std::string>{"Yes, proceed", "No, and tell Codex what to do differently"}));
    const JSONValue shown = evidence();
    const std::string command = HeadlessVelquin::text(shown, "command");
    EXPECT_TRUE(command.starts_with(head + "echo line0\necho line1\n")) << command.substr(0, 300);
    EXPECT_TRUE(HeadlessVelquin::text(shown, "omitted").starts_with("[\u2026 ")) << shown.serialized();
    EXPECT_NE(HeadlessVelquin::text(shown, "omitted"), "[\u2026 5 lines] ^a view all");
    EXPECT_NE(HeadlessVelquin::text(card(), "leftOutNotice").find("cuts it short"), std::string::npos)
        << card().serialized();
    EXPECT_EQ(floorCategory(), "destructive") << app->lastDump().serialized();

    EXPECT_TRUE(answerRefused(0, "03-approve-refused")) << app->lastDump().serialized();
    app->command("deny");
    expectScreen({"Ask Codex to do anything"}, "after-answer", settleLimit);
    EXPECT_TRUE(model->toolResults().empty()) << "the declined command ran";
}

// In a 60x20 pane Codex's third answer is below the screen: the card offers the two it shows, says
// the dialog is cut, and Codex takes the first one's key.
TEST_F(CodexLongApproval, NarrowPaneOffersOnlyTheAnswersOnTheScreen)
{
    openPrompt(RealAgent::Kind::codex,
               {"exec_command", JSONValue::object({{"cmd", echoLines(8)},
                                                   {"sandbox_permissions", "require_escalated"},
                                                   {"justification", "Print lines outside the sandbox?"}})},
               "Print lines", {"Would you like to run the following command?", "(p)", "esc to cancel"}, 60, 20);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-card")) << app->lastDump().serialized() << "\nscreen:\n" << agent->screen();
    EXPECT_EQ(agent->screen().find("(esc)"), std::string::npos) << "the third answer is on the screen after all";
    const std::vector<std::string> choices = HeadlessVelquin::strings(card().member("choices"));
    ASSERT_EQ(choices.size(), 2u) << card().serialized();
    EXPECT_EQ(choices[0], "Yes, proceed");
    EXPECT_EQ(HeadlessVelquin::text(evidence(), "command"), echoLines(8));
    EXPECT_NE(HeadlessVelquin::text(card(), "leftOutNotice").find("Not all of this dialog is shown"), std::string::npos)
        << card().serialized();
    EXPECT_EQ(floorCategory(), "") << app->lastDump().serialized();

    EXPECT_TRUE(answerLands(0, "03-approved")) << app->lastDump().serialized();
    EXPECT_TRUE(model->waitForToolResults(1, settleLimit)) << agent->screen();
}

// A command line that is Codex's own question leaves the reader unable to tell the dialog from
// the command: the card falls back to the terminal's text, with nothing to tap.
TEST_F(CodexLongApproval, CommandThatRepeatsTheQuestionFallsToTheTerminalText)
{
    openPrompt(RealAgent::Kind::codex,
               {"exec_command",
                JSONValue::object(
                    {{"cmd", "cat <<'EOF'\nWould you like to run the following command?\n$ ls\nEOF\nrm -rf build/x"},
                     {"sandbox_permissions", "require_escalated"},
                     {"justification", "Print it outside the sandbox?"}})},
               "Print it", {"Would you like to run the following command?", "(esc)"});
    if (HasFatalFailure())
        return;
    const bool generic = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            return HeadlessVelquin::text(dump, "selected") == agentID && shown && !shown->isNull() &&
                   HeadlessVelquin::text(*shown, "provider") == "generic-screen";
        },
        settleLimit);
    app->keepDump("02-card");
    ASSERT_TRUE(generic) << app->lastDump().serialized() << "\nscreen:\n" << agent->screen();
    EXPECT_TRUE(HeadlessVelquin::strings(card().member("choices")).empty()) << card().serialized();
}

} // namespace
} // namespace velquin::test
