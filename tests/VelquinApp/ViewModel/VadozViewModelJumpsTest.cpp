// Jumps, their notices and attach commands, and jumps asked for by a notification whose session
// may not be connected yet.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// Builds the descriptor of a session on another machine. The target and the name are the parts the
// attach command is made from, while the fixed socket path shows up in no expected text.
SessionDescriptor remoteSession(std::string target, std::string name)
{
    return SessionDescriptor{SessionDescriptor::Kind::remote(std::move(target), std::move(name)), "/r/herdr.sock",
                             false, true};
}

// One row of the table: the outcome of a jump, the terminal and session it concerned, and the
// notice that must follow. An empty expected means the notice is cleared, which is not the same as
// keeping the one before.
struct NoticeCase {
    const char *title;
    ActionResult result;
    // Empty when the agent's terminal isn't known. A detached local session then gets the same
    // text but no command to copy.
    std::optional<std::string> terminalID;
    SessionDescriptor descriptor;
    std::optional<JumpNotice> expected;
};

// GoogleTest finds this through the namespace of NoticeCase, so it must stay beside the type. A
// failing row then prints its title instead of the bytes of the struct.
void PrintTo(const NoticeCase &c, std::ostream *out) { *out << c.title; }

class JumpNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

// The notice on display before the outcome arrives. Only the sent row expects it back. The other
// rows clear or replace it, so an outcome that forgot to touch the notice would show up as this
// text.
const JumpNotice earlier{"earlier", std::nullopt};

} // namespace

TEST_P(JumpNoticeTest, FollowsTheOutcome)
{
    const NoticeCase &c = GetParam();
    // Called on the class, without a model or a fixture, so each row depends on these four
    // arguments alone.
    EXPECT_EQ(VadozViewModel::jumpNoticeFor(c.result, c.terminalID, c.descriptor, earlier), c.expected);
}

// In the quoting row the id is wrapped in single quotes and each apostrophe inside becomes '\''
// (close, escaped apostrophe, reopen), so a POSIX shell reads the whole id as one argument. A
// plain id such as term-7 stays bare. The remote row is given t1 but doesn't use it: its command
// names the target and the session instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, JumpNoticeTest,
    ::testing::Values(
        NoticeCase{"presented", ActionResult::jumped(TerminalPresentation::presented("kitty")), "t1",
                   localSession("default", "/s"), std::nullopt},
        NoticeCase{"two terminals running",
                   ActionResult::jumped(TerminalPresentation::unavailable(
                       TerminalPresentationFailure::ambiguous({"Alacritty", "kitty"}))),
                   "t1", localSession("default", "/s"),
                   JumpNotice{"Agent focused in Herdr, but multiple terminals are running (Alacritty, kitty). "
                              "Choose one in Settings.",
                              std::nullopt}},
        NoticeCase{"terminal could not be opened",
                   ActionResult::jumped(TerminalPresentation::unavailable(
                       TerminalPresentationFailure::applicationUnavailable("WezTerm"))),
                   "t1", localSession("default", "/s"),
                   JumpNotice{"Agent focused in Herdr, but WezTerm could not be opened. Check the terminal setting.",
                              std::nullopt}},
        NoticeCase{"no terminal running",
                   ActionResult::jumped(
                       TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning())),
                   std::nullopt, localSession("default", "/s"),
                   JumpNotice{"Agent focused in Herdr, but no supported terminal is running. Choose a terminal in "
                              "Settings.",
                              std::nullopt}},
        NoticeCase{"detached local session", ActionResult::needsAttach(), "term-7", localSession("default", "/s"),
                   JumpNotice{"No Herdr terminal is attached. Attach a terminal to open this agent.",
                              "herdr terminal attach term-7"}},
        NoticeCase{"detached local session, terminal unknown", ActionResult::needsAttach(), std::nullopt,
                   localSession("default", "/s"),
                   JumpNotice{"No Herdr terminal is attached. Attach a terminal to open this agent.", std::nullopt}},
        // A terminal id from herdr must never turn into a second command when pasted.
        NoticeCase{"detached local session, hostile terminal id", ActionResult::needsAttach(), "t1; rm -rf ~ 'x'",
                   localSession("default", "/s"),
                   JumpNotice{"No Herdr terminal is attached. Attach a terminal to open this agent.",
                              R"(herdr terminal attach 't1; rm -rf ~ '\''x'\''')"}},
        NoticeCase{"detached remote session", ActionResult::needsAttach(), "t1", remoteSession("me@build", "work"),
                   JumpNotice{"Focused on me@build · work, but no terminal here is attached to it.",
                              "herdr --remote me@build --session work"}},
        NoticeCase{"sent", ActionResult::sent(), "t1", localSession("default", "/s"), earlier}));

