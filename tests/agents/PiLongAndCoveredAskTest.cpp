// Today's pi with Velquin's extension, on screens of its own. A question of twelve options is drawn
// ten at a time, the recommended one past the first ten: the card offers all twelve from the list the
// extension published, says how many are off pi's screen, and each press reaches exactly the option
// it names, before and after pi's window scrolls. A dialog taller than its pane, whose hint falls
// below the pane's last row, is read from the rows pi draws and, where the list is published, offered
// whole; one label pi wraps over many rows is read as the one label it is. And on a first start pi's
// intro stands over the question the extension published, and pi never draws the question while it
// is up: the card says so, and what Escape does there, and sends nothing, until the person's own
// Escape in the terminal dismisses the question as said and a second one closes the intro. In a
// session that knows the ask only by its token the card says the same.
// Where the published list's hidden rows are not pi's own, a pick off pi's screen moves pi's cursor
// but is confirmed only when the row under it reads as the option picked: else the card says where
// the cursor went, and nothing is selected.

#include "VelquinApp/AskDetail/InteractionDetailState.h"
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"
#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

const std::string longQuestion = "Which option should I take?";
const std::string scrolledQuestion = "And which one for the footer?";
const std::string coveredQuestion = "Which colour should the banner be?";

std::vector<std::string> twelveOptions()
{
    std::vector<std::string> options;
    for (char letter = 'A'; letter <= 'L'; ++letter)
        options.push_back(std::string("Option ") + letter);
    return options;
}

JSONValue optionsValue()
{
    JSONValue::Array options;
    for (const std::string &option : twelveOptions())
        options.emplace_back(option);
    return JSONValue(std::move(options));
}

// Labels of 200 characters, told apart by their first word, as a model writes them.
std::vector<std::string> fourLongOptions()
{
    const std::string text = "Refactor the configuration loader so that every environment variable is validated "
                             "against the schema before the application starts, reporting each invalid entry with "
                             "its expected type, default value and the documentation link";
    std::vector<std::string> options;
    for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
        std::string label = (std::string(name) + ": " + text).substr(0, 200);
        while (label.back() == ' ')
            label.pop_back();
        options.push_back(std::move(label));
    }
    return options;
}

// One label of 10,000 characters: words, or one unbroken word.
std::string tenThousandCharacters(bool words)
{
    if (!words)
        return std::string(10000, 'x');
    std::string label = "Start";
    for (int n = 0; label.size() < 10000; ++n)
        label += " w" + std::to_string(n);
    return label.substr(0, 10000);
}

JSONValue listed(const std::vector<std::string> &labels)
{
    JSONValue::Array options;
    for (const std::string &label : labels)
        options.emplace_back(label);
    return JSONValue(std::move(options));
}

class PiLongAndCoveredAsk : public AgentAnswerFixture {
protected:
    // pi asks `question` with `options` in a pane of `columns` x `rows`; once its dialog is drawn, the
    // card offers `offered`, with `notice` above them.
    void cardOffers(int columns, int rows, const JSONValue &arguments, const std::string &question,
                    const std::vector<std::string> &offered, const std::string &notice)
    {
        velquinPiExtension = true;
        start(RealAgent::Kind::pi, {{"ask_user", arguments}}, "Ask me which option to take", columns, rows);
        if (HasFatalFailure())
            return;
        expectScreen({question, "\u2192"}, "01-ask");
        if (HasFatalFailure())
            return;
        openApp();
        if (HasFatalFailure())
            return;
        const bool shown = waitForCardWhere("02-card", [&](const JSONValue &card) {
            return HeadlessVelquin::text(card, "title") == question &&
                   HeadlessVelquin::strings(card.member("choices")) == offered;
        });
        ASSERT_TRUE(shown) << "the card does not offer the options: " << app->lastDump().serialized();
        EXPECT_EQ(HeadlessVelquin::text(card(), "leftOutNotice"), notice);
    }

