/*
 * Checks how PaneActivityCoordinator reads the selected pane's recent output while its agent
 * works, and how it sends prompt drafts to idle agents. Two scripted fakes stand in for reading
 * and sending, and a fake clock supplies the read times. Tests pass pane snapshots to reconcile,
 * then look at the returned pane ids, the stored state and the fakes' call lists. For a race, a
 * test holds the next call, starts the coordinator's task without awaiting it, changes something,
 * fires the hold and awaits the task. The hold must be queued first, because the task runs at once
 * up to its first wait.
 */
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/Actions/ActionError.h"
#include "HerdrClient/PaneActivity/IdlePromptSenderError.h"
#include "HerdrClient/PaneActivity/IdlePromptSending.h"
#include "HerdrClient/PaneActivity/RecentOutputProviding.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/InteractionProviderError.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "HerdrClient/Support/Async/Wakeup.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

// Answers from a script; a held call waits on a Wakeup the test fires, standing in for a
// request still on its way to herdr.
struct Script {
    // Pane ids in the order the calls began, including calls that are held or fail.
    std::vector<std::string> calls;
    std::deque<std::exception_ptr> failures; // used before any text, one per call
    std::deque<Wakeup> holds;                // the next calls wait on these, in order
    // Counts held and failing calls too, so the number in an output text tells which call produced
    // it.
    int served = 0;

    // The test fires the returned Wakeup while the fake awaits its own copy, so copies have to
    // share one signal. Queue the hold before the call it is meant for: a call that finds the
    // queue empty does not wait.
    Wakeup holdNext()
    {
        holds.emplace_back();
        return holds.back();
    }
};

class FakeOutputProvider final : public RecentOutputProviding {
public:
    Script script;
    Task<std::string> recentOutput(std::string paneID) override { return answer(&script, std::move(paneID)); }

private:
    // Static, with the id by value and no use of `this`. The script is touched only before the
    // wait; after it the coroutine needs nothing but its own locals.
    static Task<std::string> answer(Script *script, std::string paneID)
    {
        script->calls.push_back(paneID);
        std::optional<Wakeup> hold;
        if (!script->holds.empty()) {
            hold = script->holds.front();
            script->holds.pop_front();
        }
        // Taken before the wait, so the failure belongs to this call even if others start while it
        // is held. A call that takes both a hold and a failure waits first and throws afterwards.
        std::exception_ptr failure;
        if (!script->failures.empty()) {
            failure = script->failures.front();
            script->failures.pop_front();
        }
        // Numbered at the start, not on completion. If call 1 is held and call 2 finishes first,
        // they still answer "output 1" and "output 2", which lets a test tell a stale answer from
        // a fresh one.
        const int number = ++script->served;
        if (hold)
            co_await *hold;
        if (failure)
            std::rethrow_exception(failure);
        co_return paneID + " output " + std::to_string(number);
    }
};

class FakePromptSender final : public IdlePromptSending {
public:
    Script script;
    std::vector<std::string> texts;
    Task<> sendPrompt(std::string paneID, std::string text) override
    {
        // Keeps the exact text handed over, which shows both the trimming and how many sends got
        // through.
        texts.push_back(text);
        return send(&script, std::move(paneID));
    }

private:
    static Task<> send(Script *script, std::string paneID)
    {
        script->calls.push_back(paneID);
        std::optional<Wakeup> hold;
        if (!script->holds.empty()) {
            hold = script->holds.front();
            script->holds.pop_front();
        }
        std::exception_ptr failure;
        if (!script->failures.empty()) {
            failure = script->failures.front();
            script->failures.pop_front();
        }
        if (hold)
            co_await *hold;
        if (failure)
            std::rethrow_exception(failure);
    }
};

// The default revision suits tests where it plays no part; those about rereading pass their own.
PaneActivitySnapshot pane(std::string id, AgentStatus status, std::uint64_t revision = 1)
{
    return {.paneID = std::move(id), .agentStatus = status, .revision = revision};
}

