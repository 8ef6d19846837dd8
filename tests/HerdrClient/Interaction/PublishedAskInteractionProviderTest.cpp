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

TEST(PublishedAskInteractionProvider, SaysThatAPublishedQuestionIsHiddenWhenPisScreenShowsNoDialog)
{
    NeedsHumanSignal noOptions = twelveAsk();
    noOptions.options.reset();
    noOptions.rec.reset();
    const PendingInteraction intro = piScreen("intro-over-question.txt");
    const PendingInteraction ownWork = piScreen("near-miss-no-options.txt");
    ASSERT_EQ(intro.kind, InteractionKind::unknown);
    const struct {
        const char *name;
        PendingInteraction screen;
        std::optional<NeedsHumanSignal> ask;
        bool hidden;
    } cases[] = {
        {"pi's intro over a question with options", intro, twelveAsk(), true},
        {"pi's intro over a question without options", intro, noOptions, true},
        {"another screen while a question with options waits", ownWork, twelveAsk(), true},
        // pi asks for text in a field this reader does not know: it may well be on the screen.
        {"another screen while a question without options waits", ownWork, noOptions, false},
        {"pi's intro with nothing published", intro, std::nullopt, false},
        {"pi's dialog on the screen", piScreen("extension-select-ask.txt"), twelveAsk(), false},
        {"another agent's screen", piScreen("intro-over-question.txt", "claude"), twelveAsk(), false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt =
            PublishedAskInteractionProvider::withPublishedAsk(testCase.screen, testCase.ask);
        EXPECT_EQ(prompt.evidence.publishedAskOffScreen, testCase.hidden);
        EXPECT_EQ(prompt.choices, testCase.screen.choices);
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
