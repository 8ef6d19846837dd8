/*
 * Checks the responder's rules against a scripted request sender, so awkward orders of screens can
 * be played without a socket. Tests name prompts by short keys from a table; answer scripts the
 * pane to show them in turn, builds a request from the prompt the user saw and drives the task on
 * a fake clock. Assertions compare a transcript of reads, keys and phase marks, which shows what
 * was held back as well as what was sent. Tests that answer more than once reuse one sender and
 * one phase log, and clear both in between.
 */
#include "HerdrClient/Interaction/InteractionResponder.h"

#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/PromptPrinting.h"
#include "support/ScriptedRequestSender.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using namespace enginetest;
using Intent = InteractionResponseIntent;
using Capability = InteractionCapability;
using Mechanism = InteractionMechanism;
using Phase = InteractionResponsePhase;

// Fills the presenter slot of Actions and always answers that no supported terminal is running, so
// these tests open nothing on the host.
class NoTerminal final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override
    {
        co_return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    }
};

const std::set<Capability> questionCapabilities = {Capability::selectOne, Capability::deny, Capability::enterText,
                                                   Capability::navigateSteps};
const std::set<Capability> multiCapabilities = {Capability::selectMany, Capability::deny, Capability::enterText,
                                                Capability::navigateSteps};
// Indexes count from 0: Scope 0, Tests 1, Submit 2. Prompts on Tests are one step short of Submit,
// which is why submitting a multi-select presses right once.
const std::vector<InteractionStep> wizard = {step("Scope"), step("Tests"), step("Submit", true)};

// Boxes drawn without numbers (only the cursor and Enter reach them), or numbered, when a row's
// number toggles its box where the cursor stands.
PendingInteraction multiSelect(std::int64_t cursor, std::vector<std::int64_t> checked = {0},
                               std::string title = "Which suites?", bool numbered = false)
{
    // Cursor and checked boxes are indexes from 0: multiSelect(3, {0, 3}) has the cursor on the
    // fourth box, with the first and fourth ticked.
    return makePrompt({.mechanism = Mechanism::multiSelect,
                       .capabilities = multiCapabilities,
                       .choices = numbered ? options(5) : unkeyedOptions(5),
                       .steps = wizard,
                       .cursor = cursor,
                       .checked = std::move(checked),
                       .activeStep = 1,
                       .title = std::move(title)});
}

// Row 0 submits and row 1 cancels, so the cursor decides what enter would do. Pane, agent and
// title can be varied to offer a screen that resembles the expected confirmation but is a
// different one.
PendingInteraction review(std::int64_t cursor, std::optional<std::string> agentID = "claude", std::string paneID = "%1",
                          std::string title = "Ready to submit your answers?")
{
    return makePrompt({.kind = InteractionKind::reviewSubmit,
                       .capabilities = {Capability::selectOne, Capability::navigateSteps},
                       .choices = {choiceOf(InteractionChoiceKind::submit, "Submit answers"),
                                   choiceOf(InteractionChoiceKind::cancel, "Cancel")},
                       .steps = wizard,
                       .cursor = cursor,
                       .activeStep = 2,
                       .title = std::move(title),
                       .paneID = std::move(paneID),
                       .agentID = std::move(agentID)});
}

// The number after @ is the cursor row, and a plus means box 3 is ticked as well. M prompts have
// boxes without numbers, N prompts numbered ones. Names outside the table, such as W and X, still
// parse, as prompts titled by the name.
std::map<std::string, PendingInteraction> screenTable()
{
    return {
        {"Q", makePrompt({.capabilities = questionCapabilities, .steps = wizard, .activeStep = 1})},
        {"Q2",
         makePrompt({.capabilities = questionCapabilities, .steps = wizard, .activeStep = 1, .title = "Which other?"})},
        {"TXT", makePrompt({.mechanism = Mechanism::textEntry, .capabilities = questionCapabilities})},
        {"P", makePrompt({.mechanism = Mechanism::arrowNavigate,
                          .capabilities = questionCapabilities,
                          .cursor = 1,
                          .preview = "diff"})},
        {"F", makePrompt({.kind = InteractionKind::freeText, .capabilities = questionCapabilities})},
        {"A", makePrompt({.kind = InteractionKind::approval,
                          .capabilities = {Capability::selectOne, Capability::approve, Capability::deny}})},
        {"M@1", multiSelect(1)},
        {"M@2", multiSelect(2)},
        {"M@3", multiSelect(3)},
        {"M@3+", multiSelect(3, {0, 3})},
        {"M@0", multiSelect(0)},
        {"Mother", multiSelect(3, {0}, "Something else?")},
        {"N@1", multiSelect(1, {0}, "Which suites?", true)},
        {"N@1+", multiSelect(1, {0, 3}, "Which suites?", true)},
        {"R", review(0)},
        {"Rcodex", review(0, "codex")},
        {"Rpane2", review(0, "claude", "%2")},
        {"Rcancel", review(1)},
        {"R2", review(0, "claude", "%1", "Submit now?")},
    };
}