class PaneActivityCoordinatorTest : public ::testing::Test {
protected:
    // The fixture shares ownership of the fakes, so tests can script them and they outlive a
    // coordinator destroyed in the middle of a call.
    std::shared_ptr<FakeOutputProvider> output = std::make_shared<FakeOutputProvider>();
    std::shared_ptr<FakePromptSender> sender = std::make_shared<FakePromptSender>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Declared after the fakes and the clock because members are initialised in declaration order
    // and this one takes all three. The interval of 4 is what the cadence expectations below count
    // on.
    std::unique_ptr<PaneActivityCoordinator> coordinator =
        std::make_unique<PaneActivityCoordinator>(output, sender, 4, clock);

    // Runs a whole pass to its end and returns the ids whose output was stored. A test that holds
    // the read calls the coordinator directly instead and keeps the Task, since this would wait
    // for a Wakeup not yet fired.
    Ids reconcile(std::vector<PaneActivitySnapshot> panes, std::optional<std::string> selected, bool counting)
    {
        return test::awaitTask(coordinator->reconcile(std::move(panes), std::move(selected), counting));
    }
    // A missing state fails the test but still yields a default one, so the checks that follow run
    // instead of throwing on an empty optional.
    PaneActivityState stateOf(const std::string &id) const
    {
        std::optional<PaneActivityState> found = coordinator->state(id);
        EXPECT_TRUE(found) << id;
        return found.value_or(PaneActivityState{});
    }
};

// The poll index advances on counting passes only. The loop makes 12 of them, interleaved with
// non-counting ones, at an unchanged revision 5, so reads fall at index 4, 8 and 12.
TEST_F(PaneActivityCoordinatorTest, UnchangedRevisionIsReadOnlyOnEveryFourthCountingPass)
{
    const std::vector<PaneActivitySnapshot> panes{pane("p1", AgentStatus::working, 5)};
    // The first read comes with the selection, even on a non-counting pass.
    EXPECT_EQ(reconcile(panes, "p1", false), Ids{"p1"});
    ASSERT_EQ(output->script.calls.size(), 1u);

    std::vector<std::int64_t> readAtPollIndex;
    for (int pass = 0; pass < 12; ++pass) {
        EXPECT_EQ(reconcile(panes, "p1", false), Ids{}) << "non-counting passes never read on the cadence";
        // Comparing call counts shows whether this very pass started a read, apart from what it
        // reports as stored.
        const std::size_t before = output->script.calls.size();
        const Ids stored = reconcile(panes, "p1", true);
        if (output->script.calls.size() > before) {
            readAtPollIndex.push_back(coordinator->pollIndex());
            EXPECT_EQ(stored, Ids{"p1"});
        }
    }
    EXPECT_EQ(readAtPollIndex, (std::vector<std::int64_t>{4, 8, 12}));
}

TEST_F(PaneActivityCoordinatorTest, ChangedRevisionIsReadOnNextPassAndStoresWhatWasRead)
{
    clock->set(TimePoint(1000s));
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 5)}, "p1", false), Ids{"p1"});
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 5)}, "p1", false), Ids{});
    clock->set(TimePoint(2000s));
    // Revision 6 differs from the stored 5, so this non-counting pass reads without waiting for
    // the cadence. The pass before it made no call, hence "p1 output 2" and the read time of
    // 2000s.
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 6)}, "p1", false), Ids{"p1"});

    const PaneActivityState state = stateOf("p1");
    EXPECT_EQ(state.recentOutput, "p1 output 2");
    EXPECT_EQ(state.outputRevision, 6u);
    EXPECT_EQ(state.outputAttemptRevision, 6u);
    EXPECT_EQ(state.outputReadAt, TimePoint(2000s));
    EXPECT_EQ(state.outputPhase, PaneOutputPhase::idle);
    EXPECT_FALSE(state.isBusy());
    EXPECT_EQ(coordinator->selectedState(), state);
}

