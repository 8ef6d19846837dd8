/*
 * Checks what the interaction coordinator does to a pane's state when its prompt is answered, a
 * manual action runs on it or a draft is typed. A scripted responder and reader take the place of
 * the agent, and a gate can hold either one mid-call, so that a test can run a reconcile pass or
 * destroy the coordinator while an answer is still out. Settling after a manual action is stepped
 * through by hand with the fixture's sleeper. Two rules recur: a pane has one operation at a time,
 * and a late result must not touch a state that has since been replaced.
 */
#include "CoordinatorTestFixture.h"

#include "HerdrClient/Actions/ActionError.h"
#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/InteractionResponderError.h"
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/SocketError.h"

#include <QSignalSpy>

#include <functional>

using namespace velquin;
using namespace velquin::test;

namespace {

using Phase = PaneInteractionPhase;
using Intent = InteractionResponseIntent;
using Reason = InteractionRefreshReason;

Task<> succeedNow() { co_return; }

// Carries the error to the coordinator inside the returned task: the co_return below makes this a
// coroutine, so an exception raised in the body goes to its promise instead of being thrown at the
// caller.
Task<> failNow(std::exception_ptr error)
{
    // std::rethrow_exception() requires a non-null pointer, so a null one is let through and the
    // task succeeds.
    if (error)
        std::rethrow_exception(error);
    co_return;
}

// Stays suspended until the test opens the gate, which keeps a manual action running for as long
// as needed. The gate is passed by value so that the coroutine frame holds its own share; a
// reference could dangle once the lambda that started it is gone.
Task<> waitOn(std::shared_ptr<CallGate> gate)
{
    Task<> passing = gate->pass();
    co_await passing;
}

// The two prompts differ only in their title, which is enough to give them different fingerprints:
// a draft typed for `before` turns stale once `after` is installed. Both are built together with
// the fixture object, before SetUp() runs, so SetUp() can already show one.
class AnswerTest : public CoordinatorTest {
public:
    // p1 blocked at revision 3 showing `before`, with a draft typed for it.
    void SetUp() override
    {
        // The prompt has to be on the reader before the pass, because the pass reads the newly
        // blocked pane straight away and setDraftText() is refused on a pane without a prompt.
        reader->show("p1", before);
        pass({blockedPane("p1", 3)});
        ASSERT_TRUE(coordinator->setDraftText("to staging", "p1"));
        // Forgets the read made by the pass, so the read counts in the tests hold only what came
        // after the answer.
        reader->clearCalls();
    }

    bool respond(const Intent &intent) { return awaitTask(coordinator->respond("p1", intent)); }

    const PendingInteraction before = approvalPrompt("p1", "Deploy?");
    const PendingInteraction after = approvalPrompt("p1", "Deploy to production?");
};

// Answers

TEST_F(AnswerTest, SuccessMirrorsPhasesInstallsTheSettledScreenAndReadsAgain)
{
    // Samples the coordinator's phase right after each responder report. Three reports arrive; the
    // first two both show as responding, and only the last one moves the pane to settling.
    std::vector<Phase> mirrored;
    responder->afterEachReport = [this, &mirrored](InteractionResponsePhase) {
        mirrored.push_back(stateOf("p1").phase);
    };
    responder->succeed(InteractionResponseResult{before, after});
    // The follow-up read finds the same prompt that the result carried, so the state alone cannot
    // prove that it took place; the recorded call at the end does.
    reader->show("p1", after);

    EXPECT_TRUE(respond(Intent::approve()));

    ASSERT_EQ(responder->requests().size(), 1u);
    EXPECT_EQ(responder->requests()[0],
              (InteractionResponseRequest{"p1", "claude", 3, before.fingerprint(), Intent::approve()}));
    EXPECT_EQ(mirrored, (std::vector<Phase>{Phase::responding, Phase::responding, Phase::settling}));
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.interaction, after);
    EXPECT_EQ(state.lastRefreshReason, Reason::responseSettled);
    EXPECT_EQ(state.lastRevision, 3u);
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.error, std::nullopt);
    EXPECT_EQ(state.draft, PaneInteractionDraft::empty());
    EXPECT_EQ(reader->calls(), (std::vector<FakeInteractionReader::Call>{{"p1", "claude", 3}}));
}

TEST_F(AnswerTest, SuccessWithoutASettledScreenStillReadsAgain)
{
    responder->succeed(InteractionResponseResult{before, std::nullopt});
    reader->show("p1", after);
    EXPECT_TRUE(respond(Intent::selectChoice(1)));
    EXPECT_EQ(reader->readCount("p1"), 1u);
    EXPECT_EQ(stateOf("p1").interaction, after);
    EXPECT_EQ(stateOf("p1").phase, Phase::idle);
}