// The sender and the sleeper share one clock, so a pause moves the time stamped on later requests
// and readTimes can measure it. The clock is declared before both because their initialisers use
// it.
class ResponderTest : public testing::Test {
protected:
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);
    std::shared_ptr<test::ScriptedRequestSender> sender = std::make_shared<test::ScriptedRequestSender>(&clock);
    std::map<std::string, PendingInteraction> screens = screenTable();
    std::shared_ptr<std::vector<ScreenAdapterInput>> inputs = std::make_shared<std::vector<ScreenAdapterInput>>();
    PhaseLog phases;

    void SetUp() override
    {
        sender->accept("pane.send_keys");
        sender->accept("pane.send_text");
    }

    // Returned by shared pointer so that a test can drop the responder while a response is still
    // running. `attempts` caps the reads of a wait, and 0 means no reads at all.
    std::shared_ptr<InteractionResponder> responder(int attempts = 8)
    {
        auto provider =
            std::make_shared<ScreenInteractionProvider>(sender, PromptClassifier(tableRegistry(screens, inputs)));
        Actions actions(sender, std::make_shared<NoTerminal>(), sleeper);
        return std::make_shared<InteractionResponder>(provider, actions, InteractionResponsePlanner(), attempts, 160ms,
                                                      sleeper);
    }

    // `seen` must be a table key, since at() throws on an unknown one. The fingerprint comes from
    // that prompt and not from what the pane shows next, which is how a stale answer is set up.
    InteractionResponseRequest request(const std::string &seen, Intent intent)
    {
        return {.paneID = "%1",
                .agentID = "claude",
                .paneRevision = 9,
                .expectedFingerprint = screens.at(seen).fingerprint(),
                .intent = std::move(intent)};
    }

    // Answers `intent` to the prompt the user saw as `seen`, the pane showing `reads` in turn.
    std::shared_ptr<Outcome<InteractionResponseResult>> answer(const std::string &seen, Intent intent,
                                                               std::vector<std::string> reads, int attempts = 8)
    {
        // The first entry answers the validation read and the rest feed the waits. When they run
        // out the last one stays: a script of just Q can serve nine reads.
        scriptScreens(*sender, std::move(reads));
        auto onPhase = [this](Phase phase) { phases.marks.push_back({sender->requests().size(), phase}); };
        auto outcome = drive(responder(attempts)->respond(request(seen, std::move(intent)), onPhase), *sleeper);
        EXPECT_TRUE(outcome->done);
        return outcome;
    }

    std::vector<std::string> log() const { return transcript(sender->requests(), phases); }

    // Virtual milliseconds from the first request to each detection read.
    std::vector<long> readTimes() const
    {
        std::vector<long> times;
        const auto &all = sender->requests();
        for (const auto &request : all) {
            const JSONValue *source = request.params.member("source");
            // One screen read makes two pane.read requests, so counting only the detection half
            // gives one time per screen.
            if (request.method == "pane.read" && source && *source->stringValue() == "detection")
                times.push_back(
                    std::chrono::duration_cast<std::chrono::milliseconds>(*request.at - *all.front().at).count());
        }
        return times;
    }
};