    // The same, and choosing `choose` sends pi that option.
    void answerFromTheCard(int columns, int rows, const JSONValue &arguments, const std::string &question,
                           const std::vector<std::string> &offered, const std::string &notice, std::size_t choose,
                           const std::string &answered)
    {
        cardOffers(columns, rows, arguments, question, offered, notice);
        if (HasFatalFailure())
            return;
        app->command("choose", std::to_string(choose));
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "03-answered-screen");
        ASSERT_TRUE(results) << "pi never sent the answer; screen:\n" << agent->screen();
        EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"), "The person answered: " + answered);
    }

    // pi's intro stands over the question it asks, which is published once the intro is up; the card
    // says so, refuses every answer, and Escape in the terminal does what the card says.
    void questionUnderTheIntro()
    {
        velquinPiExtension = true;
        piStartedBefore = false;
        // pi loads its intro while it sends the prompt, and skips the intro when a dialog opens first:
        // the question comes once the intro is up, as on a person's first start.
        start(RealAgent::Kind::pi,
              {{"ask_user",
                JSONValue::object({{"question", coveredQuestion},
                                   {"options", JSONValue::array({"Red", "Green", "Blue"})},
                                   {"recommended", 1}}),
                "", true}},
              "Ask me about the banner");
        if (HasFatalFailure())
            return;
        expectScreen({"escape to return"}, "01-intro");
        if (HasFatalFailure())
            return;
        model->releaseHeldCalls();
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return paneToken().rfind("v1:", 0) == 0; }, settleLimit))
            << "the question was never published; the model's requests:\n"
            << model->summary();

        openApp();
        if (HasFatalFailure())
            return;
        const bool said = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *shown = dump.member("interaction");
                return HeadlessVelquin::text(dump, "selected") == agentID && shown && !shown->isNull() &&
                       HeadlessVelquin::text(*shown, "leftOutNotice") == introAskNotice;
            },
            settleLimit);
        app->keepDump("02-covered-card");
        agent->keepScreens(output, "02-covered-screen");
        ASSERT_TRUE(said) << "the card does not say the question is under pi's intro: " << app->lastDump().serialized();
        EXPECT_EQ(paneToken().rfind("v1:", 0), 0u) << "the question is not published";
        // The row, and the banner made from it, name the question where it is known and never the drawing.
        const std::vector<std::string> rows =
            HeadlessVelquin::strings(app->lastDump().member("board")->member("needsYou"));
        ASSERT_EQ(rows.size(), 1u) << app->lastDump().serialized();
        EXPECT_NE(
            rows.front().find(asDefaultSession ? coveredQuestion : "pi\u2019s question is hidden under its intro."),
            std::string::npos)
            << rows.front();
        EXPECT_EQ(rows.front().find("\u28FF"), std::string::npos) << rows.front();

        // Nothing leaves the card: not a choice, not the card's Escape.
        for (const std::string command : {"choose", "deny"}) {
            SCOPED_TRACE(command);
            app->command(command, command == "choose" ? "0" : "");
            const bool refused = app->dumpReaches(
                [&](const JSONValue &dump) {
                    return HeadlessVelquin::text(dump, "refusal") == AttentionAnswerGate::introAskRefusal;
                },
                settleLimit);
            EXPECT_TRUE(refused) << app->lastDump().serialized();
        }
        app->keepDump("03-refused");
        EXPECT_TRUE(model->toolResults().empty()) << "an answer reached pi";
        EXPECT_EQ(paneToken().rfind("v1:", 0), 0u) << "the question went away";
        EXPECT_NE(agent->screen().find("escape to return"), std::string::npos) << agent->screen();

        // As the card says: Escape in the terminal dismisses the hidden question, and the intro stays
        // until a second Escape.
        herdr->sendKeys(agent->pane().paneID, {"esc"});
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
        agent->keepScreens(output, "04-escape-screen");
        ASSERT_TRUE(results) << "pi never reported the question; screen:\n" << agent->screen();
        EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"),
                  "The person dismissed the question without answering.");
        EXPECT_NE(agent->screen().find("escape to return"), std::string::npos) << "the first Escape closed the intro:\n"
                                                                               << agent->screen();
        herdr->sendKeys(agent->pane().paneID, {"esc"});
        const bool closed = TmuxHerdr::waitUntil(
            [&] { return agent->screen().find("escape to return") == std::string::npos; }, settleLimit);
        agent->keepScreens(output, "05-second-escape-screen");
        EXPECT_TRUE(closed) << "the second Escape did not close the intro:\n" << agent->screen();
    }

    bool waitForTitle(const std::string &name, const std::string &title, std::size_t choices)
    {
        return waitForCardWhere(name, [&](const JSONValue &shown) {
            return HeadlessVelquin::text(shown, "title") == title &&
                   HeadlessVelquin::strings(shown.member("choices")).size() == choices;
        });
    }
    // Writes the ask's details file anew with these options, as a file written by something else
    // under the ask's id would hold them.
    bool republish(const std::vector<std::string> &options) const
    {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(agent->piAgentFolder() / "velquin/asks", error)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const JSONValue details = JSONValue::parse(text);
            if (!details.objectValue())
                return false;
            JSONValue::Object rewritten = *details.objectValue();
            JSONValue::Array listed;
            for (const std::string &option : options)
                listed.emplace_back(option);
            rewritten["options"] = JSONValue(std::move(listed));
            const std::filesystem::path temporary = entry.path().parent_path() / ".rewritten";
            std::ofstream(temporary) << JSONValue(std::move(rewritten)).serialized();
            std::filesystem::rename(temporary, entry.path(), error);
            return !error;
        }
        return false;
    }
    std::string paneToken() const
    {
        const std::optional<JSONValue> pane = herdr->snapshotPane(agent->pane().paneID);
        const JSONValue *tokens = pane ? pane->member("tokens") : nullptr;
        const JSONValue *token = tokens ? tokens->member("nh") : nullptr;
        return token && token->stringValue() ? *token->stringValue() : std::string();
    }
};

