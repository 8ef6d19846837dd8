// Claude Code asks the person questions with its AskUserQuestion tool: one question, two questions
// with a review step before they go, and a question with several answers. One Claude run asks all
// three in turn; each is answered from Velquin's card. The card must show what Claude shows (the
// question, its header, the step, the choices and their descriptions, the review's whole summary)
// and Claude must pass the person's answers on to the model.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

JSONValue option(const std::string &label, const std::string &description)
{
    return JSONValue::object({{"label", label}, {"description", description}});
}

JSONValue question(const std::string &text, const std::string &header, std::vector<JSONValue> options,
                   bool multiSelect = false)
{
    return JSONValue::object({{"question", text},
                              {"header", header},
                              {"options", JSONValue(std::move(options))},
                              {"multiSelect", multiSelect}});
}

ScriptedModel::Call ask(std::vector<JSONValue> questions)
{
    return {"AskUserQuestion", JSONValue::object({{"questions", JSONValue(std::move(questions))}})};
}

// Long enough to wrap on a card beside a pane of 120 columns.
const std::string longLabel = "SQLite in a single file next to the service, copied along with every backup";

// Questions of more than one row, which Claude draws behind its gutter. The last one is one line that
// wraps at 120 columns.
const std::string threeParagraphs =
    "The migration touches three tables.\n\nThe second one is large and locks for minutes.\n\nShould it run tonight?";
const std::string twoLines = "The migration touches three tables.\nShould it run tonight?";
const std::string wrappedLine = "Should the migration that touches the orders, invoices and customers tables run "
                                "tonight during the maintenance window, or wait until Monday when the team is back "
                                "and can watch it closely?";

std::vector<JSONValue> shipOrWait()
{
    return {option("Ship it", "Go ahead today"), option("Wait", "Hold until Monday")};
}

class ClaudeQuestion : public AgentAnswerFixture {
protected:
    bool waitForQuestion(const std::string &name, const std::string &title)
    {
        const bool shown = waitForCardWhere(
            name, [&](const JSONValue &shown) { return HeadlessVelquin::text(shown, "title") == title; });
        EXPECT_TRUE(shown) << "the card never showed \"" << title << "\": " << app->lastDump().serialized()
                           << "\nscreen:\n"
                           << agent->screen();
        return shown;
    }

    // Sends `action` and waits until the app has sent the keys and is ready for the next answer
    // (the card takes none while the last one settles), with no refusal.
    void act(const std::string &action, const std::string &argument, const std::string &name)
    {
        const std::size_t sendsBefore = sends();
        app->command(action, argument);
        const bool sent = app->dumpReaches(
            [&](const JSONValue &dump) {
                // Idle, or with no prompt left once the agent moved on.
                const std::string phase = HeadlessVelquin::text(dump, "phase");
                return sends() > sendsBefore && (phase == "idle" || phase.empty());
            },
            10s);
        app->keepDump(name);
        EXPECT_TRUE(sent) << action << " " << argument << " sent nothing: " << app->lastDump().serialized();
        EXPECT_TRUE(HeadlessVelquin::text(app->lastDump(), "refusal").empty()) << app->lastDump().serialized();
    }

    // How many sends of keys or text reached the stand-in.
    std::size_t sends() const
    {
        std::size_t count = 0;
        for (const TmuxHerdr::LoggedRequest &entry : herdr->requestLog())
            count += entry.method == "pane.send_keys" || entry.method == "pane.send_text";
        return count;
    }

    std::string answerText(std::size_t results)
    {
        const std::optional<std::vector<JSONValue>> answered = model->waitForToolResults(results, settleLimit);
        EXPECT_TRUE(answered) << "Claude never passed the answers on; screen:\n" << agent->screen();
        return answered ? HeadlessVelquin::text(answered->back(), "text") : std::string();
    }
};