// Choice 1 is picked by its number, 2. One read of W is not enough to settle, since the screen
// could still be changing; the second equal read confirms it.
TEST_F(ResponderTest, SendsOnlyAfterAFreshMatchingReadThenSettles)
{
    auto outcome = answer("Q", Intent::selectChoice(1), {"Q", "W", "W"});
    ASSERT_TRUE(outcome->value) << "failed";
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]", "keys 2", "[settling]"}, read(2)}));
    EXPECT_EQ(outcome->value->validatedInteraction, screens.at("Q"));
    EXPECT_EQ(outcome->value->settledInteraction->title, "W");
    // Each settle read comes one pause after the one before it.
    EXPECT_EQ(readTimes(), (std::vector<long>{0, 160, 320}));
    EXPECT_EQ(sleeper->requestedDurations(), (std::vector<std::chrono::nanoseconds>{160ms, 160ms}));
    // Every read carries the request's pane, agent and revision.
    ASSERT_EQ(inputs->size(), 3u);
    for (const auto &input : *inputs) {
        EXPECT_EQ(input.paneID, "%1");
        EXPECT_EQ(input.agentID, "claude");
        EXPECT_EQ(input.paneRevision, 9u);
    }
}

// Validation reads the screen once and the refusal comes before the sending phase, whether the
// prompt is stale, its kind does not take the intent or the planner rejects the argument. The
// checks rethrow the captured exception so that a catch clause can test its type.
TEST_F(ResponderTest, RefusalsBeforeSendingReadOnceAndSendNothing)
{
    struct Case {
        const char *name;
        std::string seen;
        Intent intent;
        std::string onScreen;
        std::function<void(const std::exception_ptr &)> check;
    };
    const auto responderError = [](InteractionResponderError expected) {
        return [expected](const std::exception_ptr &error) {
            try {
                std::rethrow_exception(error);
            } catch (const InteractionResponderError &actual) {
                EXPECT_EQ(actual, expected) << actual.what();
            } catch (const std::exception &other) {
                ADD_FAILURE() << "other error: " << other.what();
            }
        };
    };
    const auto planningError = [](InteractionPlanningError::Kind expected) {
        return [expected](const std::exception_ptr &error) {
            try {
                std::rethrow_exception(error);
            } catch (const InteractionPlanningError &actual) {
                EXPECT_EQ(rawValue(actual.kind), rawValue(expected));
            } catch (const std::exception &other) {
                ADD_FAILURE() << "other error: " << other.what();
            }
        };
    };
    const PendingInteraction changed = screenTable().at("Q2");
    // The text in the last case holds an escape and a carriage return. Typed into a pane these
    // would act as keys, so the planner turns the whole text down.
    const Case cases[] = {
        {"prompt changed", "Q", Intent::selectChoice(0), "Q2",
         responderError(InteractionResponderError::staleInteraction(screens.at("Q").fingerprint(), changed))},
        {"deny on a question", "Q", Intent::deny(), "Q",
         responderError(InteractionResponderError::unsupportedIntent(InteractionKind::question, Intent::deny()))},
        {"anything on free text", "F", Intent::enterText("hi"), "F",
         responderError(
             InteractionResponderError::unsupportedIntent(InteractionKind::freeText, Intent::enterText("hi")))},
        {"navigation on an approval", "A", Intent::navigateNext(), "A",
         responderError(
             InteractionResponderError::unsupportedIntent(InteractionKind::approval, Intent::navigateNext()))},
        {"planner refuses", "Q", Intent::selectChoice(3), "Q",
         planningError(InteractionPlanningError::Kind::invalidChoice)},
        {"control characters in typed text", "TXT", Intent::submitText("y\x1b:q!\r"), "TXT",
         planningError(InteractionPlanningError::Kind::controlCharacters)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Phase marks are positions in the sender's record, so both start over together; clearing
        // one alone would put the marks at the wrong requests.
        sender->clearRecord();
        phases.marks.clear();
        auto outcome = answer(testCase.seen, testCase.intent, {testCase.onScreen});
        ASSERT_TRUE(outcome->error);
        testCase.check(outcome->error);
        EXPECT_EQ(log(), lines({{"[revalidating]"}, read()}));
    }
}

// FAIL breaks the one read validation needs, leaving no fresh prompt to compare with the answer,
// so the log ends before the sending phase.
TEST_F(ResponderTest, AFailedFreshReadIsThrownAndNothingIsSent)
{
    auto outcome = answer("Q", Intent::selectChoice(0), {"FAIL"});
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read()}));
}