TEST_F(PiLongAndCoveredAsk, EveryOneOfTwelvePublishedOptionsIsAnsweredFromTheCardBeforeAndAfterPisWindowScrolls)
{
    velquinPiExtension = true;
    asDefaultSession = true;
    start(RealAgent::Kind::pi,
          {{"ask_user",
            JSONValue::object({{"question", longQuestion}, {"options", optionsValue()}, {"recommended", 10}})},
           {"ask_user", JSONValue::object({{"question", scrolledQuestion}, {"options", optionsValue()}})}},
          "Ask me which option to take");
    if (HasFatalFailure())
        return;
    expectScreen({longQuestion, "\u2192 Option A", "Option J", "(1/12)"}, "01-first-ask");
    if (HasFatalFailure())
        return;

    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForTitle("02-first-card", longQuestion, 12))
        << "the card does not offer all twelve options: " << app->lastDump().serialized();
    std::vector<std::string> drawn = twelveOptions();
    drawn[10] += " (Recommended)";
    JSONValue shown = card();
    EXPECT_EQ(HeadlessVelquin::strings(shown.member("choices")), drawn) << "\"(1/12)\" is no option";
    EXPECT_EQ(HeadlessVelquin::text(shown, "leftOutNotice"),
              "2 of the agent\u2019s 12 options are off its screen; all 12 are here from the list the agent "
              "published, and a press moves its cursor to the one you pick.");
    const JSONValue *recommended = app->lastDump().member("recommended");
    EXPECT_TRUE(recommended && recommended->serialized() == "10") << app->lastDump().serialized();

    // The recommended option, off pi's screen below its window.
    app->command("choose", "10");
    std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "03-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the answer; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"), "The person answered: Option K");

    // The next question, its window scrolled in the terminal first: the card's cursor follows, and
    // an option now above the window is still reached.
    expectScreen({scrolledQuestion, "(1/12)"}, "04-second-ask", settleLimit);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForTitle("04-second-card", scrolledQuestion, 12)) << app->lastDump().serialized();
    herdr->sendKeys(agent->pane().paneID, {"down", "down", "down", "down", "down", "down", "down"});
    expectScreen({scrolledQuestion, "\u2192 Option H", "(8/12)"}, "05-scrolled", settleLimit);
    if (HasFatalFailure())
        return;
    const bool followed = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *card = dump.member("interaction");
            const JSONValue *cursor = card ? card->member("cursor") : nullptr;
            return cursor && cursor->serialized() == "7" &&
                   HeadlessVelquin::strings(card->member("choices")) == twelveOptions();
        },
        settleLimit);
    app->keepDump("05-scrolled-card");
    ASSERT_TRUE(followed) << "the card does not follow pi's cursor: " << app->lastDump().serialized();
    app->command("choose", "0");
    results = model->waitForToolResults(2, settleLimit);
    agent->keepScreens(output, "06-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the second answer; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->back(), "text"), "The person answered: Option A");
}