TEST_F(ClaudeQuestion, TheCardShowsEachAskAsClaudeDoesAndClaudeReceivesThePersonsAnswers)
{
    start(RealAgent::Kind::claude,
          {ask({question("Which database should the service use?", "Database",
                         {option("PostgreSQL", "A server of its own, shared with the other services"),
                          option(longLabel, "Nothing to run; the file lives beside the code")})}),
           ask({question("Which region should get the new index first?", "Region",
                         {option("eu-west", "Lowest traffic at night"), option("us-east", "Largest region")}),
                question("How much traffic should move in the first step?", "Traffic",
                         {option("5%", "For one hour"), option("25%", "For ten minutes")})}),
           ask({question("Which checks should run before a release?", "Checks",
                         {option("Lint", "Style and static checks"), option("Unit tests", "The fast suite"),
                          option("Integration tests", "Against a real database")},
                         true)}),
           ask({question(threeParagraphs, "Plan", shipOrWait())}), ask({question(twoLines, "Plan", shipOrWait())}),
           ask({question(wrappedLine, "Plan", shipOrWait())})},
          "Ask me what you need to know");
    if (HasFatalFailure())
        return;
    expectScreen({"Which database should the service use?"}, "single-prompt");
    if (HasFatalFailure())
        return;
    openApp();
    if (HasFatalFailure())
        return;

    // One question: its header, its choices with their descriptions, the long one whole.
    if (!waitForQuestion("02-single-card", "Which database should the service use?"))
        return;
    {
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "question") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Database") << interaction.serialized();
        const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
        const std::vector<std::string> descriptions = HeadlessVelquin::strings(interaction.member("descriptions"));
        ASSERT_GE(choices.size(), 2u) << interaction.serialized();
        EXPECT_EQ(choices[0], "PostgreSQL");
        EXPECT_EQ(choices[1], longLabel);
        EXPECT_EQ(descriptions[0], "A server of its own, shared with the other services");
        EXPECT_EQ(descriptions[1], "Nothing to run; the file lives beside the code");
    }
    act("choose", "1", "03-single-answered");
    EXPECT_NE(answerText(1).find("\"Which database should the service use?\"=\"" + longLabel + "\""), std::string::npos)
        << model->toolResults().back().serialized();

    // Two questions: the step and the header of each, then the review with both answers.
    if (!waitForQuestion("04-first-of-two", "Which region should get the new index first?"))
        return;
    {
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Region") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "step"), "Question 1 of 2") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")).at(1), "us-east");
    }
    act("choose", "1", "05-first-answered");
    if (!waitForQuestion("06-second-of-two", "How much traffic should move in the first step?"))
        return;
    {
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Traffic") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "step"), "Question 2 of 2") << interaction.serialized();
    }
    act("choose", "0", "07-second-answered");
    ASSERT_TRUE(waitForCardWhere(
        "08-review", [](const JSONValue &shown) { return HeadlessVelquin::text(shown, "kind") == "reviewSubmit"; }))
        << app->lastDump().serialized() << "\nscreen:\n"
        << agent->screen();
    {
        const JSONValue interaction = card();
        const std::string summary = HeadlessVelquin::text(interaction, "body");
        // Claude sums the answers up by the questions' headers.
        EXPECT_EQ(summary, "Region: us-east\nTraffic: 5%") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "step"), "Review \u00B7 2 answers") << interaction.serialized();
        EXPECT_TRUE(interaction.member("showsSubmit")->boolValue().value_or(false)) << interaction.serialized();
    }
    act("submit", "", "09-review-submitted");
    const std::string both = answerText(2);
    EXPECT_NE(both.find("\"Which region should get the new index first?\"=\"us-east\""), std::string::npos) << both;
    EXPECT_NE(both.find("\"How much traffic should move in the first step?\"=\"5%\""), std::string::npos) << both;

    // Several answers: two boxes ticked, then the card's submit.
    if (!waitForQuestion("10-multi-card", "Which checks should run before a release?"))
        return;
    {
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Checks") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "mechanism"), "multiSelect") << interaction.serialized();
        EXPECT_TRUE(interaction.member("showsSubmit")->boolValue().value_or(false)) << interaction.serialized();
    }
    act("check", "0 on", "11-multi-first");
    ASSERT_TRUE(waitForCardWhere("12-multi-checked", [](const JSONValue &shown) {
        return HeadlessVelquin::text(shown, "title") == "Which checks should run before a release?" &&
               HeadlessVelquin::strings(shown.member("checked")) == std::vector<std::string>{"0"};
    })) << app->lastDump().serialized();
    act("check", "2 on", "13-multi-second");
    act("submit", "", "14-multi-submitted");
    const std::string many = answerText(3);
    EXPECT_NE(many.find("\"Which checks should run before a release?\"=\"Lint, Integration tests\""), std::string::npos)
        << many;

    // Behind the gutter: every row of the question, paragraphs kept, with its header; one press answers.
    std::size_t answered = 3;
    for (const std::string &text : {threeParagraphs, twoLines, wrappedLine}) {
        const std::string name = "15-gutter-" + std::to_string(answered - 2);
        if (!waitForQuestion(name, text))
            return;
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "question") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Plan") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")).at(0), "Ship it");
        act("choose", "1", name + "-answered");
        EXPECT_NE(answerText(++answered).find("\"Wait\""), std::string::npos)
            << model->toolResults().back().serialized();
    }
}