TEST_F(PaneActivityCoordinatorTest, FailedReadKeepsLastOutputShowsErrorAndIsNotRetriedUntilDue)
{
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 5)}, "p1", false), Ids{"p1"});
    output->script.failures.push_back(std::make_exception_ptr(InteractionProviderError::unreadablePane("p1")));
    // The failed read moves the attempt revision to 6 while the output and its revision stay at 5.
    // The attempt is what holds back a retry: the next pass sees 6 again, and its poll index of 1
    // is not due.
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 6)}, "p1", false), Ids{});

    PaneActivityState state = stateOf("p1");
    EXPECT_EQ(state.recentOutput, "p1 output 1");
    EXPECT_EQ(state.outputRevision, 5u);
    EXPECT_EQ(state.outputAttemptRevision, 6u);
    EXPECT_EQ(state.outputError, "Couldn't read pane p1.");
    EXPECT_EQ(state.outputPhase, PaneOutputPhase::idle);

    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 6)}, "p1", true), Ids{});
    EXPECT_EQ(output->script.calls.size(), 2u) << "no retry while the revision is unchanged and the cadence not due";

    // The user asks: read whatever the revision; the new read clears the error.
    EXPECT_TRUE(test::awaitTask(coordinator->refreshSelectedOutput()));
    state = stateOf("p1");
    // Number 3, because the failed read used up number 2.
    EXPECT_EQ(state.recentOutput, "p1 output 3");
    EXPECT_EQ(state.outputError, std::nullopt);
}

TEST_F(PaneActivityCoordinatorTest, SelectionMovingAwayDropsTheLateRead)
{
    const std::vector<PaneActivitySnapshot> panes{pane("p1", AgentStatus::working, 5), pane("p2", AgentStatus::idle)};
    Wakeup held = output->script.holdNext();
    Task<Ids> first = coordinator->reconcile(panes, "p1", false);
    EXPECT_EQ(stateOf("p1").outputPhase, PaneOutputPhase::reading);
    EXPECT_TRUE(stateOf("p1").isBusy());

    // The pane now selected is idle, so this pass starts no read of its own and needs no hold.
    EXPECT_EQ(reconcile(panes, "p2", false), Ids{});
    EXPECT_EQ(stateOf("p1").outputPhase, PaneOutputPhase::idle) << "back to idle at once";

    held.fire();
    EXPECT_EQ(test::awaitTask(std::move(first)), Ids{});
    EXPECT_EQ(stateOf("p1").recentOutput, std::nullopt);
    // An abandoned read leaves no attempt behind. Were revision 5 recorded here, selecting p1
    // again at that revision would count as already tried and show nothing.
    EXPECT_EQ(stateOf("p1").outputAttemptRevision, std::nullopt);
}

TEST_F(PaneActivityCoordinatorTest, SelectAwayAndBackWhileReadInFlightKeepsOnlyTheNewRead)
{
    const std::vector<PaneActivitySnapshot> panes{pane("p1", AgentStatus::working, 5), pane("p2", AgentStatus::idle)};
    Wakeup stale = output->script.holdNext();
    Task<Ids> first = coordinator->reconcile(panes, "p1", false);
    EXPECT_EQ(reconcile(panes, "p2", false), Ids{});
    EXPECT_EQ(reconcile(panes, "p1", false), Ids{"p1"}) << "a fresh read starts; the old one was abandoned";
    // The old read finishes after the new one has stored its text. Being for the same pane and
    // revision, it can't be told apart by those; its answer, "p1 output 1", must still not replace
    // "p1 output 2".
    stale.fire();
    EXPECT_EQ(test::awaitTask(std::move(first)), Ids{});
    EXPECT_EQ(stateOf("p1").recentOutput, "p1 output 2");
}

TEST_F(PaneActivityCoordinatorTest, ClearSelectionAndStoppedWorkAbandonTheRead)
{
    const std::vector<PaneActivitySnapshot> working{pane("p1", AgentStatus::working, 5)};
    {
        Wakeup held = output->script.holdNext();
        Task<Ids> reading = coordinator->reconcile(working, "p1", false);
        coordinator->clearSelection();
        EXPECT_EQ(coordinator->selectedPaneID(), std::nullopt);
        EXPECT_EQ(stateOf("p1").outputPhase, PaneOutputPhase::idle);
        held.fire();
        EXPECT_EQ(test::awaitTask(std::move(reading)), Ids{});
        // With nothing selected there is no pane to refresh, so the answer is false.
        EXPECT_FALSE(test::awaitTask(coordinator->refreshSelectedOutput()));
    }
    {
        Wakeup held = output->script.holdNext();
        Task<Ids> reading = coordinator->reconcile(working, "p1", false);
        // The pane stays selected, but its agent has gone from working to idle, which alone is
        // enough to give up the read.
        EXPECT_EQ(reconcile({pane("p1", AgentStatus::idle, 6)}, "p1", false), Ids{});
        EXPECT_EQ(stateOf("p1").outputPhase, PaneOutputPhase::idle);
        held.fire();
        EXPECT_EQ(test::awaitTask(std::move(reading)), Ids{});
        EXPECT_EQ(stateOf("p1").recentOutput, std::nullopt);
    }
}

