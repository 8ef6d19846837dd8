// pi's published question held against what pi's screen shows: the options of a scrolling dialog
// that are off pi's screen are offered from the published list where every row on the screen stands
// at its place in it, and a screen with no dialog while pi waits on the question says the question is
// hidden. Screens are pi 1.9.1's, as the real agent drew them.
#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"

#include "CoordinatorFakes.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Prompts/PiScreenAdapter.h"
#include "support/AwaitTask.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velquin {
namespace {

constexpr const char *paneID = "p1";

std::string fixture(const std::string &name) { return test::loadScreenFixture("screens/pi/" + name); }

PendingInteraction piScreen(const std::string &name, std::optional<std::string> agentID = "pi")
{
    return PiScreenAdapter().parse(ScreenAdapterInput{.paneID = paneID,
                                                      .agentID = std::move(agentID),
                                                      .detectionText = fixture(name),
                                                      .visibleANSIText = std::nullopt,
                                                      .paneRevision = 7,
                                                      .currentTabLabel = std::nullopt});
}

std::vector<std::string> twelveOptions()
{
    std::vector<std::string> options;
    for (char letter = 'A'; letter <= 'L'; ++letter)
        options.push_back(std::string("Option ") + letter);
    return options;
}

// Velquin's extension's ask of twelve options, the eleventh recommended, as its details file holds it.
NeedsHumanSignal twelveAsk()
{
    NeedsHumanSignal ask;
    ask.id = "ZYQkL_X7B02Q";
    ask.q = "Which option should I take?";
    ask.options = twelveOptions();
    ask.rec = 10;
    ask.pane = paneID;
    return ask;
}

std::vector<std::string> labels(const PendingInteraction &prompt)
{
    std::vector<std::string> result;
    for (const InteractionChoice &choice : prompt.choices)
        result.push_back(choice.label);
    return result;
}

std::vector<std::string> keysFor(std::int64_t target, std::int64_t cursor)
{
    std::vector<std::string> keys(static_cast<std::size_t>(std::abs(target - cursor)), target < cursor ? "up" : "down");
    keys.emplace_back("enter");
    return keys;
}

TEST(PublishedAskInteractionProvider, OffersEveryPublishedOptionWhereTheRowsOnPisScreenStandAtTheirPlaces)
{
    std::vector<std::string> drawn = twelveOptions();
    drawn[10] += " (Recommended)";
    const struct {
        const char *screen;
        std::int64_t cursor; // among all twelve, as "(i/12)" says
    } cases[] = {
        {"extension-select-scroll-top.txt", 0},
        {"extension-select-scroll-middle.txt", 6},
        {"extension-select-scroll-bottom.txt", 11},
    };
    std::optional<InteractionFingerprint> first;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.screen);
        const PendingInteraction prompt =
            PublishedAskInteractionProvider::withPublishedAsk(piScreen(testCase.screen), twelveAsk());
        EXPECT_EQ(labels(prompt), drawn);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, testCase.cursor);
        ASSERT_TRUE(prompt.evidence.choiceWindow);
        EXPECT_TRUE(prompt.evidence.choiceWindow->completed);
        EXPECT_EQ(prompt.evidence.choiceWindow->total, 12);
        EXPECT_EQ(prompt.evidence.choiceWindow->shown, 10);
        // Every option is reached from the cursor pi shows, wherever its window stands.
        for (std::int64_t option = 0; option < 12; ++option) {
            EXPECT_EQ(
                InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(option), prompt),
                (InteractionResponsePlan{{InteractionResponseOperation::sendKeys(keysFor(option, testCase.cursor))}}))
                << drawn[static_cast<std::size_t>(option)];
        }
        // The same question while its window scrolls: an answer to it holds after pi's cursor moved.
        if (!first)
            first = prompt.fingerprint();
        EXPECT_EQ(prompt.fingerprint(), *first);
    }
}