// The model marks Claude's first option "(Recommended)", as models do: the card takes that option as
// the recommended answer, and the send-recommended key, with nothing typed, sends it; Claude passes
// the person's answer on.
TEST_F(ClaudeQuestion, TheSendRecommendedKeySendsTheOptionClaudeShowsAsRecommended)
{
    start(RealAgent::Kind::claude,
          {ask({question("Which database should the service use?", "Database",
                         {option("PostgreSQL (Recommended)", "A server of its own"),
                          option("SQLite", "A file beside the code")})})},
          "Ask me what you need to know");
    if (HasFatalFailure())
        return;
    expectScreen({"Which database should the service use?", "(Recommended)"}, "marked-prompt");
    if (HasFatalFailure())
        return;
    openApp();
    if (HasFatalFailure())
        return;
    if (!waitForQuestion("02-marked-card", "Which database should the service use?"))
        return;
    EXPECT_EQ(HeadlessVelquin::strings(card().member("choices")).at(0), "PostgreSQL (Recommended)")
        << card().serialized();
    const JSONValue *recommended = app->lastDump().member("recommended");
    EXPECT_TRUE(recommended && recommended->serialized() == "0") << app->lastDump().serialized();

    act("hotkey-send", "", "03-recommended-sent");
    const std::string answer = answerText(1);
    EXPECT_NE(answer.find("\"Which database should the service use?\"=\"PostgreSQL"), std::string::npos) << answer;
}

// Paragraphs of a question about the service's database; the last one asks it.
std::string databaseQuestion(std::size_t paragraphs, const std::string &asks)
{
    const std::vector<std::string> context{
        "The service stores every order, invoice and refund of the shop: about forty million rows today, a million "
        "more each month, and twice that in the weeks before the holidays, when the shop sells the most and the "
        "finance team runs its reports against the same tables every night.",
        "PostgreSQL is what the other services already run. The team knows it well, the backups and the monitoring "
        "are in place, and the on-call rota covers it; it keeps the orders for 3 years and answers reads fast, though "
        "it needs a server of its own and someone to look after it.",
        "SQLite needs no server at all and lives in one file beside the code, but every write waits for the one "
        "before it, and the nightly import writes several million rows in one go.",
        "The backups run at two in the morning and have to finish before the import starts at four.",
        "Whatever we pick has to be running before the launch on Monday."};
    std::vector<std::string> shown(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(paragraphs - 1));
    shown.push_back(asks);
    std::string joined;
    for (const std::string &paragraph : shown)
        joined += (joined.empty() ? "" : "\n\n") + paragraph;
    return joined;
}

std::vector<JSONValue> serverOrFile()
{
    return {option("PostgreSQL", "A server of its own"), option("SQLite", "A file beside the code")};
}

// Claude's note under its choices that it scrolled its dialog: "↑ 6 more lines"; empty without one.
std::string scrollNoteOn(const std::string &screen)
{
    const std::size_t arrow = screen.find("\u2191 ");
    if (arrow == std::string::npos)
        return {};
    const std::size_t end = screen.find(" more line", arrow);
    const std::size_t lineEnd = screen.find('\n', arrow);
    if (end == std::string::npos || end > lineEnd)
        return {};
    const std::string note = screen.substr(arrow, lineEnd - arrow);
    return note.substr(0, note.find_last_not_of(' ') + 1);
}

// Rows of a plan, each begun with an ellipsis of the model's own, and the question under them.
std::string ellipsisRows()
{
    std::string rows;
    for (int step = 1; step <= 20; ++step)
        rows += "\u2026then step " + std::to_string(step) + " of the migration runs on its own.\n";
    return rows + "Which database should the archive use?";
}