TEST_F(PaneActivityCoordinatorTest, RefreshWhileReadInFlightStartsNoSecondRead)
{
    Wakeup held = output->script.holdNext();
    Task<Ids> reading = coordinator->reconcile({pane("p1", AgentStatus::working, 5)}, "p1", false);
    EXPECT_FALSE(test::awaitTask(coordinator->refreshSelectedOutput()));
    // Neither the user's request nor a newer revision starts a second read while one is running,
    // and the running one is kept: its result is stored once the hold fires.
    EXPECT_EQ(reconcile({pane("p1", AgentStatus::working, 6)}, "p1", true), Ids{});
    EXPECT_EQ(output->script.calls.size(), 1u);
    held.fire();
    EXPECT_EQ(test::awaitTask(std::move(reading)), Ids{"p1"});
}

TEST_F(PaneActivityCoordinatorTest, AgentStartingWorkClearsOutputButKeepsDraft)
{
    reconcile({pane("p1", AgentStatus::working, 5)}, "p1", false);
    // Going idle keeps the output. This pass is needed because the clearing below happens on the
    // change from idle to working, not on a new revision.
    reconcile({pane("p1", AgentStatus::idle, 6)}, "p1", false);
    coordinator->setPromptDraft("next task", "p1");
    EXPECT_EQ(stateOf("p1").recentOutput, "p1 output 1");

    // Not selected any more, so nothing is read again: only the clearing shows.
    reconcile({pane("p1", AgentStatus::working, 7)}, std::nullopt, false);
    const PaneActivityState state = stateOf("p1");
    EXPECT_EQ(state.recentOutput, std::nullopt);
    EXPECT_EQ(state.outputRevision, std::nullopt);
    EXPECT_EQ(state.outputAttemptRevision, std::nullopt);
    EXPECT_EQ(state.outputReadAt, std::nullopt);
    EXPECT_EQ(state.promptDraft, "next task");
}

TEST_F(PaneActivityCoordinatorTest, VanishedPaneLosesStateAndLateResultsAreDropped)
{
    // p1 is idle, so selecting it reads nothing, and the hold queued below goes to the read of p2.
    reconcile({pane("p1", AgentStatus::idle), pane("p2", AgentStatus::working)}, "p1", false);
    coordinator->setPromptDraft("draft", "p1");
    Wakeup held = output->script.holdNext();
    Task<Ids> reading =
        coordinator->reconcile({pane("p1", AgentStatus::idle), pane("p2", AgentStatus::working)}, "p2", false);

    reconcile({}, std::nullopt, false);
    EXPECT_TRUE(coordinator->states().empty());
    held.fire();
    EXPECT_EQ(test::awaitTask(std::move(reading)), Ids{});
    // The late answer must not bring back an entry for p2, which the empty pass removed.
    EXPECT_TRUE(coordinator->states().empty());
    EXPECT_EQ(coordinator->promptDraft("p1"), "");
}

TEST_F(PaneActivityCoordinatorTest, NotifiesOnlyOnRealChange)
{
    // Connected before the first pass, so that the signal for the newly created state is counted.
    QSignalSpy spy(coordinator.get(), &PaneActivityCoordinator::statesChanged);
    const std::vector<PaneActivitySnapshot> panes{pane("p1", AgentStatus::idle)};
    reconcile(panes, "p1", false);
    EXPECT_EQ(spy.count(), 1) << "the state created for the selection";
    reconcile(panes, "p1", true);
    reconcile(panes, std::nullopt, false);
    EXPECT_EQ(spy.count(), 1) << "nothing changed; a selection change alone is not observable";
    coordinator->setPromptDraft("x", "p1");
    // Setting the same draft again is no change and gives no signal, so the count goes from 1 to 2
    // rather than 3.
    coordinator->setPromptDraft("x", "p1");
    EXPECT_EQ(spy.count(), 2);
    // A draft for a pane that no pass has reported is ignored: no state, no signal.
    coordinator->setPromptDraft("y", "unknown");
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(coordinator->state("unknown"), std::nullopt);
    EXPECT_EQ(coordinator->promptDraft("unknown"), "");
}

