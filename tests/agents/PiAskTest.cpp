// pi with Velquin's extension installed, in one run of three asks. The model calls ask_user: the
// question is published (the pane token and the details file), the card shows it with its
// recommended choice, the person answers from the card, and the model receives that answer as the
// tool's result. It asks again and the person presses Esc in the pane: the ask is withdrawn and the
// card lets it go. Then a person's own extension asks before a command through pi's dialog (rows
// without numbers, "↑↓ navigate"): the card reads it from the screen and answers with arrow
// moves and Enter, since digits do nothing there. And the same extension's question without options,
// and a person's own extension asking for a line of text, through pi's text-input dialog: the card
// reads it, and the person's reply reaches the tool's result exactly, character for character.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

const std::string firstQuestion = "Which colour should the banner be?";
const std::string secondQuestion = "Shall I also update the footer?";
const std::string command = "echo velquin-ran > ran.txt";

class PiAsk : public AgentAnswerFixture {
protected:
    // The details files the extension has published and not withdrawn.
    std::vector<std::filesystem::path> publishedAsks() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(agent->piAgentFolder() / "velquin/asks", error))
            if (entry.path().extension() == ".json")
                files.push_back(entry.path());
        return files;
    }

    std::string paneToken() const
    {
        const std::optional<JSONValue> pane = herdr->snapshotPane(agent->pane().paneID);
        const JSONValue *tokens = pane ? pane->member("tokens") : nullptr;
        const JSONValue *token = tokens ? tokens->member("nh") : nullptr;
        return token && token->stringValue() ? *token->stringValue() : std::string();
    }

    // Waits until the card shows the prompt titled `title`; keeps the dump and screen as `name`.
    bool waitForTitle(const std::string &name, const std::string &title)
    {
        const bool shown = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *shown = dump.member("interaction");
                return shown && !shown->isNull() && HeadlessVelquin::text(*shown, "title") == title &&
                       !HeadlessVelquin::strings(shown->member("choices")).empty();
            },
            settleLimit);
        app->keepDump(name);
        agent->keepScreens(output, name + "-screen");
        return shown;
    }
};

TEST_F(PiAsk, TheCardShowsPublishedAsksAndPisOwnDialogAndPiReceivesEachAnswer)
{
    velquinPiExtension = true;
    // pi's asks are read for this machine's own herdr session.
    asDefaultSession = true;
    start(
        RealAgent::Kind::pi,
        {{"ask_user", JSONValue::object({{"question", firstQuestion},
                                         {"header", "Banner"},
                                         {"options", JSONValue::array({"Red", "Green", "Blue"})},
                                         {"recommended", 1}})},
         {"ask_user", JSONValue::object({{"question", secondQuestion}, {"options", JSONValue::array({"Yes", "No"})}})},
         {"bash", JSONValue::object({{"command", command}})}},
        "Ask me about the banner");
    if (HasFatalFailure())
        return;
    expectScreen({firstQuestion, "Green (Recommended)", "navigate"}, "01-first-ask");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(publishedAsks().size(), 1u) << "the open question has no details file";
    EXPECT_EQ(paneToken().rfind("v1:", 0), 0u) << "the pane carries no ask token: \"" << paneToken() << "\"";

    // The published question, and its recommended choice, on the card.
    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForTitle("02-first-card", firstQuestion))
        << "the card shows no prompt for the published question: " << app->lastDump().serialized();
    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "provider"), "pi-screen") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "header"), "Banner");
    EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
              (std::vector<std::string>{"Red", "Green (Recommended)", "Blue"}));
    const JSONValue *recommended = app->lastDump().member("recommended");
    EXPECT_TRUE(recommended && recommended->serialized() == "1") << app->lastDump().serialized();
    const std::vector<std::string> rows = HeadlessVelquin::strings(app->lastDump().member("board")->member("needsYou"));
    ASSERT_EQ(rows.size(), 1u) << app->lastDump().serialized();
    EXPECT_NE(rows.front().find(firstQuestion), std::string::npos)
        << "the board row does not name the ask: " << rows.front();

    app->command("choose", "1");
    std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "03-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the answer; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"), "The person answered: Green")
        << results->front().serialized();

    // The second question, dismissed with Esc in the pane: withdrawn everywhere, the card lets it go.
    expectScreen({secondQuestion, "navigate"}, "04-second-ask", settleLimit);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForTitle("04-second-card", secondQuestion))
        << "the card did not move to the second question: " << app->lastDump().serialized();
    herdr->sendKeys(agent->pane().paneID, {"esc"});
    results = model->waitForToolResults(2, settleLimit);
    ASSERT_TRUE(results) << "pi never reported the dismissed question; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->back(), "text"), "The person dismissed the question without answering.");
    const bool letGo = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            return !shown || shown->isNull() || HeadlessVelquin::text(*shown, "title") != secondQuestion;
        },
        settleLimit);
    app->keepDump("05-dismissed");
    EXPECT_TRUE(letGo) << "the card kept the withdrawn question: " << app->lastDump().serialized();

    // A person's own extension asks through pi's dialog; only arrows and Enter answer it.
    expectScreen({"Run this command?", "\u2192 Allow", "Block", "navigate"}, "06-command-ask", settleLimit);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(publishedAsks().empty()) << "a withdrawn question left its details file";
    EXPECT_EQ(paneToken(), "") << "a withdrawn question left its token";
    ASSERT_TRUE(waitForTitle("06-command-card", command))
        << "the card does not read pi's dialog: " << app->lastDump().serialized();
    const JSONValue dialog = card();
    EXPECT_EQ(HeadlessVelquin::text(dialog, "header"), "Run this command?");
    EXPECT_EQ(HeadlessVelquin::strings(dialog.member("choices")), (std::vector<std::string>{"Allow", "Block"}));
    const JSONValue *cursor = dialog.member("cursor");
    EXPECT_TRUE(cursor && cursor->serialized() == "0")
        << "the card misses the dialog's cursor: " << dialog.serialized();
    app->command("choose", "1");
    results = model->waitForToolResults(3, settleLimit);
    agent->keepScreens(output, "07-blocked-screen");
    ASSERT_TRUE(results) << "pi never sent the blocked command's result; screen:\n" << agent->screen();
    EXPECT_NE(HeadlessVelquin::text(results->back(), "text").find("Blocked by the person"), std::string::npos)
        << results->back().serialized();
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the blocked command ran";
}