// enterText only types, while submitText types and then presses enter as a second request. Both
// settle once, after their last operation.
TEST_F(ResponderTest, TextIsTypedAndSubmittedThenSettled)
{
    auto typed = answer("Q", Intent::enterText("use staging"), {"Q", "X", "X"});
    ASSERT_TRUE(typed->value);
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]", "text use staging", "[settling]"}, read(2)}));

    sender->clearRecord();
    phases.marks.clear();
    auto submitted = answer("TXT", Intent::submitText("yes"), {"TXT", "X", "X"});
    ASSERT_TRUE(submitted->value);
    EXPECT_EQ(log(),
              lines({{"[revalidating]"}, read(), {"[sending]", "text yes", "keys enter", "[settling]"}, read(2)}));
}

// The plan is two requests, the text and then enter. When the first is refused, enter must not
// follow, as it would submit whatever the field holds; settling is skipped too. The api error
// reaches the caller as an ActionError.
TEST_F(ResponderTest, AFailedSendStopsTheRestAndIsThrown)
{
    sender->fail("pane.send_text", HerdrError::api("invalid_input", "Unknown key sequence"));
    auto outcome = answer("TXT", Intent::submitText("yes"), {"TXT"});
    const auto error = errorAs<ActionError>(*outcome);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ActionError::Kind::keysRejected);
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]", "text yes"}}));
}

// Step 1 is Q's active step, so the key list is empty. Settling returns early only on a screen
// that differs from the validated one, and Q never does, so all 8 attempts are used and the last
// read is returned.
TEST_F(ResponderTest, EmptyKeyListSendsNothingButStillSettlesInFull)
{
    // Navigating to the step already shown: nothing to press, yet the screen is watched.
    auto outcome = answer("Q", Intent::navigateToStep(1), {"Q"});
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]", "[settling]"}, read(8)}));
    EXPECT_EQ(outcome->value->settledInteraction, screens.at("Q"));
}

// P has its cursor on choice 1 already, so previewing it takes no operation. The sending phase is
// still announced, but no read follows and the validated prompt doubles as the settled one.
TEST_F(ResponderTest, APlanWithoutOperationsNeitherSendsNorSettles)
{
    auto outcome = answer("P", Intent::previewChoice(1), {"P"});
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]"}}));
    EXPECT_EQ(outcome->value->validatedInteraction, screens.at("P"));
    EXPECT_EQ(outcome->value->settledInteraction, screens.at("P"));
}