TEST_F(PiLongAndCoveredAsk, AnOptionOffPisScreenIsConfirmedOnlyWhereTheRowUnderPisCursorReadsAsIt)
{
    velquinPiExtension = true;
    asDefaultSession = true;
    start(RealAgent::Kind::pi,
          {{"ask_user", JSONValue::object({{"question", longQuestion}, {"options", optionsValue()}})}},
          "Ask me which option to take");
    if (HasFatalFailure())
        return;
    expectScreen({longQuestion, "\u2192 Option A", "Option J", "(1/12)"}, "01-first-ask");
    if (HasFatalFailure())
        return;
    // The rows off pi's screen are listed the other way round.
    std::vector<std::string> published = twelveOptions();
    std::swap(published[10], published[11]);
    ASSERT_TRUE(republish(published)) << "the ask's details file was not found";

    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCardWhere(
        "02-card",
        [&](const JSONValue &shown) { return HeadlessVelquin::strings(shown.member("choices")) == published; }))
        << "the card does not offer the published list: " << app->lastDump().serialized();

    // "Option L", the eleventh published, is pi's row "Option K".
    app->command("choose", "10");
    const std::string refusal = "The cursor was moved to \u201COption K\u201D, not to \u201COption L\u201D: the "
                                "agent\u2019s own list differs from the one it published. Nothing was selected.";
    const bool said = app->dumpReaches(
        [&](const JSONValue &dump) { return HeadlessVelquin::text(dump, "refusal") == refusal; }, settleLimit);
    app->keepDump("03-refused");
    agent->keepScreens(output, "03-refused-screen");
    ASSERT_TRUE(said) << "the card does not say where pi's cursor went: " << app->lastDump().serialized();
    EXPECT_EQ(receiptHeadline(), "") << "a receipt claims the option";
    EXPECT_NE(agent->screen().find("\u2192 Option K"), std::string::npos) << agent->screen();

    // The card shows pi's rows where its cursor stands, still saying why nothing was selected; pi's
    // own "Option L" is picked where pi draws it.
    const std::vector<std::string> all = twelveOptions();
    const std::vector<std::string> drawn(all.begin() + 2, all.end());
    const bool redrawn = app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *shown = dump.member("interaction");
            return shown && !shown->isNull() && HeadlessVelquin::strings(shown->member("choices")) == drawn;
        },
        settleLimit);
    app->keepDump("04-pis-rows");
    ASSERT_TRUE(redrawn) << "the card does not show pi's rows: " << app->lastDump().serialized();
    EXPECT_EQ(HeadlessVelquin::text(app->lastDump(), "refusal"), refusal);
    EXPECT_TRUE(model->toolResults().empty()) << "an answer reached pi";
    app->command("choose", "9");
    const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "05-answered-screen");
    ASSERT_TRUE(results) << "pi never sent the answer; screen:\n" << agent->screen();
    EXPECT_EQ(HeadlessVelquin::text(results->front(), "text"), "The person answered: Option L");
}

TEST_F(PiLongAndCoveredAsk, PisIntroOverAPublishedQuestionIsSaidAndTheCardSendsNothing)
{
    asDefaultSession = true;
    questionUnderTheIntro();
}

