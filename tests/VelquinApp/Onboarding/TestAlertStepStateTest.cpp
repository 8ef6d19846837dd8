// The test alert step's builder: its plan before the test, the live progress, the confirmed
// answer and every way the test can fail, the time-out among them.

#include "OnboardingFixture.h"
#include "StepStateTestValues.h"

#include "VelquinApp/Onboarding/TestAlertStepState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquin {
namespace {

using namespace test;
using testing::ElementsAre;

TestAlertStepInput input(SelfTestPhase phase, std::optional<std::string> shortcut = std::nullopt)
{
    return {std::move(phase), "work", std::move(shortcut), "velquin"};
}

// The run's identifiers and start time are the same for each case; the tests vary how many seconds
// the alert took, with nullopt while it has not shown, and whether the card is open.
SelfTestPhase waiting(std::optional<double> alertAfter, bool cardOpen)
{
    return SelfTestPhase::waiting({"t1", "p1", "/run/r.json"}, "local:work", TimePoint{}, alertAfter, cardOpen);
}

TEST(TestAlertStepStateTest, BeforeTheTestThePlanIsNumberedAndOpeningWaitsOnTheFirstRow)
{
    const TestAlertStepState idle = testAlertStepState(input(SelfTestPhase::idle()));
    EXPECT_EQ(idle.header.eyebrow, "Step 5 of 5");
    EXPECT_EQ(idle.header.tag, "Recommended");
    EXPECT_FALSE(idle.header.required);
    EXPECT_EQ(idle.header.title, "Send yourself a test alert.");
    EXPECT_EQ(idle.header.lede, "Velquin opens a scratch tab named velquin-test in your herdr session. It asks one "
                                "question. Your agents are not touched.");
    EXPECT_EQ(idle.card.tone, OBTone::plain);
    EXPECT_THAT(rowLines(idle.card.rows),
                ElementsAre("1 | Opens | tab velquin-test in session work", "2 | Runs | velquin selftest",
                            "3 | You | answer from the vadoz", "4 | Closes | the tab, after your answer"));
    // rowLines joins a value's runs into plain text and loses their style, so the monospaced parts
    // are checked on the runs themselves. Run 1 of the first row is the tab's name.
    EXPECT_EQ(idle.card.rows.at(0).value.runs.at(1), (TextRun{"velquin-test", TextRun::Style::mono}));
    EXPECT_EQ(idle.card.rows.at(1).value, CheckValue::mono("velquin selftest"));

    // Opening changes one thing: the first row's number 1 becomes a wait mark. The other rows keep
    // their numbers and the header stays equal as a whole.
    const TestAlertStepState opening = testAlertStepState(input(SelfTestPhase::opening()));
    EXPECT_EQ(opening.header, idle.header);
    EXPECT_THAT(rowLines(opening.card.rows),
                ElementsAre("wait | Opens | tab velquin-test in session work", "2 | Runs | velquin selftest",
                            "3 | You | answer from the vadoz", "4 | Closes | the tab, after your answer"));
}

struct WaitingCase {
    std::optional<double> alertAfter;
    bool cardOpen;
    // Named in the lede once the alert has shown; before that, the first case has a shortcut and
    // the lede leaves it out.
    std::optional<std::string> shortcut;
    std::string title;
    std::string lede;
    std::vector<std::string> rows;
};

TEST(TestAlertStepStateTest, WhileWaitingTheHeaderAndRowsFollowTheVadoz)
{
    const std::string look = "Look at the vadoz.";
    // The alert time and the open card are separate facts, so the fourth case has the card open
    // while the alert row still waits, and there the open card decides the header. Times keep one
    // decimal: 2.0 stays 2.0, and 12.35 gives 12.3 rather than 12.4 because the nearest double
    // lies just below 12.35.
    const std::vector<WaitingCase> cases{
        {std::nullopt,
         false,
         "Ctrl+Alt+Return",
         look,
         "The scratch tab is asking. The vadoz turns coral in a moment.",
         {"ok | Opened | tab velquin-test", "wait | Alert | waiting for the vadoz", "wait | Card | waiting for you",
          "wait | Answer | waiting for you"}},
        {2.4,
         false,
         "Ctrl+Alt+Return",
         look,
         "It turned coral. Click it, or press Ctrl+Alt+Return to open the card.",
         {"ok | Opened | tab velquin-test", "ok | Alert | shown after 2.4 s", "wait | Card | waiting for you",
          "wait | Answer | waiting for you"}},
        {2.0,
         false,
         std::nullopt,
         look,
         "It turned coral. Click it to open the card.",
         {"ok | Opened | tab velquin-test", "ok | Alert | shown after 2.0 s", "wait | Card | waiting for you",
          "wait | Answer | waiting for you"}},
        {std::nullopt,
         true,
         std::nullopt,
         "Answer from the vadoz.",
         "Press Return or click the RECOMMENDED answer. Velquin re-reads the pane before it sends anything.",
         {"ok | Opened | tab velquin-test", "wait | Alert | waiting for the vadoz", "ok | Card | open",
          "wait | Answer | waiting for you"}},
        {12.35,
         true,
         std::nullopt,
         "Answer from the vadoz.",
         "Press Return or click the RECOMMENDED answer. Velquin re-reads the pane before it sends anything.",
         {"ok | Opened | tab velquin-test", "ok | Alert | shown after 12.3 s", "ok | Card | open",
          "wait | Answer | waiting for you"}},
    };
    for (const WaitingCase &c : cases) {
        const TestAlertStepState state = testAlertStepState(input(waiting(c.alertAfter, c.cardOpen), c.shortcut));
        EXPECT_EQ(state.header.title, c.title);
        EXPECT_EQ(state.header.lede, c.lede);
        EXPECT_EQ(rowLines(state.card.rows), c.rows);
        EXPECT_EQ(state.card.tone, OBTone::plain);
    }
}

TEST(TestAlertStepStateTest, AnAnswerIsConfirmedWithItsNumberAndWhatBecameOfTheTab)
{
    // The answer's index counts from 0 and the text from 1, so index 0 reads as "1. It works". The
    // flag false goes with a closed tab, and 3.04 seconds prints as 3.0.
    const TestAlertStepState closed = testAlertStepState(input(SelfTestPhase::answered({0, "It works", false}, 3.04)));
    EXPECT_EQ(closed.header.title, "It works.");
    EXPECT_EQ(closed.header.lede, "The scratch pane received your answer and closed. This is the same path a real "
                                  "agent's question takes.");
    EXPECT_EQ(closed.card.tone, OBTone::ok);
    EXPECT_THAT(rowLines(closed.card.rows),
                ElementsAre("ok | Alert | shown after 3.0 s", "ok | Card | RECOMMENDED shown first",
                            "ok | Answer | \u201c1. It works\u201d reached the pane",
                            "ok | Clean up | tab velquin-test closed"));

    // With no alert time the row keeps its ok mark but reads just "shown". Index 1 reads as 2, and
    // the flag true goes with the tab left open, as the lede and the last row say.
    const TestAlertStepState kept =
        testAlertStepState(input(SelfTestPhase::answered({1, "Keep the tab open", true}, std::nullopt)));
    EXPECT_EQ(kept.header.title, "Your answer reached the pane.");
    EXPECT_EQ(kept.header.lede, "The scratch tab stays open so you can look. Close it in herdr when you are done.");
    EXPECT_THAT(rowLines(kept.card.rows), ElementsAre("ok | Alert | shown", "ok | Card | RECOMMENDED shown first",
                                                      "ok | Answer | \u201c2. Keep the tab open\u201d reached the pane",
                                                      "ok | Clean up | tab velquin-test left open for you"));
}

TEST(TestAlertStepStateTest, EveryFailureSaysWhatHappenedInABadCard)
{
    // herdr's own words go into the card's message unchanged, under a title that names their
    // source, while the lede gives the plain explanation. The card carries the message in place of
    // rows.
    const TestAlertStepState refused = testAlertStepState(
        input(SelfTestPhase::failed(SelfTestFailure::openFailed("tab.create \u2192 no session named work"))));
    EXPECT_EQ(refused.header.title, "The test tab could not be opened");
    EXPECT_EQ(refused.header.lede, "herdr refused the new tab. Your setup is still complete; a real agent's question "
                                   "uses the same path.");
    EXPECT_EQ(refused.card.tone, OBTone::bad);
    EXPECT_EQ(refused.card.title, "herdr said");
    EXPECT_EQ(refused.card.message, "tab.create \u2192 no session named work");
    EXPECT_EQ(refused.card.note, "Try again in a normal herdr session, or skip the test.");
    EXPECT_TRUE(refused.card.rows.empty());

    // There is no reply from herdr to quote, so message stays empty. The note only has to be
    // present; its wording is not fixed here.
    const TestAlertStepState noSession =
        testAlertStepState(input(SelfTestPhase::failed(SelfTestFailure::noLocalSession())));
    EXPECT_EQ(noSession.header.title, "No local herdr session");
    EXPECT_EQ(noSession.header.lede, "No herdr session is connected.");
    EXPECT_EQ(noSession.card.tone, OBTone::bad);
    EXPECT_EQ(noSession.card.message, std::nullopt);
    EXPECT_TRUE(noSession.card.note.has_value());

    // Unlike the other two failures, this one happens after the tab was opened, so the card lists
    // rows: opening and clean-up keep their ok marks and the answer row alone is bad, though the
    // card's tone is bad as a whole.
    const TestAlertStepState timedOut = testAlertStepState(input(SelfTestPhase::failed(SelfTestFailure::timedOut())));
    EXPECT_EQ(timedOut.header.title, "No answer within 5 minutes");
    EXPECT_EQ(timedOut.header.lede, "No answer arrived in 5 minutes. The scratch tab was closed.");
    EXPECT_EQ(timedOut.card.tone, OBTone::bad);
    EXPECT_THAT(rowLines(timedOut.card.rows),
                ElementsAre("ok | Opened | tab velquin-test", "bad | Answer | none within 5 minutes",
                            "ok | Clean up | tab velquin-test closed"));
}

TEST(TestAlertStepStateTest, TheScratchTabOpensInTheDefaultLocalSessionElseTheFirstElseDefault)
{
    EXPECT_EQ(testAlertSessionName({}), "default");
    // A remote session does not count even when it is the only one, so the result is the same as
    // for an empty list.
    EXPECT_EQ(testAlertSessionName({sessionFacts(remoteSession("me@box", "far"))}), "default");
    // The remote session comes first in the list and is passed over; alpha is the first local one,
    // and neither local session is marked as default.
    EXPECT_EQ(testAlertSessionName({sessionFacts(remoteSession("me@box", "far")), sessionFacts(localSession("alpha")),
                                    sessionFacts(localSession("beta"))}),
              "alpha");
    // The second argument marks main as the default, which beats alpha's earlier place in the
    // list.
    EXPECT_EQ(testAlertSessionName({sessionFacts(localSession("alpha")), sessionFacts(localSession("main", true))}),
              "main");
}

} // namespace
} // namespace velquin