TEST_F(AnswerTest, SuccessThatLeavesNothingWaitingLetsTheAnsweredPromptGo)
{
    // OpenCode lists no request once its only one is answered.
    responder->succeed(InteractionResponseResult{before, std::nullopt});
    // This failure means that nothing is waiting, so the coordinator clears the prompt and reports
    // no error. An ordinary failed re-read in a reconcile pass keeps the old prompt and shows the
    // error text.
    reader->fail("p1", errorPointer(OpenCodeNativeProviderError::noPendingPermission("p1")));
    EXPECT_TRUE(respond(Intent::deny()));
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.interaction, std::nullopt);
    EXPECT_EQ(state.error, std::nullopt);
    EXPECT_EQ(state.phase, Phase::idle);
    // Nothing is left to answer.
    EXPECT_FALSE(respond(Intent::deny()));
    EXPECT_EQ(responder->requests().size(), 1u);
}

// An answer that goes through empties the draft, whether it chose an option or sent text, since
// the draft belonged to the prompt just answered. Of the four intents tried here, previewChoice()
// is the exception.
TEST_F(AnswerTest, OnlyAChoicePreviewKeepsTheDraft)
{
    const struct {
        Intent intent;
        std::string draft;
    } cases[] = {
        {Intent::previewChoice(1), "to staging"},
        {Intent::selectChoice(0), ""},
        {Intent::enterText("prod"), ""},
        {Intent::submitText("prod"), ""},
    };
    // The prompt is the same before and after, so the draft cannot turn stale along the way and
    // the intent alone decides what is left of it.
    responder->succeed(InteractionResponseResult{before, before});
    for (const auto &entry : cases) {
        SCOPED_TRACE(describe(entry.intent));
        ASSERT_TRUE(coordinator->setDraftText("to staging", "p1"));
        EXPECT_TRUE(respond(entry.intent));
        EXPECT_EQ(coordinator->draftText("p1"), entry.draft);
    }
}

// The error itself carries the prompt that was found; the coordinator installs it and then reads
// again. The message has to outlast that read, although a successful read otherwise clears a
// state's error.
TEST_F(AnswerTest, StaleAnswerInstallsTheActualPromptAndSaysNothingWasSent)
{
    responder->fail(errorPointer(InteractionResponderError::staleInteraction(before.fingerprint(), after)));
    reader->show("p1", after);

    EXPECT_FALSE(respond(Intent::approve()));

    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.interaction, after);
    EXPECT_EQ(state.lastRefreshReason, Reason::responseSettled);
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.error, std::string(InteractionCoordinator::staleResponseMessage));
    // The draft was typed for the prompt that left.
    EXPECT_EQ(state.draft,
              (PaneInteractionDraft{
                  .text = "to staging", .fingerprint = before.fingerprint(), .state = InteractionDraftState::stale}));
    EXPECT_EQ(reader->readCount("p1"), 1u);
}

// Holds the read that follows a stale answer and lets the pane resolve in the meantime. p1 is
// still a known pane then, and setError() gives a known pane without a state a new one, so the
// message has to be dropped once the state it was meant for is gone.
TEST_F(AnswerTest, StaleMessageNeverLandsOnAPaneThatResolvedDuringTheFollowUpRead)
{
    responder->fail(errorPointer(InteractionResponderError::staleInteraction(before.fingerprint(), after)));
    reader->show("p1", after);
    const auto gate = reader->holdNext("p1");
    Task<bool> answering = coordinator->respond("p1", Intent::approve());
    ASSERT_EQ(gate->reached(), 1u);

    pass({idlePane("p1", 4)});
    gate->open();
    EXPECT_FALSE(awaitTask(std::move(answering)));
    // No state was made just to carry the message.
    EXPECT_TRUE(coordinator->states().empty());
}