TEST_F(PiAsk, PisTextInputDialogIsReadAndTheReplyTypedOnTheCardReachesPiExactly)
{
    const std::string question = "What should the release be called?";
    const std::string title = "Name the branch for this work";
    // Words, punctuation, quotes, accents, a sign and wide characters.
    const std::string release =
        "Ship it \u2014 \u201Cv2.0\u201D, fa\u00E7ade & na\u00EFve caf\u00E9: 100% \u2713 \u65E5\u672C";
    const std::string branch = "feature/rel-2 (\u00E9t\u00E9) #42 'quick' fix!";
    velquinPiExtension = true;
    asDefaultSession = true;
    start(RealAgent::Kind::pi,
          {{"ask_user", JSONValue::object({{"question", question}, {"header", "Release"}})},
           {"ask_text", JSONValue::object({{"title", title}})}},
          "Ask me about the release");
    if (HasFatalFailure())
        return;
    expectScreen({question, "enter submit"}, "01-input-ask");
    if (HasFatalFailure())
        return;

    openApp();
    if (HasFatalFailure())
        return;
    const auto titled = [](const std::string &wanted) {
        return [wanted](const JSONValue &shown) { return HeadlessVelquin::text(shown, "title") == wanted; };
    };
    ASSERT_TRUE(waitForCardWhere("02-input-card", titled(question)))
        << "the card does not read pi's text input: " << app->lastDump().serialized();
    JSONValue shown = card();
    EXPECT_EQ(HeadlessVelquin::text(shown, "provider"), "pi-screen") << shown.serialized();
    EXPECT_EQ(HeadlessVelquin::text(shown, "header"), "Release");
    app->command("text", release);
    // Refused before, as the prompt was read as no prompt at all.
    ASSERT_NO_THROW(app->command("send-text")) << app->lastDump().serialized();
    std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "03-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the answer; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"), "The person answered: " + release);

    // A person's own extension, through ctx.ui.input.
    expectScreen({title, "enter submit"}, "04-own-input", settleLimit);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCardWhere("04-own-card", titled(title))) << app->lastDump().serialized();
    app->command("text", branch);
    ASSERT_NO_THROW(app->command("send-text")) << app->lastDump().serialized();
    results = model->waitForToolResults(2, settleLimit);
    agent->keepScreens(output, "05-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the typed text; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->back(), "text"), "The person typed [" + branch + "]");
}

// A heading holding one unbroken token of 10,000 characters, which pi breaks where its rows are full,
// between words it wraps at a space: the card joins the rows as pi split them and shows the heading as
// it was asked, character for character.
TEST_F(PiAsk, AHeadingWithALongTokenComesBackAsItWasAsked)
{
    velquinPiExtension = true;
    asDefaultSession = true;
    std::string heading = "Key: ";
    for (std::size_t index = 0; index < 10000; ++index)
        heading += static_cast<char>('a' + index % 26);
    heading += " ends the heading";
    // Tall enough for every row of the dialog.
    start(RealAgent::Kind::pi,
          {{"ask_user",
            JSONValue::object(
                {{"question", firstQuestion}, {"header", heading}, {"options", JSONValue::array({"Red", "Green"})}})}},
          "Ask me about the banner", 120, 110);
    if (HasFatalFailure())
        return;
    expectScreen({firstQuestion, "\u2192 Red", "navigate"}, "01-long-heading");
    if (HasFatalFailure())
        return;
    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForTitle("02-long-heading-card", firstQuestion)) << app->lastDump().serialized();
    const std::string header = HeadlessVelquin::text(card(), "header");
    EXPECT_EQ(header.size(), heading.size());
    EXPECT_TRUE(header == heading) << "the heading read differs from the one asked";
}

} // namespace
} // namespace velquin::test