TEST(VadozViewModelJumpsTest, APresentedJumpClearsTheNoticeWithdrawsTheNotificationsAndEngagesTheFocusedCard)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    fixture.round(1, {pane("p1", AgentStatus::working)});
    // Awaited, so that p1 of the first session is the selected agent before the card is set up and
    // the jump begins.
    test::awaitTask(fixture.runtime(0).select("p1"));
    // The second value starts as false, so a change to true can only come from the jump.
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    model.setJumpNotice(JumpNotice{"old", std::nullopt});

    model.jump(fixture.agent(0, "p1"));
    // Checked before any waiting: the card counts as engaged as soon as jump returns, while the
    // withdrawn notifications have to be waited for.
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, true}));
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.notifications.removedAgents.size() == 1; }));
    EXPECT_EQ(model.jumpNotice(), std::nullopt);
    EXPECT_EQ(fixture.notifications.removedAgents.front(), fixture.agent(0, "p1"));
    EXPECT_FALSE(fixture.standIn(0).receivedRequests("pane.focus").empty());

    // Another agent: the presentation stays; a terminal that fails keeps the notifications.
    fixture.presenter->answer =
        TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    // Put back to false because the first jump set it. The selection was made in session 0, so a
    // jump to an agent of session 1 must leave this card as it is.
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    model.jump(fixture.agent(1, "p1"));
    ASSERT_TRUE(fixture.runUntil([&] { return model.jumpNotice().has_value(); }));
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    // Still the one removal from the first jump. The agent got focus in herdr, but no terminal
    // showed it, so its notifications stay.
    EXPECT_EQ(fixture.notifications.removedAgents.size(), 1u);

    // No runtime for the session: nothing at all.
    const int presentations = *fixture.presenter->presentations;
    // The notice is cleared and the count taken beforehand, so a stray jump would show as a new
    // notice or a higher count. As nothing is expected to happen, there is no condition to wait
    // for and the test settles instead.
    model.setJumpNotice(std::nullopt);
    model.jump(AgentRef{"local:nowhere", "p1"});
    fixture.settle();
    EXPECT_EQ(model.jumpNotice(), std::nullopt);
    EXPECT_EQ(*fixture.presenter->presentations, presentations);
}

TEST(VadozViewModelJumpsTest, ADetachedSessionOffersTheAttachCommandAndCopyingItKeepsIt)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    model.copyJumpAttachCommand(); // no notice: nothing copied
    EXPECT_TRUE(fixture.clipboard->texts.empty());

    // The error code decides what the user sees: terminal_detached turns the failed request into
    // an offer to attach, while the code internal, used in the next test, makes the same request a
    // failed jump.
    fixture.standIn(0).setErrorReply("workspace.focus", "terminal_detached", "no terminal attached");
    model.jump(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.jumpNotice().has_value(); }));
    // The id term-p1 comes from the pane's own data, since the refusal names no terminal.
    EXPECT_EQ(model.jumpNotice(), (JumpNotice{"No Herdr terminal is attached. Attach a terminal to open this agent.",
                                              "herdr terminal attach term-p1"}));
    model.copyJumpAttachCommand();
    EXPECT_EQ(fixture.clipboard->texts, std::vector<std::string>{"herdr terminal attach term-p1"});
    // Copying replaces the text but keeps the command, so it can be copied again.
    EXPECT_EQ(model.jumpNotice(), (JumpNotice{"Attach command copied.", "herdr terminal attach term-p1"}));
}

TEST(VadozViewModelJumpsTest, AFailedJumpShowsWhyAndRecordsItAsThePanesError)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    fixture.standIn(0).setErrorReply("workspace.focus", "internal", "herdr broke");
    model.jump(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.jumpNotice().has_value(); }));
    const std::string text = model.jumpNotice()->text;
    // The text joins a fixed lead with what herdr reported. Only these two parts are checked, so
    // the wording around the message may change freely.
    EXPECT_TRUE(text.starts_with("Couldn't jump to this agent: ")) << text;
    EXPECT_NE(text.find("herdr broke"), std::string::npos) << text;
    EXPECT_EQ(model.jumpNotice()->attachCommand, std::nullopt);
    const std::optional<PaneInteractionState> state = fixture.runtime(0).interactions().state("p1");
    ASSERT_TRUE(state.has_value());
    // The pane's state takes the whole text, lead included, and not just herdr's message.
    EXPECT_EQ(state->error, text);
}

TEST(VadozViewModelJumpsTest, ANotificationForAConnectedSessionJumpsAtOnceAndCancelsAnOlderWait)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    const AgentRef ref = fixture.agent(0, "p1");
    // The session already has a runtime, so nothing is left pending when the call returns, even
    // though the jump itself still has to finish.
    model.handleNotificationJump(ref);
    EXPECT_FALSE(model.hasPendingNotificationJump(ref));
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.notifications.removedAgents.size() == 1; }));
    EXPECT_EQ(*fixture.presenter->presentations, 1);
    // The jump leads to the terminal: it neither selects the agent in the model nor opens the
    // collapsed vadoz.
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_EQ(model.presentation(), VadozPresentation::compact());
}