// A failed answer leaves the prompt and the attached draft as they were, so the person can try
// again, and unlike a stale answer it causes no follow-up read. The rows share one coordinator:
// each answer is accepted although the one before failed, and its text replaces the previous
// error.
TEST_F(AnswerTest, FailureShowsTheErrorTextAndKeepsTheDraft)
{
    const struct {
        std::exception_ptr failure;
        std::string text;
    } cases[] = {
        {errorPointer(ActionError::keysRejected("unknown key: hyper")),
         ActionError::keysRejected("unknown key: hyper").description()},
        {errorPointer(InteractionPlanningError(InteractionPlanningError::Kind::terminalDraft)),
         "There's a draft in the terminal; answer there or clear it. Nothing was sent."},
        {errorPointer(InteractionPlanningError(InteractionPlanningError::Kind::invalidChoice)),
         "That choice isn't on the prompt. Nothing was sent."},
        {errorPointer(OpenCodeNativeProviderError::rejectedStatus(500)), "OpenCode refused the answer (HTTP 500)."},
        // Keys sent without an answer may have reached the pane: the person is told so.
        {errorPointer(HerdrError::noResponse("pane.send_keys")),
         "herdr closed the connection without answering, so the keys may or may not have arrived. Check the pane "
         "before sending them again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        responder->fail(c.failure);
        EXPECT_FALSE(respond(Intent::selectChoice(0)));
        const PaneInteractionState state = stateOf("p1");
        EXPECT_EQ(state.phase, Phase::idle);
        EXPECT_EQ(state.error, c.text);
        EXPECT_EQ(state.interaction, before);
        EXPECT_EQ(coordinator->draftText("p1"), "to staging");
    }
    EXPECT_EQ(reader->readCount("p1"), 0u);
}

// The keys moved the agent's cursor and Enter was held back: the card shows the screen they left,
// so the refusal is said over the prompt it speaks of.
TEST_F(AnswerTest, ARefusalAfterTheCursorMovedInstallsTheScreenItLeft)
{
    const struct {
        const char *name;
        InteractionResponderError refusal;
    } cases[] = {
        {"another option under the cursor",
         InteractionResponderError::choiceCursorOnAnotherOption(10, "Option L", "Option K", after)},
        {"the cursor never reached it", InteractionResponderError::choiceCursorDidNotSettle(10, after)},
    };
    // SetUp() read the pane at revision 3, so the rows run their passes at 4 and 5. The changed
    // number makes the pass read again, which puts `before` back in place of the `after` left by
    // the previous row.
    std::uint64_t revision = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reader->show("p1", before);
        pass({blockedPane("p1", ++revision)});
        ASSERT_EQ(stateOf("p1").interaction, before);
        responder->fail(errorPointer(c.refusal));
        EXPECT_EQ(awaitTask(coordinator->respondWithOutcome("p1", Intent::selectChoice(0))),
                  InteractionResponseOutcome::failed);
        const PaneInteractionState state = stateOf("p1");
        // The reader still shows `before`, so this prompt can only have come from the refusal; a
        // read made afterwards would have replaced it.
        EXPECT_EQ(state.interaction, after);
        EXPECT_EQ(state.phase, Phase::idle);
        EXPECT_EQ(state.error, c.refusal.description());
        // Kept, and marked as typed for the prompt that left.
        EXPECT_EQ(state.draft.text, "to staging");
    }
}

// respond() gives just true or false. respondWithOutcome() is what separates a changed prompt from
// a plain failure, and both from a pane that had no prompt to answer in the first place.
TEST_F(AnswerTest, OutcomeTellsAChangedPromptApartByItsKindNotItsWording)
{
    using Outcome = InteractionResponseOutcome;
    const struct {
        const char *name;
        std::exception_ptr failure; // none: the responder succeeds
        Outcome outcome;
    } cases[] = {
        {"sent", nullptr, Outcome::sent},
        {"changed", errorPointer(InteractionResponderError::staleInteraction(before.fingerprint(), after)),
         Outcome::changed},
        // An error whose text happens to read like the changed-prompt sentence is still a failure.
        {"failure worded like a change",
         errorPointer(ActionError::keysRejected("This interaction changed before the response was sent.")),
         Outcome::failed},
        {"planning failure", errorPointer(InteractionPlanningError(InteractionPlanningError::Kind::invalidChoice)),
         Outcome::failed},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The sent and the changed row both end with a follow-up read, and this makes that read
        // bring `before` back, so the next row answers the same prompt.
        reader->show("p1", before);
        pass({blockedPane("p1", 3)});
        if (entry.failure)
            responder->fail(entry.failure);
        else
            responder->succeed(InteractionResponseResult{before, before});
        EXPECT_EQ(awaitTask(coordinator->respondWithOutcome("p1", Intent::approve())), entry.outcome);
    }
    EXPECT_EQ(awaitTask(coordinator->respondWithOutcome("p9", Intent::approve())), Outcome::notReady);
}