TEST_F(PaneActivityCoordinatorTest, SendPromptRefusalsSendNothing)
{
    reconcile({pane("idle", AgentStatus::idle), pane("busy", AgentStatus::working)}, std::nullopt, false);

    coordinator->setPromptDraft(" \n\t ", "idle");
    EXPECT_FALSE(test::awaitTask(coordinator->sendPrompt("idle")));
    EXPECT_EQ(stateOf("idle").promptError, std::nullopt) << "a blank draft is no error";

    // "busy" has no draft, yet it gets the error where the blank draft above got none: the agent's
    // status is checked before the text.
    EXPECT_FALSE(test::awaitTask(coordinator->sendPrompt("busy")));
    EXPECT_EQ(stateOf("busy").promptError, "This agent is no longer idle. Nothing was sent.");

    EXPECT_FALSE(test::awaitTask(coordinator->sendPrompt("nowhere")));
    EXPECT_EQ(coordinator->state("nowhere"), std::nullopt);
    EXPECT_TRUE(sender->script.calls.empty());
}

TEST_F(PaneActivityCoordinatorTest, SendsTrimmedDraftOnceAndClearsItUnlessEdited)
{
    struct Case {
        const char *name;
        std::optional<std::string> editDuringSend;
        std::string draftAfter;
    };
    // After a successful send the draft is compared with the sent text after trimming. "\n  Fix
    // the build \n" still trims to "Fix the build" and is cleared; the longer text was typed
    // meanwhile and has to survive.
    const Case cases[] = {
        {"unchanged", std::nullopt, ""},
        {"same but for surrounding space", std::string("\n  Fix the build \n"), ""},
        {"edited", std::string("Fix the build and more"), "Fix the build and more"},
    };
    for (const Case &c : cases) {
        // A new coordinator gives each case a fresh state. The sender is shared between cases, so
        // its texts are cleared to let the check below see this case's single send.
        auto coordinatorUnderTest = std::make_unique<PaneActivityCoordinator>(output, sender, 4, clock);
        sender->texts.clear();
        (void)test::awaitTask(coordinatorUnderTest->reconcile({pane("p1", AgentStatus::idle)}, "p1", false));
        coordinatorUnderTest->setPromptDraft("  Fix the build\n", "p1");

        Wakeup held = sender->script.holdNext();
        Task<bool> sending = coordinatorUnderTest->sendPrompt("p1");
        EXPECT_EQ(coordinatorUnderTest->state("p1")->promptPhase, PanePromptPhase::sending) << c.name;
        // Refused while the first send is held. If it got through, the text would be listed twice
        // and the agent would receive the prompt two times.
        EXPECT_FALSE(test::awaitTask(coordinatorUnderTest->sendPrompt("p1"))) << c.name << ": second send refused";
        if (c.editDuringSend)
            coordinatorUnderTest->setPromptDraft(*c.editDuringSend, "p1");
        held.fire();
        EXPECT_TRUE(test::awaitTask(std::move(sending))) << c.name;

        EXPECT_EQ(sender->texts, Ids{"Fix the build"}) << c.name;
        EXPECT_EQ(coordinatorUnderTest->promptDraft("p1"), c.draftAfter) << c.name;
        EXPECT_EQ(coordinatorUnderTest->state("p1")->promptPhase, PanePromptPhase::idle) << c.name;
        EXPECT_EQ(coordinatorUnderTest->state("p1")->promptError, std::nullopt) << c.name;
    }
}