TEST_F(ResponderTest, SettleReturnsOnTwoEqualReadsThatDifferFromBefore)
{
    struct Case {
        const char *name;
        std::vector<std::string> afterSending;
        int attempts;
        int expectedReads;
        std::optional<std::string> settledTitle; // absent: nothing settled
    };
    // In X, W, W the first W replaces X as the candidate and the second equals it, so three reads
    // are enough. Q never differs from the prompt, and W and X in turn never repeat, so both run
    // to 8 reads and return the last screen, steady or not.
    const Case cases[] = {
        {"earliest return on the second read", {"W", "W"}, 8, 2, "W"},
        {"a change then two equal reads", {"X", "W", "W"}, 8, 3, "W"},
        {"screen never leaves the prompt", {"Q"}, 8, 8, "Which one?"},
        {"screen keeps changing", {"W", "X", "W", "X", "W", "X", "W", "X"}, 8, 8, "X"},
        {"a failed read ends settling", {"X", "W", "FAIL"}, 8, 3, std::nullopt},
        {"no attempts returns the prompt before sending", {"W"}, 0, 0, "Which one?"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->clearRecord();
        phases.marks.clear();
        std::vector<std::string> reads = {"Q"};
        reads.insert(reads.end(), testCase.afterSending.begin(), testCase.afterSending.end());
        // The sleeper's list is not cleared between cases, so this case's pauses are its growth.
        const std::size_t pausesBefore = sleeper->requestedDurations().size();
        auto outcome = answer("Q", Intent::selectChoice(0), reads, testCase.attempts);
        // A value is expected in every case: once the key is out, a failed settling read leaves
        // settledInteraction empty but does not turn the answer into an error.
        ASSERT_TRUE(outcome->value);
        const auto &settled = outcome->value->settledInteraction;
        EXPECT_EQ(settled ? settled->title : std::nullopt, testCase.settledTitle);
        std::vector<long> expectedTimes = {0};
        for (int i = 1; i <= testCase.expectedReads; ++i)
            expectedTimes.push_back(160L * i);
        EXPECT_EQ(readTimes(), expectedTimes);
        EXPECT_EQ(sleeper->requestedDurations().size() - pausesBefore,
                  static_cast<std::size_t>(testCase.expectedReads));
    }
}

// From row 1 to row 3 takes two downs. The reads then show rows 2, 3 and 3, so the third read
// releases enter. Pressing it sooner could toggle the wrong box while the cursor is still moving.
TEST_F(ResponderTest, CheckboxToggleWaitsForTheCursorOnTheTargetTwiceInARow)
{
    auto outcome = answer("M@1", Intent::setChoice(3, true), {"M@1", "M@2", "M@3", "M@3", "M@3+", "M@3+"});
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(log(), lines({{"[revalidating]"},
                            read(),
                            {"[sending]", "keys down down"},
                            read(3),
                            {"keys enter", "[settling]"},
                            read(2)}));
    EXPECT_EQ(outcome->value->settledInteraction, screens.at("M@3+"));
}

// Covers both ways to toggle: moving the cursor and pressing enter, which waits until two reads in
// a row show the cursor on the target, and pressing a shown number, which needs no wait. A refusal
// must leave the boxes untouched, so its expected log has no enter.
TEST_F(ResponderTest, CheckboxTogglePaths)
{
    struct Case {
        const char *name;
        std::string seen;
        Intent intent;
        std::vector<std::string> reads;
        int attempts;
        std::vector<std::string> expected;
        std::optional<std::string> error; // the refusal's sentence
    };
    // The sentence counts options from 1, so index 3 reads as option 4.
    const std::string cursorDidNotSettle = "The option cursor did not settle on option 4. Nothing was selected.";
    // Rows 3, 2, 3, 2 never match twice in a row, so four attempts run out. After 3, FAIL, 3, 3
    // enter goes out on the fourth read; a failed read restarts this wait, where it would end
    // settling. Mother has its cursor on row 3 but another title, so it counts as a changed
    // prompt. Box 0 is already ticked, so setting it to true is refused, though only after the
    // sending phase began.
    const Case cases[] = {
        {"cursor wavers",
         "M@1",
         Intent::setChoice(3, true),
         {"M@1", "M@3", "M@2", "M@3", "M@2"},
         4,
         lines({{"[revalidating]"}, read(), {"[sending]", "keys down down"}, read(4)}),
         cursorDidNotSettle},
        {"a failed read resets the count",
         "M@1",
         Intent::setChoice(3, true),
         {"M@1", "M@3", "FAIL", "M@3", "M@3", "M@3+"},
         8,
         lines({{"[revalidating]"},
                read(),
                {"[sending]", "keys down down"},
                read(1),
                read(),
                read(2),
                {"keys enter", "[settling]"},
                read(2)}),
         std::nullopt},
        {"the prompt changes while waiting",
         "M@1",
         Intent::setChoice(3, true),
         {"M@1", "M@2", "Mother"},
         8,
         lines({{"[revalidating]"}, read(), {"[sending]", "keys down down"}, read(2)}),
         "The interaction changed before the response was sent. Nothing was sent."},
        {"box already in the wanted state",
         "M@1",
         Intent::setChoice(0, true),
         {"M@1"},
         8,
         lines({{"[revalidating]"}, read(), {"[sending]"}}),
         "That response is not supported for this interaction. Nothing was sent."},
        {"no attempts after moving",
         "M@1",
         Intent::setChoice(3, true),
         {"M@1"},
         0,
         lines({{"[revalidating]"}, read(), {"[sending]", "keys down down"}}),
         cursorDidNotSettle},
        {"a shown number toggles its box without moving the cursor",
         "N@1",
         Intent::setChoice(3, true),
         {"N@1", "N@1+"},
         0,
         lines({{"[revalidating]"}, read(), {"[sending]", "keys 4", "[settling]"}}),
         std::nullopt},
        {"cursor already on the target toggles at once",
         "M@3",
         Intent::setChoice(3, true),
         {"M@3", "M@3+"},
         0,
         lines({{"[revalidating]"}, read(), {"[sending]", "keys enter", "[settling]"}}),
         std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->clearRecord();
        phases.marks.clear();
        auto outcome = answer(testCase.seen, testCase.intent, testCase.reads, testCase.attempts);
        EXPECT_EQ(log(), testCase.expected);
        if (testCase.error) {
            const auto error = errorAs<InteractionResponderError>(*outcome);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->description(), *testCase.error);
        } else {
            EXPECT_TRUE(outcome->value.has_value());
        }
    }
}

// Submitting moves one step right and presses enter only after two matching reads in a row of the
// confirmation, with the cursor on its submit row. Enter on an unsteady screen could land on
// Cancel.
TEST_F(ResponderTest, MultiSelectSubmitConfirmsOnlyASteadyConfirmationScreen)
{
    struct Case {
        const char *name;
        std::vector<std::string> afterMoving;
        int attempts;
        int readsBeforeConfirm; // 0: never confirmed
    };
    // The confirming read is the second of an equal pair: R, Rcodex, R, R confirms on the fourth
    // and R, R2, R2 on the third, since R2 only has to agree with itself. Two Rcancel reads agree
    // as well but do not confirm.
    const Case cases[] = {
        {"two reads of the same confirmation", {"R", "R", "W", "W"}, 8, 2},
        {"another agent's screen in between starts again", {"R", "Rcodex", "R", "R", "W", "W"}, 8, 4},
        {"another pane's screen does not count", {"Rpane2", "R", "R", "W", "W"}, 8, 3},
        {"cursor on cancel is no confirmation", {"Rcancel", "Rcancel", "R", "R", "W", "W"}, 8, 4},
        {"a new confirmation screen starts again", {"R", "R2", "R2", "W", "W"}, 8, 3},
        {"a failed read forgets the candidate", {"R", "FAIL", "R", "R", "W", "W"}, 8, 4},
        {"never steady", {"R", "R2", "R", "R2"}, 4, 0},
        {"no attempts", {"R"}, 0, 0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->clearRecord();
        phases.marks.clear();
        std::vector<std::string> reads = {"M@0"};
        reads.insert(reads.end(), testCase.afterMoving.begin(), testCase.afterMoving.end());
        auto outcome = answer("M@0", Intent::submit(), reads, testCase.attempts);
        // A failed read is a whole read too: the styled read, then the detection read that fails.
        const std::vector<std::string> watching =
            read(testCase.readsBeforeConfirm ? testCase.readsBeforeConfirm : testCase.attempts);
        if (testCase.readsBeforeConfirm) {
            ASSERT_TRUE(outcome->value) << "not confirmed";
            EXPECT_EQ(log(), lines({{"[revalidating]"},
                                    read(),
                                    {"[sending]", "keys right"},
                                    watching,
                                    {"keys enter", "[settling]"},
                                    read(2)}));
        } else {
            // By now right has been pressed and the attempts are spent; the log must show no enter
            // after the last read.
            const auto error = errorAs<InteractionResponderError>(*outcome);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->description(), "Claude's submit confirmation did not settle. Nothing was submitted.");
            EXPECT_EQ(log(), lines({{"[revalidating]"}, read(), {"[sending]", "keys right"}, watching}));
        }
    }
}

// The send is held so that the test can drop the responder while the call is pending. The rest of
// the work, settling included, must then run on what the task itself keeps alive. No phase
// callback is given, so the transcript has no marks.
TEST_F(ResponderTest, ARespondingCallOutlivesItsResponder)
{
    scriptScreens(*sender, {"Q", "W", "W"});
    auto gate = sender->holdNext("pane.send_keys");
    auto respondTo = responder();
    Task<InteractionResponseResult> pending = respondTo->respond(request("Q", Intent::selectChoice(2)));
    respondTo.reset();
    // This holds before drive is called, so the task has already done its validation read and
    // stands at the held send.
    EXPECT_EQ(gate->reached(), 1u);
    gate->open();
    auto outcome = drive(std::move(pending), *sleeper);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(transcript(sender->requests()), lines({read(), {"keys 3"}, read(2)}));
}

} // namespace
} // namespace velquin