// A request herdr took and never answered may still be carried out: once the send began, such a
// failure leaves the answer unconfirmed and says the keys may still arrive; before it, nothing
// went out and the failure is an ordinary one.
TEST_F(AnswerTest, ASendHerdrNeverAnsweredIsUnconfirmedNotFailed)
{
    using Outcome = InteractionResponseOutcome;
    const std::string unconfirmed(InteractionCoordinator::unconfirmedResponseMessage);
    // Both the phases reported and the kind of error count. timedOut() after a sending report
    // gives unconfirmed with the coordinator's own message; the same timedOut() with no report
    // gives failed with the error's own sentence. connectFailed() gives failed even after sending,
    // because without a connection no keys could leave. noResponse() is unconfirmed too, but keeps
    // its own sentence, which already says that the keys may have arrived.
    const struct {
        const char *name;
        std::vector<InteractionResponsePhase> phases;
        std::exception_ptr failure;
        Outcome outcome;
        std::string error;
    } cases[] = {
        {"time-out while sending",
         {InteractionResponsePhase::sending},
         errorPointer(SocketError::timedOut()),
         Outcome::unconfirmed,
         unconfirmed},
        {"connection lost while sending",
         {InteractionResponsePhase::sending},
         errorPointer(SocketError::closed()),
         Outcome::unconfirmed,
         unconfirmed},
        {"closed without a reply while sending",
         {InteractionResponsePhase::sending},
         errorPointer(HerdrError::noResponse("pane.send_keys")),
         Outcome::unconfirmed,
         HerdrError::noResponse("pane.send_keys").userMessage()},
        {"time-out of the fresh read",
         {},
         errorPointer(SocketError::timedOut()),
         Outcome::failed,
         SocketError::timedOut().userMessage()},
        {"no connection while sending",
         {InteractionResponsePhase::sending},
         errorPointer(SocketError::connectFailed("/tmp/h.sock", 111)),
         Outcome::failed,
         SocketError::connectFailed("/tmp/h.sock", 111).userMessage()},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        responder->phasesAfterGate = entry.phases;
        responder->fail(entry.failure);
        EXPECT_EQ(awaitTask(coordinator->respondWithOutcome("p1", Intent::approve())), entry.outcome);
        const PaneInteractionState state = stateOf("p1");
        EXPECT_EQ(state.phase, Phase::idle);
        EXPECT_EQ(state.error, entry.error);
        // Even an unconfirmed answer keeps the old prompt on show, as nothing has proved that it
        // was answered.
        EXPECT_EQ(state.interaction, before);
    }
}

TEST_F(AnswerTest, RefusedWhileBusyOrWithoutAPrompt)
{
    // Answering: a second answer is refused until the first returns.
    const auto gate = responder->holdNext();
    responder->succeed(InteractionResponseResult{before, before});
    Task<bool> first = coordinator->respond("p1", Intent::approve());
    EXPECT_EQ(stateOf("p1").phase, Phase::responding);
    const PaneInteractionState answering = stateOf("p1");
    EXPECT_FALSE(respond(Intent::deny()));
    // Answers and manual actions share one lock per pane, so an answer in progress keeps out both.
    EXPECT_FALSE(awaitTask(coordinator->performManualAction("p1", succeedNow)));
    EXPECT_EQ(stateOf("p1"), answering);
    gate->open();
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_EQ(responder->requests().size(), 1u);

    // Reading: the first read of a newly blocked pane is out.
    show("p2", "Delete?");
    const auto readGate = reader->holdNext("p2");
    // Started without awaiting, so that p2's first read hangs at the gate. The pane has no prompt
    // yet, and respond() turns the answer away instead of keeping it until the read is done.
    Task<InteractionReconcileResult> reading =
        coordinator->reconcile({blockedPane("p1", 3), blockedPane("p2")}, {"p2"}, false, false);
    EXPECT_FALSE(awaitTask(coordinator->respond("p2", Intent::approve())));
    readGate->open();
    awaitTask(std::move(reading));

    // No prompt (its read failed), no state, unknown pane.
    reader->fail("p3", errorPointer(HerdrError::noResponse("pane.read")));
    pass({blockedPane("p1", 3), blockedPane("p2"), blockedPane("p3")});
    ASSERT_TRUE(coordinator->state("p3"));
    EXPECT_FALSE(awaitTask(coordinator->respond("p3", Intent::approve())));
    EXPECT_FALSE(awaitTask(coordinator->respond("p9", Intent::approve())));
    EXPECT_EQ(responder->requests().size(), 1u);
}