// A pinned socket, as in the README's demo: no details file is read, the ask is its token alone.
TEST_F(PiLongAndCoveredAsk, PisIntroOverAQuestionKnownByItsTokenIsSaidTheSame)
{
    asDefaultSession = false;
    questionUnderTheIntro();
}

// Four options of 200 characters under a header at 60x24: pi's hint falls below the pane's last row
// and the last option drawn runs into it. All four are offered from the published list, and the one
// pi draws cut is answered.
TEST_F(PiLongAndCoveredAsk, ADialogTallerThanItsPaneIsAnsweredFromThePublishedList)
{
    asDefaultSession = true;
    const std::vector<std::string> options = fourLongOptions();
    answerFromTheCard(
        60, 24,
        JSONValue::object({{"question", longQuestion}, {"header", "Config loader"}, {"options", listed(options)}}),
        longQuestion, options,
        "1 of the agent\u2019s 4 options is off its screen; all 4 are here from the list the agent "
        "published, and a press moves its cursor to the one you pick.",
        3, options[3]);
}

// The same in a session that reads no details files: the rows pi draws whole are offered.
TEST_F(PiLongAndCoveredAsk, ADialogTallerThanItsPaneOffersTheRowsDrawnWholeWithoutTheList)
{
    asDefaultSession = false;
    const std::vector<std::string> options = fourLongOptions();
    answerFromTheCard(
        60, 24,
        JSONValue::object({{"question", longQuestion}, {"header", "Config loader"}, {"options", listed(options)}}),
        longQuestion, {options[0], options[1], options[2]}, std::string(cutAnswersNotice), 1, options[1]);
}

// One label of 10,000 characters at 120x40: not one row of it fits, and the option under it is off
// pi's screen. Both are offered from the published list.
// The card offers both from the published list; the second's row pi draws below its pane, where the
// cursor moved onto it cannot be checked, so no Enter goes and the card says so.
TEST_F(PiLongAndCoveredAsk, ALabelLongerThanItsPaneIsOfferedFromThePublishedListAndNotConfirmedUnseen)
{
    asDefaultSession = true;
    const std::vector<std::string> options{tenThousandCharacters(true), "Keep it short"};
    cardOffers(120, 40, JSONValue::object({{"question", longQuestion}, {"options", listed(options)}}), longQuestion,
               options,
               "2 of the agent\u2019s 2 options are off its screen; all 2 are here from the list the agent "
               "published, and a press moves its cursor to the one you pick.");
    if (HasFatalFailure())
        return;
    app->command("choose", "1");
    const std::string refusal = "The cursor was moved to \u201CKeep it short\u201D, but the agent does not draw "
                                "that row in its pane, so it could not be checked. Nothing was selected: confirm it "
                                "in the terminal.";
    const bool said = app->dumpReaches(
        [&](const JSONValue &dump) { return HeadlessVelquin::text(dump, "refusal") == refusal; }, settleLimit);
    app->keepDump("03-refused");
    agent->keepScreens(output, "03-refused-screen");
    ASSERT_TRUE(said) << "the card does not say why nothing was selected: " << app->lastDump().serialized();
    EXPECT_EQ(receiptHeadline(), "") << "a receipt claims the option";
    EXPECT_TRUE(model->toolResults().empty()) << "an answer reached pi";
}

// One unbroken word of 10,000 characters at 120x130, drawn whole over 85 rows under an empty cursor
// row: read from pi's screen alone as the one label it is.
TEST_F(PiLongAndCoveredAsk, OneLabelWrappedOverManyRowsIsReadWhole)
{
    asDefaultSession = false;
    const std::vector<std::string> options{tenThousandCharacters(false), "Keep it short"};
    answerFromTheCard(120, 130, JSONValue::object({{"question", longQuestion}, {"options", listed(options)}}),
                      longQuestion, options, "", 1, options[1]);
}

} // namespace
} // namespace velquin::test