TEST(VadozViewModelJumpsTest, ANotificationWaitsForItsSessionAndJumpsOnceItAppears)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    test::HerdrStandIn later;
    later.setSnapshot(snapshotOf({pane("p1", AgentStatus::blocked)}));
    const AgentRef ref{"local:later", "p1"};

    // Two clicks before the session connects: one wait, one jump.
    model.handleNotificationJump(ref);
    model.handleNotificationJump(ref);
    EXPECT_TRUE(model.hasPendingNotificationJump(ref));
    // At 250 ms a pause, four wakes make one second of virtual time, far below the limit, so the
    // wait goes on and no terminal has been presented.
    for (int check = 0; check < 4; ++check)
        ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
    fixture.settle();
    EXPECT_EQ(*fixture.presenter->presentations, 0);

    // apply takes the complete list of sessions, so those already watched are listed again. With
    // the new one alone, the first session would be dropped.
    std::vector<ResolvedSession> sessions;
    for (const SessionRuntime *runtime : model.registry().runtimes())
        sessions.push_back(ResolvedSession{runtime->descriptor(), runtime->endpoint()});
    sessions.push_back(
        ResolvedSession{localSession("later", later.socketPath()), HerdrEndpoint::unixSocket(later.socketPath())});
    model.registry().apply(sessions);
    // The wait looks for its session after each pause, so one more wake lets it find the new
    // runtime and jump.
    ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.notifications.removedAgents.size() == 1; }));
    EXPECT_FALSE(model.hasPendingNotificationJump(ref));
    fixture.settle();
    // No pause left and a single presentation show that the second click neither left a wait
    // behind nor jumped on its own.
    EXPECT_EQ(fixture.modelSleeper->pendingCount(), 0u);
    EXPECT_EQ(*fixture.presenter->presentations, 1);
    // later was declared after the fixture and so is destroyed before it. The model is stopped
    // first and its connections get time to close while the socket still exists.
    model.stop();
    spinUntil([&] { return later.openConnections() == 0; }, std::chrono::seconds(5));
}

TEST(VadozViewModelJumpsTest, ANotificationWhoseSessionNeverConnectsGivesUpAfterThirtySeconds)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    const AgentRef ref{"local:never", "p1"};
    model.handleNotificationJump(ref);
    // Counting from 1 wakes all pauses but the last: with three attempts it would be two wakes.
    // The wait must then still be pending and silent, which pins the limit from below.
    for (int sleep = 1; sleep < VadozViewModel::notificationJumpAttempts; ++sleep)
        ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake()) << sleep;
    fixture.settle();
    EXPECT_EQ(model.jumpNotice(), std::nullopt);
    EXPECT_TRUE(model.hasPendingNotificationJump(ref));

    // This wake ends the last pause. The wait gives up, leaves its notice and is no longer
    // pending.
    ASSERT_TRUE(fixture.modelSleeper->advanceToNextWake());
    ASSERT_TRUE(spinUntil([&] { return model.jumpNotice().has_value(); }));
    EXPECT_EQ(model.jumpNotice(),
              (JumpNotice{"This notification refers to an agent that is no longer available.", std::nullopt}));
    EXPECT_FALSE(model.hasPendingNotificationJump(ref));
    // The sleeper records each pause the model asks for, so the count also proves that nothing
    // else, such as a discovery loop, slept on it meanwhile. The limit is thus a number of pauses
    // of 250 ms, not a deadline on a clock.
    const std::vector<std::chrono::nanoseconds> &pauses = fixture.modelSleeper->requestedDurations();
    EXPECT_EQ(pauses.size(), static_cast<std::size_t>(VadozViewModel::notificationJumpAttempts));
    for (const std::chrono::nanoseconds pause : pauses)
        EXPECT_EQ(pause, std::chrono::milliseconds(250));
}

TEST(VadozViewModelJumpsTest, StopEndsEveryNotificationWaitWithoutANotice)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    const AgentRef ref{"local:never", "p1"};
    model.handleNotificationJump(ref);
    model.stop();
    EXPECT_FALSE(model.hasPendingNotificationJump(ref));
    // The pending entry is gone once stop returns, but the sleeping wait may need a few more turns
    // to unwind.
    ASSERT_TRUE(spinUntil([&] { return fixture.modelSleeper->pendingCount() == 0; }));
    fixture.settle();
    // A wait that was stopped must not look like one that ran out of attempts, which would put up
    // the notice about an agent no longer available.
    EXPECT_EQ(model.jumpNotice(), std::nullopt);
}