// An answer belongs to the blocked period in which it was given. If the pane resolves, or blocks
// again, before the responder returns, the caller still gets the result, but no prompt or error is
// written and no follow-up read is made.
TEST_F(AnswerTest, StateThatChangedPeriodMeanwhileIsLeftAlone)
{
    const struct {
        const char *name;
        std::function<void(AnswerTest &)> script;
        bool reblock;
        bool result;
    } cases[] = {
        {"success, pane resolved",
         [](AnswerTest &t) {
             t.responder->succeed({t.before, t.after});
         },
         false, true},
        {"success, pane blocked again",
         [](AnswerTest &t) {
             t.responder->succeed({t.before, t.after});
         },
         true, true},
        {"stale, pane blocked again",
         [](AnswerTest &t) {
             t.responder->fail(
                 errorPointer(InteractionResponderError::staleInteraction(t.before.fingerprint(), t.after)));
         },
         true, false},
        {"failure, pane resolved",
         [](AnswerTest &t) { t.responder->fail(errorPointer(ActionError::keysRejected("nope"))); }, false, false},
        {"failure, pane blocked again",
         [](AnswerTest &t) { t.responder->fail(errorPointer(ActionError::keysRejected("nope"))); }, true, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new coordinator for each row keeps drafts and blocked periods of the previous one out.
        // The arguments are the fallback poll interval, whether revisions can be relied on, and
        // the number of settle attempts.
        makeCoordinator(4, true, 8);
        show("p1", "Deploy?");
        pass({blockedPane("p1", 3)});
        entry.script(*this);
        const auto gate = responder->holdNext();
        Task<bool> answering = coordinator->respond("p1", Intent::approve());

        pass({idlePane("p1", 4)});
        // Stays empty when the pane was not blocked again, and the comparison below then demands
        // that p1 has no state at all.
        std::optional<PaneInteractionState> meanwhile;
        if (entry.reblock) {
            show("p1", "Another question?");
            pass({blockedPane("p1", 5)}, {"p1"});
            meanwhile = stateOf("p1");
        }
        reader->clearCalls();
        gate->open();
        EXPECT_EQ(awaitTask(std::move(answering)), entry.result);
        EXPECT_EQ(coordinator->state("p1"), meanwhile);
        EXPECT_TRUE(reader->calls().empty());
    }
}

// The pane moves on while an answer's text is sent: text that went out is no saved draft of the
// next prompt (which would refuse what the person types for it), and text that did not go out is.
TEST_F(AnswerTest, TextSentWhileThePaneMovedOnIsNoSavedDraft)
{
    // When the pane resolves, its draft goes to the archive, and the next blocked period takes it
    // back as a stale draft. The text may therefore sit in either place when the responder
    // returns, depending on whether the pane has blocked again by then, and sent text has to be
    // removed from wherever it is.
    const struct {
        const char *name;
        bool sent;
        bool reblock;
    } cases[] = {
        {"sent, pane resolved", true, false},
        {"sent, pane blocked again", true, true},
        {"refused, pane resolved", false, false},
        {"refused, pane blocked again", false, true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        makeCoordinator(4, true, 8);
        show("p1", "Name the branch");
        pass({blockedPane("p1", 3)});
        ASSERT_TRUE(coordinator->setDraftText("release-2", "p1"));
        if (entry.sent)
            responder->succeed({before, after});
        else
            responder->fail(errorPointer(ActionError::keysRejected("nope")));
        const auto gate = responder->holdNext();
        Task<bool> answering = coordinator->respond("p1", Intent::submitText("release-2"));

        pass({idlePane("p1", 4)});
        if (entry.reblock) {
            show("p1", "Name the tag");
            pass({blockedPane("p1", 5)}, {"p1"});
        }
        gate->open();
        EXPECT_EQ(awaitTask(std::move(answering)), entry.sent);
        // In the resolved rows the pane blocks again only now, after the answer has returned, so
        // its new state takes the draft from the archive as the answer left it.
        if (!entry.reblock) {
            show("p1", "Name the tag");
            pass({blockedPane("p1", 6)}, {"p1"});
        }

        const std::string kept = entry.sent ? "" : "release-2";
        EXPECT_EQ(stateOf("p1").draft.text, kept);
        EXPECT_FALSE(coordinator->archivedDrafts().contains("p1"));
        // The next prompt takes what is typed for it unless an unsent draft waits to be kept or dropped.
        EXPECT_EQ(coordinator->setDraftText("v2", "p1"), entry.sent);
    }
}

TEST_F(AnswerTest, CoordinatorDestroyedMidAnswer)
{
    const auto gate = responder->holdNext();
    responder->succeed(InteractionResponseResult{before, after});
    Task<bool> answering = coordinator->respond("p1", Intent::approve());
    coordinator.reset();
    // The responder still reports .sending and .settling; nobody is there to hear them.
    gate->open();
    // The answer did go out, so the caller still gets true, but with the coordinator gone no
    // follow-up read is made.
    EXPECT_TRUE(awaitTask(std::move(answering)));
    EXPECT_TRUE(reader->calls().empty());
}

// Manual actions

TEST_F(CoordinatorTest, ManualActionOnAPaneThatIsNotBlocked)
{
    // Known but idle, so the pane has no state. The action gets one made on demand, with blocked
    // sequence 0, to serve as its lock, and the state is dropped when the action ends.
    pass({idlePane("p1", 2)});
    std::optional<PaneInteractionState> during;
    int calls = 0;
    const auto operation = [this, &during, &calls]() {
        ++calls;
        // Copied from inside the operation, because the on-demand state is gone by the time the
        // action returns.
        during = coordinator->state("p1");
        return succeedNow();
    };
    EXPECT_TRUE(awaitTask(coordinator->performManualAction("p1", operation)));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(during);
    EXPECT_EQ(during->phase, Phase::responding);
    EXPECT_EQ(during->blockedSequence, 0u);
    EXPECT_TRUE(reader->calls().empty()); // no settling for a pane that is not blocked
    EXPECT_TRUE(coordinator->states().empty());

    // Refused without running: a pane nobody knows.
    EXPECT_FALSE(awaitTask(coordinator->performManualAction("p9", operation)));
    EXPECT_EQ(calls, 1);
}

// A failing action goes back to idle with the error's own text and leaves the draft alone, whereas
// a successful one empties it.
TEST_F(CoordinatorTest, ManualActionFailureShowsItsSentence)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    ASSERT_TRUE(coordinator->setDraftText("rm -rf", "p1"));
    const ActionError refusal = ActionError::textHasControlCharacters("p1");
    const auto operation = [refusal]() { return failNow(errorPointer(refusal)); };
    EXPECT_FALSE(awaitTask(coordinator->performManualAction("p1", operation)));
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.error, std::string(refusal.what()));
    EXPECT_EQ(coordinator->draftText("p1"), "rm -rf");
}