TEST_F(PaneActivityCoordinatorTest, FailedSendKeepsDraftAndShowsMessage)
{
    struct Case {
        std::exception_ptr error;
        std::string message;
    };
    const Case cases[] = {
        {std::make_exception_ptr(IdlePromptSenderError::paneNoLongerIdle("p1", AgentStatus::working)),
         "This agent is now working. Nothing was sent."},
        {std::make_exception_ptr(IdlePromptSenderError::paneHasNoAgent("p1")),
         "The agent in pane p1 has exited. Nothing was sent."},
        {std::make_exception_ptr(ActionError::keysRejected("bad key")), ActionError::keysRejected("bad key").what()},
        // herdr's failures read as sentences, never as the error's case.
        {std::make_exception_ptr(HerdrError::api("pane_not_found", "gone")),
         "herdr answered with an error (pane_not_found): gone."},
        {std::make_exception_ptr(HerdrError::noResponse("pane.send_text")),
         "herdr closed the connection without answering, so the text may or may not have arrived. Check the pane "
         "before sending it again."},
        {std::make_exception_ptr(SocketError::closed()), "The connection to herdr broke off before herdr answered."},
    };
    reconcile({pane("p1", AgentStatus::idle)}, std::nullopt, false);
    // One coordinator serves all the cases, so each round also shows that an earlier error doesn't
    // block the next send and is replaced by the new message.
    for (const Case &c : cases) {
        coordinator->setPromptDraft("do it", "p1");
        sender->script.failures.push_back(c.error);
        EXPECT_FALSE(test::awaitTask(coordinator->sendPrompt("p1")));
        const PaneActivityState state = stateOf("p1");
        EXPECT_EQ(state.promptDraft, "do it");
        EXPECT_EQ(state.promptError, c.message);
        EXPECT_EQ(state.promptPhase, PanePromptPhase::idle);
    }
}

TEST_F(PaneActivityCoordinatorTest, PaneGoneDuringSendDropsTheResult)
{
    reconcile({pane("p1", AgentStatus::idle)}, std::nullopt, false);
    coordinator->setPromptDraft("do it", "p1");
    Wakeup held = sender->script.holdNext();
    Task<bool> sending = coordinator->sendPrompt("p1");
    reconcile({}, std::nullopt, false);
    held.fire();
    // The result tells what happened to the text, not whether the pane is still there; the state
    // is not created again to record it.
    EXPECT_TRUE(test::awaitTask(std::move(sending))) << "the sender reported success";
    EXPECT_EQ(coordinator->state("p1"), std::nullopt);
}

TEST_F(PaneActivityCoordinatorTest, CoordinatorDestroyedWhileAwaitingIsSafe)
{
    Wakeup read = output->script.holdNext();
    // p1 works, so its output is read, and p2 is idle, so it accepts a prompt. That leaves one
    // call of each sort waiting when the coordinator goes.
    Task<Ids> reading =
        coordinator->reconcile({pane("p1", AgentStatus::working), pane("p2", AgentStatus::idle)}, "p1", false);
    coordinator->setPromptDraft("go", "p2");
    Wakeup send = sender->script.holdNext();
    Task<bool> sending = coordinator->sendPrompt("p2");
    coordinator.reset();
    read.fire();
    send.fire();
    // The read has nowhere left to store its text and reports no pane, while the send still
    // reports that the prompt went out.
    EXPECT_EQ(test::awaitTask(std::move(reading)), Ids{});
    EXPECT_TRUE(test::awaitTask(std::move(sending)));
}

TEST_F(PaneActivityCoordinatorTest, IntervalBelowOneBecomesOne)
{
    PaneActivityCoordinator everyPass(output, sender, 0, clock);
    EXPECT_EQ(everyPass.fallbackPollInterval(), 1);
    const std::vector<PaneActivitySnapshot> panes{pane("p1", AgentStatus::working, 5)};
    EXPECT_EQ(test::awaitTask(everyPass.reconcile(panes, "p1", true)), Ids{"p1"});
    // The revision is unchanged, so this read comes from the cadence alone: with an interval of 1
    // every counting pass is due. The non-counting pass after it still reads nothing.
    EXPECT_EQ(test::awaitTask(everyPass.reconcile(panes, "p1", true)), Ids{"p1"});
    EXPECT_EQ(test::awaitTask(everyPass.reconcile(panes, "p1", false)), Ids{});
}

} // namespace
} // namespace velquin