TEST(PublishedAskInteractionProvider, LeavesTheRowsAloneWhereTheirPlacesAreNotCertain)
{
    const PendingInteraction shown = piScreen("extension-select-scroll-middle.txt");
    NeedsHumanSignal otherRecommended = twelveAsk();
    otherRecommended.rec = 3;
    NeedsHumanSignal eleven = twelveAsk();
    eleven.options->pop_back();
    NeedsHumanSignal renamed = twelveAsk();
    (*renamed.options)[4] = "Option E2";
    NeedsHumanSignal noOptions = twelveAsk();
    noOptions.options.reset();
    noOptions.rec.reset();
    NeedsHumanSignal otherPane = twelveAsk();
    otherPane.pane = "p9";
    NeedsHumanSignal bare = twelveAsk();
    bare.q.clear();
    const struct {
        const char *name;
        std::optional<NeedsHumanSignal> ask;
    } cases[] = {
        {"no ask", std::nullopt},
        {"another option recommended", otherRecommended},
        {"another number of options", eleven},
        {"a row of another label", renamed},
        {"no options published", noOptions},
        {"another pane's ask", otherPane},
        {"an ask without its details", bare},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(PublishedAskInteractionProvider::withPublishedAsk(shown, testCase.ask), shown);
    }
}

TEST(PublishedAskInteractionProvider, SaysWhyAPublishedQuestionCannotBeAnsweredWhenNoDialogOfPisIsRead)
{
    NeedsHumanSignal noOptions = twelveAsk();
    noOptions.options.reset();
    noOptions.rec.reset();
    // A session that reads no details files knows the ask by its token alone.
    NeedsHumanSignal bare;
    bare.id = "ZYQkL_X7B02Q";
    bare.pane = paneID;
    const PendingInteraction intro = piScreen("intro-over-question.txt");
    const PendingInteraction ownWork = piScreen("near-miss-no-options.txt");
    ASSERT_EQ(intro.kind, InteractionKind::unknown);
    const std::string question = twelveAsk().q;
    const struct {
        const char *name;
        PendingInteraction screen;
        std::optional<NeedsHumanSignal> ask;
        std::optional<UnreadAskCause> cause;
        std::optional<std::string> title;
    } cases[] = {
        {"pi's intro over a question with options", intro, twelveAsk(), UnreadAskCause::underIntro, question},
        {"pi's intro over a question without options", intro, noOptions, UnreadAskCause::underIntro, question},
        {"pi's intro over a question known by its token", intro, bare, UnreadAskCause::underIntro, std::nullopt},
        {"another screen while a question with options waits", ownWork, twelveAsk(), UnreadAskCause::notDrawn,
         question},
        {"another screen while a question without options waits", ownWork, noOptions, UnreadAskCause::notDrawn,
         question},
        {"another screen while a question known by its token waits", ownWork, bare, UnreadAskCause::notDrawn,
         std::nullopt},
        {"pi's intro with nothing published", intro, std::nullopt, std::nullopt, std::nullopt},
        {"pi's dialog on the screen", piScreen("extension-select-ask.txt"), twelveAsk(), std::nullopt,
         "Which colour should the banner be?"},
        {"pi's dialog on the screen, known by its token", piScreen("extension-select-ask.txt"), bare, std::nullopt,
         "Which colour should the banner be?"},
        {"another agent's screen", piScreen("intro-over-question.txt", "claude"), twelveAsk(), std::nullopt,
         std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt =
            PublishedAskInteractionProvider::withPublishedAsk(testCase.screen, testCase.ask);
        EXPECT_EQ(prompt.evidence.publishedAskUnread, testCase.cause);
        EXPECT_EQ(prompt.title, testCase.title);
        EXPECT_EQ(prompt.choices, testCase.screen.choices);
    }
    // pi's text entry is on its screen, whether a reader knows it or not: never said to be hidden.
    const std::optional<UnreadAskCause> entry =
        PublishedAskInteractionProvider::withPublishedAsk(piScreen("input-dialog-banner.txt"), noOptions)
            .evidence.publishedAskUnread;
    EXPECT_NE(entry, UnreadAskCause::notDrawn);
    EXPECT_NE(entry, UnreadAskCause::underIntro);
}

// pi draws the top of a dialog taller than its pane, down to the pane's last row, and its hint below
// it. Screens of pi 1.9.1: four options of 200 characters under a header at 60x24, and one option of
// 10,000 characters at 120x40.
TEST(PublishedAskInteractionProvider, OffersEveryOptionOfADialogTallerThanItsPaneFromThePublishedList)
{
    const std::string text = "Refactor the configuration loader so that every environment variable is validated "
                             "against the schema before the application starts, reporting each invalid entry with "
                             "its expected type, default value and documentation link here";
    NeedsHumanSignal four = twelveAsk();
    four.options = std::vector<std::string>{};
    // The labels as the real agent was given them, each 200 characters; pi draws none of their
    // trailing spaces.
    for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
        std::string label = (std::string(name) + ": " + text).substr(0, 200);
        while (label.back() == ' ')
            label.pop_back();
        four.options->push_back(std::move(label));
    }
    four.rec.reset();
    std::string word = "Start";
    for (int n = 0; word.size() < 10000; ++n)
        word += " w" + std::to_string(n);
    NeedsHumanSignal long_ = twelveAsk();
    long_.options = std::vector<std::string>{word.substr(0, 10000), "Keep it short"};
    long_.rec.reset();
    NeedsHumanSignal renamed = four;
    (*renamed.options)[1] = "Bravo: something else";
    NeedsHumanSignal bare;
    bare.id = "ZYQkL_X7B02Q";
    bare.pane = paneID;

    const struct {
        const char *name;
        const char *screen;
        std::optional<NeedsHumanSignal> ask;
        std::vector<std::string> choices;
        std::optional<InteractionChoiceWindow> window;
        bool answersCut;
        std::optional<UnreadAskCause> cause;
    } cases[] = {
        {"four options, the last cut", "extension-select-taller-than-pane.txt", four, *four.options,
         InteractionChoiceWindow{.first = 0, .shown = 3, .total = 4, .completed = true}, false, std::nullopt},
        {"one long option cut", "extension-select-long-label-cut.txt", long_, *long_.options,
         InteractionChoiceWindow{.first = 0, .shown = 0, .total = 2, .completed = true}, false, std::nullopt},
        // Without the list, the rows drawn whole are offered, and the card says the rest are off pi's screen.
        {"four options known by the token",
         "extension-select-taller-than-pane.txt",
         bare,
         {(*four.options)[0], (*four.options)[1], (*four.options)[2]},
         std::nullopt,
         true,
         std::nullopt},
        {"rows that are not the published list",
         "extension-select-taller-than-pane.txt",
         renamed,
         {(*four.options)[0], (*four.options)[1], (*four.options)[2]},
         std::nullopt,
         true,
         std::nullopt},
        // Not one row drawn whole: the dialog is on the screen and cannot be read.
        {"one long option known by the token",
         "extension-select-long-label-cut.txt",
         bare,
         {},
         std::nullopt,
         true,
         UnreadAskCause::tallerThanPane},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction shown = piScreen(testCase.screen);
        ASSERT_EQ(shown.kind, InteractionKind::question);
        EXPECT_EQ(shown.title, "Which option should I take?");
        EXPECT_EQ(shown.presentation.selectedChoiceIndex, 0);
        const PendingInteraction prompt = PublishedAskInteractionProvider::withPublishedAsk(shown, testCase.ask);
        EXPECT_EQ(labels(prompt), testCase.choices);
        EXPECT_EQ(prompt.evidence.choiceWindow, testCase.window);
        EXPECT_EQ(prompt.evidence.answersCut, testCase.answersCut);
        EXPECT_EQ(prompt.evidence.publishedAskUnread, testCase.cause);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, 0);
        // Every option offered is reached from pi's cursor, those off its screen too.
        for (std::size_t option = 0; option < prompt.choices.size(); ++option) {
            const auto index = static_cast<std::int64_t>(option);
            EXPECT_EQ(InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(index), prompt),
                      (InteractionResponsePlan{{InteractionResponseOperation::sendKeys(keysFor(index, 0))}}));
        }
    }
}

TEST(PublishedAskInteractionProvider, ReadsThroughTheScreenWithTheAskAsItStoodWhenTheReadBegan)
{
    auto screen = std::make_shared<test::FakeInteractionReader>();
    screen->show(paneID, piScreen("extension-select-scroll-middle.txt"));
    std::vector<std::string> looked;
    PublishedAskInteractionProvider provider(screen, [&looked](const std::string &pane) {
        looked.push_back(pane);
        return std::optional<NeedsHumanSignal>(twelveAsk());
    });
    const PendingInteraction prompt = test::awaitTask(provider.interaction(paneID, "pi", 7));
    EXPECT_EQ(looked, std::vector<std::string>{paneID});
    EXPECT_EQ(prompt.choices.size(), 12u);
    EXPECT_EQ(screen->calls(), (std::vector<test::FakeInteractionReader::Call>{{paneID, "pi", 7}}));
}

} // namespace
} // namespace velquin