struct SettleCase {
    // Also the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char *name;
    std::vector<FakeInteractionReader::Outcome> reads; // after the action; the last one stays
    std::size_t expectedReads;
    std::optional<std::string> finalTitle;
};

// GoogleTest finds this through argument-dependent lookup and prints the name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const SettleCase &entry, std::ostream *out) { *out << entry.name; }

class ManualSettleTest : public CoordinatorTest, public ::testing::WithParamInterface<SettleCase> {};

PendingInteraction titled(const std::string &title) { return approvalPrompt("p1", title); }

// After the action the coordinator pauses, reads, and repeats this until two reads in a row are
// equal and differ from the screen shown before the action. A failed read or the end of the
// attempts also stops it. The old screen does not count as settled, since the agent may not have
// reacted yet.
TEST_P(ManualSettleTest, ReadsUntilTwoEqualReadsLeaveTheOldScreen)
{
    const SettleCase &entry = GetParam();
    show("p1", "Before");
    pass({blockedPane("p1", 7)});
    ASSERT_TRUE(coordinator->setDraftText("typed", "p1"));
    reader->clearCalls();
    reader->showSequence("p1", entry.reads);

    // succeedNow() does not suspend, so when the task comes back the action is over, the draft is
    // emptied and the coordinator sits in its first pause, before any settle read.
    Task<bool> acting = coordinator->performManualAction("p1", succeedNow);
    EXPECT_EQ(stateOf("p1").phase, Phase::settling);
    EXPECT_EQ(coordinator->draftText("p1"), "");
    std::vector<Phase> phasesWhileSettling;
    while (sleeper->advanceToNextWake())
        phasesWhileSettling.push_back(stateOf("p1").phase);
    EXPECT_TRUE(awaitTask(std::move(acting)));

    EXPECT_EQ(reader->calls().size(), entry.expectedReads);
    // One pause per read: the first read waits as well, and no pause follows the last.
    EXPECT_EQ(sleeper->requestedDurations(), std::vector<std::chrono::nanoseconds>(entry.expectedReads, settleDelay));
    // The last sample is left out, because by then the final read has already put the pane back to
    // idle. Writing the bound as index + 1 keeps an empty list from wrapping the unsigned size.
    for (std::size_t index = 0; index + 1 < phasesWhileSettling.size(); ++index)
        EXPECT_EQ(phasesWhileSettling[index], Phase::settling);
    const PaneInteractionState state = stateOf("p1");
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.error, std::nullopt);
    EXPECT_EQ(state.interaction->title, entry.finalTitle);
    EXPECT_EQ(state.lastRefreshReason, Reason::manualSettled);
    EXPECT_EQ(state.lastRevision, 7u);
}