// In a pane of 80x24, Claude draws a question of four paragraphs with its "Ask · Database" row at the
// pane's top; of five it scrolls away only the dialog's head, the rule, that row and the blank row
// under it ("↑ 3 more lines"), and every row of the question is on the screen; of six it scrolls away
// rows of the question too: the last rows of its text, the choices, and its note that the rows above
// are not shown. The card shows the first with its header, the second whole with no header, and the
// third as the part of the question it is, with Claude's own note quoted above its choices; a part
// whose first row begins with an ellipsis of its own is not given a second one.
TEST_F(ClaudeQuestion, AQuestionTallerThanThePaneIsShownAsClaudeShowsIt)
{
    const std::string four = databaseQuestion(4, "Which database should the service use?");
    // Two rows more than the four: one paragraph of one row.
    std::string five = databaseQuestion(4, "Which database should the ledger use?");
    five.insert(five.rfind("\n\n"), "\n\nWhatever we pick has to be running before the launch on Monday.");
    const std::string six = databaseQuestion(6, "Which database should the billing service use?");
    const std::string plan = ellipsisRows();
    start(RealAgent::Kind::claude,
          {ask({question(four, "Database", serverOrFile())}), ask({question(five, "Database", serverOrFile())}),
           ask({question(six, "Database", serverOrFile())}), ask({question(plan, "Database", serverOrFile())})},
          "Ask me what you need to know", 80, 24);
    if (HasFatalFailure())
        return;
    expectScreen({"Which database should the service use?"}, "four-paragraphs");
    if (HasFatalFailure())
        return;
    openApp();
    if (HasFatalFailure())
        return;

    if (!waitForQuestion("02-four-paragraphs", four))
        return;
    {
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Database") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "leftOutNotice"), "") << interaction.serialized();
    }
    act("choose", "1", "03-four-answered");
    EXPECT_NE(answerText(1).find("=\"SQLite\""), std::string::npos) << model->toolResults().back().serialized();

    // Only the head scrolled away: the whole question, and nothing said to be left out.
    if (!waitForQuestion("04-five-paragraphs", five))
        return;
    {
        const std::string screen = agent->screen();
        ASSERT_EQ(scrollNoteOn(screen), "\u2191 3 more lines") << screen;
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "leftOutNotice"), "") << interaction.serialized();
    }
    act("choose", "1", "05-five-answered");
    EXPECT_NE(answerText(2).find("=\"SQLite\""), std::string::npos) << model->toolResults().back().serialized();

    const std::string asks = "Which database should the billing service use?";
    const bool shown = waitForCardWhere("06-six-paragraphs", [&](const JSONValue &shown) {
        return HeadlessVelquin::text(shown, "title").ends_with(asks);
    });
    ASSERT_TRUE(shown) << app->lastDump().serialized() << "\nscreen:\n" << agent->screen();
    {
        const std::string screen = agent->screen();
        const std::string note = scrollNoteOn(screen);
        ASSERT_FALSE(note.empty()) << "Claude drew the whole question:\n" << screen;
        const JSONValue interaction = card();
        const std::string title = HeadlessVelquin::text(interaction, "title");
        EXPECT_TRUE(title.starts_with("\u2026")) << "a part shown as the whole question: " << title;
        EXPECT_TRUE(six.ends_with(title.substr(std::string("\u2026").size()))) << title;
        const std::string notice = HeadlessVelquin::text(interaction, "leftOutNotice");
        EXPECT_TRUE(notice.starts_with("Not all of this question is shown")) << notice;
        EXPECT_NE(notice.find("\u201C" + note + "\u201D"), std::string::npos) << notice << "\nscreen:\n" << screen;
    }
    act("choose", "0", "07-six-answered");
    EXPECT_NE(answerText(3).find("=\"PostgreSQL\""), std::string::npos) << model->toolResults().back().serialized();

    const std::string archive = "Which database should the archive use?";
    ASSERT_TRUE(waitForCardWhere(
        "08-ellipsis-rows",
        [&](const JSONValue &shown) { return HeadlessVelquin::text(shown, "title").ends_with(archive); }))
        << app->lastDump().serialized() << "\nscreen:\n"
        << agent->screen();
    {
        const std::string screen = agent->screen();
        ASSERT_FALSE(scrollNoteOn(screen).empty()) << "Claude drew the whole question:\n" << screen;
        const JSONValue interaction = card();
        const std::string title = HeadlessVelquin::text(interaction, "title");
        EXPECT_TRUE(title.starts_with("\u2026then step ")) << title;
        EXPECT_TRUE(plan.ends_with(title)) << title;
        EXPECT_TRUE(
            HeadlessVelquin::text(interaction, "leftOutNotice").starts_with("Not all of this question is shown"))
            << interaction.serialized();
    }
    act("choose", "0", "09-ellipsis-answered");
    EXPECT_NE(answerText(4).find("=\"PostgreSQL\""), std::string::npos) << model->toolResults().back().serialized();
}

} // namespace
} // namespace velquin::test