// Has to stand before settleCases: these objects are initialised in the order of their definition,
// and the table copies this pointer.
const auto failedRead = errorPointer(HerdrError::noResponse("pane.read"));

// {After} reads After, After and stops at 2. {Before, Before, After} reads Before, Before, After,
// After and stops at 4, since the equal pair of old screens does not count. {After, Before} falls
// back to the old screen and uses up all 8 attempts. {After, failure} stops at 2, keeps After and
// shows no error.
const SettleCase settleCases[] = {
    {"UnchangedScreenReadsEveryAttempt", {titled("Before")}, 8, "Before"},
    {"ChangedThenStillStopsAtTheSecondEqualRead", {titled("After")}, 2, "After"},
    {"ChangedLateThenStill", {titled("Before"), titled("Before"), titled("After")}, 4, "After"},
    {"BackToTheOldScreenKeepsReading", {titled("After"), titled("Before")}, 8, "Before"},
    {"KeepsChanging",
     {titled("1"), titled("2"), titled("3"), titled("4"), titled("5"), titled("6"), titled("7"), titled("8")},
     8,
     "8"},
    {"FailedReadEndsSilently", {titled("After"), failedRead}, 2, "After"},
};

INSTANTIATE_TEST_SUITE_P(Reads, ManualSettleTest, ::testing::ValuesIn(settleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// With 0 attempts the settling phase is still passed through and announced, but there is no pause
// and no read in it.
TEST_F(CoordinatorTest, ManualActionWithoutSettleAttemptsGoesStraightToIdle)
{
    makeCoordinator(4, true, 0);
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    reader->clearCalls();
    std::vector<Phase> phases;
    QObject::connect(coordinator.get(), &InteractionCoordinator::statesChanged,
                     [this, &phases] { phases.push_back(stateOf("p1").phase); });
    EXPECT_TRUE(awaitTask(coordinator->performManualAction("p1", succeedNow)));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::responding, Phase::settling, Phase::idle}));
    EXPECT_TRUE(reader->calls().empty());
    EXPECT_TRUE(sleeper->requestedDurations().empty());
}

TEST_F(CoordinatorTest, ManualActionSettlingEndsWhenThePaneResolves)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    Task<bool> acting = coordinator->performManualAction("p1", succeedNow);
    // Runs one settle read, which makes two together with the first read of the pass.
    ASSERT_TRUE(sleeper->advanceToNextWake());
    EXPECT_EQ(reader->readCount("p1"), 2u);
    // The agent went back to work: the pass removes the state mid-settle.
    pass({workingPane("p1")});
    while (sleeper->advanceToNextWake()) {
    }
    EXPECT_TRUE(awaitTask(std::move(acting)));
    EXPECT_EQ(reader->readCount("p1"), 2u);
    EXPECT_TRUE(coordinator->states().empty());
}

TEST_F(CoordinatorTest, CoordinatorDestroyedMidSettle)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    Task<bool> acting = coordinator->performManualAction("p1", succeedNow);
    ASSERT_EQ(sleeper->pendingCount(), 1u);
    // Destruction ends the pause early; the action returns without another read.
    coordinator.reset();
    // True because the action itself had succeeded; only the settling was cut short.
    EXPECT_TRUE(awaitTask(std::move(acting)));
    EXPECT_EQ(reader->readCount("p1"), 1u);
    EXPECT_EQ(sleeper->pendingCount(), 0u);
}

// Unlike a settling pause, a running operation is not ended by the destruction: it goes on until
// the gate opens, and after that no settling starts.
TEST_F(CoordinatorTest, CoordinatorDestroyedWhileTheActionRuns)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    const auto gate = std::make_shared<CallGate>();
    const auto operation = [gate]() { return waitOn(gate); };
    Task<bool> acting = coordinator->performManualAction("p1", operation);
    coordinator.reset();
    gate->open();
    EXPECT_TRUE(awaitTask(std::move(acting)));
    EXPECT_EQ(reader->readCount("p1"), 1u);
    EXPECT_EQ(sleeper->pendingCount(), 0u);
}

// Since both on-demand states carry the same sequence, that number cannot tell them apart. The end
// of the first action must still notice that the state it locked is gone and leave the newer one
// locked.
TEST_F(CoordinatorTest, LateActionNeverReachesALaterOnDemandState)
{
    pass({idlePane("p1")});
    const auto firstGate = std::make_shared<CallGate>();
    const auto secondGate = std::make_shared<CallGate>();
    const auto waitFirst = [firstGate]() { return waitOn(firstGate); };
    const auto waitSecond = [secondGate]() { return waitOn(secondGate); };

    Task<bool> first = coordinator->performManualAction("p1", waitFirst);
    // The next pass drops the on-demand state; a second action makes a new one, also of sequence 0.
    EXPECT_EQ(pass({idlePane("p1")}).removedPaneIDs, std::vector<std::string>{"p1"});
    Task<bool> second = coordinator->performManualAction("p1", waitSecond);
    const PaneInteractionState running = stateOf("p1");
    EXPECT_EQ(running.phase, Phase::responding);

    firstGate->open();
    EXPECT_TRUE(awaitTask(std::move(first)));
    // The first action's end leaves the second one's lock in place.
    EXPECT_EQ(stateOf("p1"), running);
    EXPECT_FALSE(awaitTask(coordinator->performManualAction("p1", succeedNow)));

    secondGate->open();
    EXPECT_TRUE(awaitTask(std::move(second)));
    EXPECT_TRUE(coordinator->states().empty());
}

// Drafts

TEST_F(CoordinatorTest, DraftEditsNeedAPromptAndAnAttachedDraft)
{
    const PendingInteraction first = show("p1", "Deploy?");
    reader->fail("p2", errorPointer(HerdrError::noResponse("pane.read")));
    pass({blockedPane("p1", 1), blockedPane("p2")});
    EXPECT_FALSE(coordinator->setDraftText("x", "p2")); // no prompt yet
    EXPECT_FALSE(coordinator->setDraftText("x", "p9")); // no state
    EXPECT_FALSE(coordinator->confirmDraftReuse("p1")); // nothing stale to confirm

    EXPECT_TRUE(coordinator->setDraftText("", "p1"));
    EXPECT_EQ(stateOf("p1").draft,
              (PaneInteractionDraft{
                  .text = "", .fingerprint = first.fingerprint(), .state = InteractionDraftState::attached}));
    ASSERT_TRUE(coordinator->setDraftText("eu-west", "p1"));

    const PendingInteraction second = show("p1", "Deploy where?");
    pass({blockedPane("p1", 2), blockedPane("p2")});
    // draftText() gives only a draft that fits the prompt on show, so a stale one reads as empty
    // while the state still keeps its text.
    EXPECT_EQ(coordinator->draftText("p1"), "");
    // Refused so that new typing does not overwrite the stale text; the state's error says why.
    EXPECT_FALSE(coordinator->setDraftText("us-east", "p1"));
    EXPECT_EQ(stateOf("p1").draft.text, "eu-west");
    EXPECT_EQ(stateOf("p1").error, std::string(InteractionCoordinator::staleDraftMessage));

    EXPECT_TRUE(coordinator->confirmDraftReuse("p1"));
    EXPECT_EQ(stateOf("p1").draft,
              (PaneInteractionDraft{
                  .text = "eu-west", .fingerprint = second.fingerprint(), .state = InteractionDraftState::attached}));
    EXPECT_EQ(stateOf("p1").error, std::nullopt);
    EXPECT_EQ(coordinator->draftText("p1"), "eu-west");
    EXPECT_TRUE(coordinator->setDraftText("us-east", "p1"));
    EXPECT_EQ(coordinator->draftText("p1"), "us-east");
}

// A draft can be in two places: in the state while the pane is blocked, and in the archive after
// it resolves. discardDraft() has to clear it from either.
TEST_F(CoordinatorTest, DiscardDraftEmptiesTheDraftAndForgetsTheArchive)
{
    show("p1", "Deploy?");
    pass({blockedPane("p1")});
    ASSERT_TRUE(coordinator->setDraftText("eu-west", "p1"));
    pass({idlePane("p1")});
    ASSERT_EQ(coordinator->archivedDrafts().size(), 1u);

    QSignalSpy archiveChanged(coordinator.get(), &InteractionCoordinator::archivedDraftsChanged);
    coordinator->discardDraft("p1"); // no state: only the archive goes
    EXPECT_TRUE(coordinator->archivedDrafts().empty());
    EXPECT_EQ(archiveChanged.count(), 1);

    pass({blockedPane("p1")});
    // Had the archive survived, the pane would have got its old draft back here as stale.
    EXPECT_EQ(stateOf("p1").draft, PaneInteractionDraft::empty());
    ASSERT_TRUE(coordinator->setDraftText("eu-west", "p1"));
    coordinator->discardDraft("p1");
    EXPECT_EQ(stateOf("p1").draft, PaneInteractionDraft::empty());
}

} // namespace
