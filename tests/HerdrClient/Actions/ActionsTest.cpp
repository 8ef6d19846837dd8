#include "HerdrClient/Actions/Actions.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/HerdrStandIn.h"
#include "support/ScriptedRequestSender.h"

#include "../Interaction/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using enginetest::drive;
using enginetest::errorAs;
using enginetest::lines;

// Records each present() with the number of requests herdr had received by then.
class FakePresenter final : public TerminalPresenting {
public:
    // The count comes through a callback because it has to be read at the moment of presenting,
    // not when the fixture is built.
    FakePresenter(TerminalPresentation answer, std::function<std::size_t()> requestCount)
        : m_answer(std::move(answer)), m_requestCount(std::move(requestCount))
    {
    }
    Task<TerminalPresentation> present() override
    {
        // The count is taken before the answer is returned, so a value of 3 means that three
        // requests had gone out before the terminal was presented.
        calls.push_back(m_requestCount());
        // A copy: QCoro moves from an lvalue given to co_return.
        co_return TerminalPresentation(m_answer);
    }
    // The size tells how often the terminal was presented and the values tell when. Tests may
    // clear it between cases.
    std::vector<std::size_t> calls;

private:
    TerminalPresentation m_answer;
    std::function<std::size_t()> m_requestCount;
};

// Builds the reply to a pane.get for pane "%1". Passing nullopt or an empty string as the agent
// gives the pane of an agent that has exited, which a message must refuse.
JSONValue paneReply(AgentStatus status, std::string workspace = "w1", std::string tab = "t1",
                    std::optional<std::string> agent = "claude")
{
    const PaneInfo pane{.paneID = "%1",
                        .terminalID = "term-1",
                        .workspaceID = std::move(workspace),
                        .tabID = std::move(tab),
                        .focused = false,
                        .agentStatus = status,
                        .revision = 7,
                        .agent = std::move(agent),
                        .displayAgent = {},
                        .customStatus = {},
                        .label = {},
                        .title = {},
                        .cwd = {},
                        .foregroundCwd = {},
                        .scroll = {},
                        .tokens = {}};
    // The pane sits under a "pane" member, as Actions expects it. The refusal cases below send
    // replies where that member is absent or incomplete.
    return JSONValue::object({{"pane", pane.encode()}});
}

// One line per request: the method and its params as JSON.
std::vector<std::string> wire(const std::vector<test::ScriptedRequestSender::Request> &requests)
{
    // This local hides the enginetest helper of the same name inside the function. The expected
    // strings in the tests are compact JSON with keys in alphabetical order, so a change in how
    // params are serialized would break these comparisons too.
    std::vector<std::string> lines;
    for (const auto &request : requests)
        lines.push_back(request.method + " " + request.params.serialized());
    return lines;
}

// drive() needs a Task<T> with a value; Task<> is adapted here.
Task<bool> sent(Task<> task)
{
    // An exception from the task is rethrown here and leaves through the adapter, so the outcome
    // carries the original error. The value true is reached only on success.
    co_await task;
    co_return true;
}

// Exception pointers can't be compared by content, so this gives the dynamic type and the message
// as one string. The pointer must not be null, and an exception not derived from std::exception
// would pass out of the function.
std::string whatOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return typeid(e).name() + std::string(": ") + e.what();
    }
}

// Members are built in the order they are declared, and the later ones use the earlier: the
// sleeper takes the clock, and actions takes the sender, terminal and sleeper. Keep that order
// when adding members.
class ActionsScripted : public testing::Test {
protected:
    std::shared_ptr<test::ScriptedRequestSender> sender = std::make_shared<test::ScriptedRequestSender>();
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);
    std::shared_ptr<FakePresenter> terminal = std::make_shared<FakePresenter>(
        TerminalPresentation::presented("Ghostty"), [this] { return sender->requests().size(); });
    Actions actions{sender, terminal, sleeper};

    // Every method that an action uses to change something is accepted by default. pane.get is
    // left out, so a test whose operation reads the pane first scripts that reply itself.
    void SetUp() override
    {
        for (const char *method : {"pane.send_text", "pane.send_keys", "pane.focus", "tab.focus", "workspace.focus"})
            sender->accept(method);
    }

    template <typename T>
    std::shared_ptr<enginetest::Outcome<T>> run(Task<T> task)
    {
        // Drives the task with the fake sleeper, so a pause inside an action needs no real
        // waiting. The check is EXPECT because ASSERT can't be used in a function that returns a
        // value.
        auto outcome = drive(std::move(task), *sleeper);
        EXPECT_TRUE(outcome->done);
        return outcome;
    }
};

// Text and Enter are two requests, and the second depends on the first. If Enter went out after a
// refused text, it would confirm whatever the pane was showing at that time.
TEST_F(ActionsScripted, ReplyTypesThenPressesEnterOnlyWhenAskedAndOnlyAfterTheText)
{
    struct Case {
        const char *name;
        bool submit;
        bool textRefused;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"without submit", false, false, {R"(pane.send_text {"pane_id":"%1","text":"fix it"})"}},
        {"with submit",
         true,
         false,
         {R"(pane.send_text {"pane_id":"%1","text":"fix it"})", R"(pane.send_keys {"keys":["enter"],"pane_id":"%1"})"}},
        {"text refused", true, true, {R"(pane.send_text {"pane_id":"%1","text":"fix it"})"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Drops the requests of the previous case, so that the comparison below sees those of this
        // one alone.
        sender->clearRecord();
        if (testCase.textRefused)
            sender->fail("pane.send_text", HerdrError::api("invalid_input", "pane is read-only"));
        auto outcome = run(actions.reply("%1", "fix it", testCase.submit));
        EXPECT_EQ(wire(sender->requests()), testCase.expected);
        if (testCase.textRefused)
            EXPECT_TRUE(errorAs<ActionError>(*outcome).has_value()); // "invalid" in the code
        else
            EXPECT_EQ(outcome->value, ActionResult::sent());
    }
}

// The reply holds an escape sequence for cursor down and a carriage return, which in a prompt
// could move the selection and confirm it. The message holds the single control character 0x03.
// Both must be refused whole rather than stripped and sent.
TEST_F(ActionsScripted, UserTextWithControlCharactersIsRefusedBeforeAnyRequest)
{
    auto replied = run(actions.reply("%1", "yes\x1b[B\r", true));
    auto messaged = run(actions.sendMessage("%1", "stop\x03"));
    for (const auto *outcome : {replied.get(), messaged.get()}) {
        const auto error = errorAs<ActionError>(*outcome);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, ActionError::Kind::textHasControlCharacters);
        EXPECT_TRUE(error->description().ends_with("Nothing was sent.")) << error->description();
    }
    // Sending a message normally starts with pane.get, so an empty record shows that the text is
    // checked even before that read.
    EXPECT_TRUE(sender->requests().empty());

    // The mode cycle is the system's own back-tab sequence and goes out as text.
    auto cycled = run(actions.cycleAgentMode("%1"));
    EXPECT_EQ(cycled->value, ActionResult::sent());
    ASSERT_EQ(sender->requests().size(), 1u);
    // The hex escape ends at the bracket, which is not a hex digit, so the text is the three
    // characters ESC, [ and Z. The same characters in a user's text would be refused.
    EXPECT_EQ(sender->requests()[0].params, JSONValue::object({{"pane_id", "%1"}, {"text", "\x1b[Z"}}));
}

// A refusal counts as one of keys when herdr itself answered a pane send with an error whose code
// holds "key" or "prefix", or whose message holds "key" in any case. The rows vary one condition
// at a time.
TEST_F(ActionsScripted, SendPathTurnsOnlyKeyRefusalsOfPaneSendsIntoKeysRejected)
{
    struct Case {
        const char *name;
        std::string method;
        std::exception_ptr failure;
        std::optional<std::string> rejectedWith; // absent: the failure passes unchanged
    };
    // KEY_ERROR passes unchanged because the code is matched in lower case and its message,
    // "nope", doesn't mention a key. The row without a response has "keys" in its method name, yet
    // passes too, since it isn't an error reply from herdr.
    const Case cases[] = {
        {"code names a key", "pane.send_keys",
         std::make_exception_ptr(HerdrError::api("invalid_key", "Unknown key: F13")), "Unknown key: F13"},
        {"code names a prefix", "pane.send_keys", std::make_exception_ptr(HerdrError::api("bad_prefix", "no")), "no"},
        {"message says key in capitals, kept verbatim", "pane.send_text",
         std::make_exception_ptr(HerdrError::api("refused", "Unknown KEY name")), "Unknown KEY name"},
        {"code test is case-sensitive", "pane.send_keys", std::make_exception_ptr(HerdrError::api("KEY_ERROR", "nope")),
         std::nullopt},
        {"focus refusal stays a herdr error", "tab.focus",
         std::make_exception_ptr(HerdrError::api("invalid_key", "Unknown key")), std::nullopt},
        {"no response passes", "pane.send_keys", std::make_exception_ptr(HerdrError::noResponse("pane.send_keys")),
         std::nullopt},
        {"socket failure passes", "pane.send_keys", std::make_exception_ptr(SocketError::timedOut()), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->fail(testCase.method, testCase.failure);
        auto outcome = run(sent(actions.send(testCase.method, JSONValue::object({{"pane_id", "%1"}}))));
        // This must stop the test when there is no error, because whatOf() below would rethrow a
        // null pointer.
        ASSERT_TRUE(outcome->error);
        const auto rejected = errorAs<ActionError>(*outcome);
        if (testCase.rejectedWith) {
            ASSERT_TRUE(rejected.has_value());
            EXPECT_EQ(rejected->kind, ActionError::Kind::keysRejected);
            EXPECT_EQ(rejected->description(), *testCase.rejectedWith);
        } else {
            EXPECT_FALSE(rejected.has_value());
            // Comparing type and text shows that the failure was neither wrapped nor replaced on
            // its way to the caller.
            EXPECT_EQ(whatOf(outcome->error), whatOf(testCase.failure));
        }
    }
}

// The state a user saw may be out of date, so both operations ask herdr again before sending. A
// message goes out in any state except blocked, provided an agent is present, while an interrupt
// needs the pane to be working.
TEST_F(ActionsScripted, MessageAndInterruptReadThePaneFirstAndRefuseWrongStates)
{
    struct Case {
        const char *name;
        bool interrupt;
        std::function<void(test::ScriptedRequestSender &)> paneGet;
        std::vector<std::string> expectedMethods;
        std::optional<std::string> refusal; // the ActionError sentence
    };
    // The inner lambda holds its own copy of the reply, because it is stored in the table and
    // called after this one has returned.
    auto answering = [](JSONValue reply) {
        return [reply](test::ScriptedRequestSender &s) { s.answer("pane.get", reply); };
    };
    // A pane with nothing but its id can't be read as a full PaneInfo. It must count as
    // unreadable, not as a pane with default values.
    const JSONValue missingField = JSONValue::object({{"pane", JSONValue::object({{"pane_id", "%1"}})}});
    // The two rows without an agent use different forms, an absent name and an empty one, and
    // expect the same sentence. Each refused row lists pane.get alone, which is what makes
    // "Nothing was sent" true.
    const Case cases[] = {
        {"message to idle",
         false,
         answering(paneReply(AgentStatus::idle)),
         {"pane.get", "pane.send_text", "pane.send_keys"},
         {}},
        {"message to working",
         false,
         answering(paneReply(AgentStatus::working)),
         {"pane.get", "pane.send_text", "pane.send_keys"},
         {}},
        {"message to done",
         false,
         answering(paneReply(AgentStatus::done)),
         {"pane.get", "pane.send_text", "pane.send_keys"},
         {}},
        {"message to unknown",
         false,
         answering(paneReply(AgentStatus::unknown)),
         {"pane.get", "pane.send_text", "pane.send_keys"},
         {}},
        {"message to blocked",
         false,
         answering(paneReply(AgentStatus::blocked)),
         {"pane.get"},
         "The orchestrator is showing its own prompt. Answer it or Jump first. Nothing was sent."},
        {"message to a pane whose agent exited",
         false,
         answering(paneReply(AgentStatus::idle, "w1", "t1", std::nullopt)),
         {"pane.get"},
         "The agent in pane %1 has exited. Nothing was sent."},
        {"message to a pane with an empty agent name",
         false,
         answering(paneReply(AgentStatus::unknown, "w1", "t1", "")),
         {"pane.get"},
         "The agent in pane %1 has exited. Nothing was sent."},
        {"message to empty reply",
         false,
         answering(JSONValue::Object{}),
         {"pane.get"},
         "Couldn't read pane %1 before sending. Nothing was sent."},
        {"message to pane missing a field",
         false,
         answering(missingField),
         {"pane.get"},
         "Couldn't read pane %1 before sending. Nothing was sent."},
        {"message to non-object reply",
         false,
         answering(JSONValue("pane")),
         {"pane.get"},
         "Couldn't read pane %1 before sending. Nothing was sent."},
        {"interrupt working", true, answering(paneReply(AgentStatus::working)), {"pane.get", "pane.send_keys"}, {}},
        {"interrupt idle",
         true,
         answering(paneReply(AgentStatus::idle)),
         {"pane.get"},
         "This agent is now idle. Nothing was sent."},
        {"interrupt blocked",
         true,
         answering(paneReply(AgentStatus::blocked)),
         {"pane.get"},
         "This agent is now blocked. Nothing was sent."},
        {"interrupt unreadable",
         true,
         answering(JSONValue::object({{"other", 1}})),
         {"pane.get"},
         "Couldn't confirm that pane %1 is still working. Nothing was sent."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->clearRecord();
        testCase.paneGet(*sender);
        auto outcome = testCase.interrupt ? run(actions.interrupt("%1")) : run(actions.sendMessage("%1", "next task"));
        EXPECT_EQ(sender->methods(), testCase.expectedMethods);
        if (testCase.refusal) {
            const auto error = errorAs<ActionError>(*outcome);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->description(), *testCase.refusal);
        } else {
            EXPECT_EQ(outcome->value, ActionResult::sent());
        }
    }
    // Exactly one Escape, and the message ends with one Enter.
    sender->clearRecord();
    // The loop compares method names alone, so the params of an interrupt are checked here. A
    // second Escape could act on whatever the agent shows after the first.
    sender->answer("pane.get", paneReply(AgentStatus::working));
    run(actions.interrupt("%1"));
    EXPECT_EQ(sender->requests().back().params,
              JSONValue::object({{"keys", JSONValue::array({"esc"})}, {"pane_id", "%1"}}));
}

// The code invalid_key would become keysRejected on a pane send. Here it comes from the read
// before the send, when no keys had been offered, so it must stay a HerdrError.
TEST_F(ActionsScripted, PreReadFailuresPassUnchangedAndNeverBecomeKeysRejected)
{
    sender->fail("pane.get", HerdrError::api("invalid_key", "key"));
    auto outcome = run(actions.sendMessage("%1", "hello"));
    EXPECT_FALSE(errorAs<ActionError>(*outcome).has_value());
    EXPECT_TRUE(errorAs<HerdrError>(*outcome).has_value());
    EXPECT_EQ(sender->methods(), std::vector<std::string>{"pane.get"});
}

// Raw keys go out with no read of the pane first, all in one request and in the order given.
TEST_F(ActionsScripted, RawKeysPassThroughUnchanged)
{
    auto outcome = run(actions.sendRawKeys("%2", {"ctrl+c", "up", "1"}));
    EXPECT_EQ(outcome->value, ActionResult::sent());
    EXPECT_EQ(wire(sender->requests()),
              std::vector<std::string>{R"(pane.send_keys {"keys":["ctrl+c","up","1"],"pane_id":"%2"})"});
}

// A jump focuses workspace, tab and pane, presents the terminal, pauses, then focuses the same
// three again. A missing id is looked up once, before the first pass, and an id that stays unknown
// is left out of both passes.
TEST_F(ActionsScripted, JumpFocusesTwiceAroundThePresenterAndAPause)
{
    struct Case {
        const char *name;
        std::optional<std::string> workspace;
        std::optional<std::string> tab;
        std::function<void(test::ScriptedRequestSender &)> paneGet;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> bothIds = {R"(workspace.focus {"workspace_id":"w1"})",
                                              R"(tab.focus {"tab_id":"t1"})", R"(pane.focus {"pane_id":"%1"})"};
    // In the third row the caller gives w1 and pane.get answers w9: the read fills in the missing
    // tab alone. In the fourth the read fails, and the jump still goes on with the pane id it has.
    const Case cases[] = {
        {"both ids, no pre-read", "w1", "t1", nullptr, lines({bothIds, bothIds})},
        {"ids from pane.get",
         {},
         {},
         [](auto &s) { s.answer("pane.get", paneReply(AgentStatus::idle, "w1", "t1")); },
         lines({{R"(pane.get {"pane_id":"%1"})"}, bothIds, bothIds})},
        {"a given id is never replaced",
         "w1",
         {},
         [](auto &s) { s.answer("pane.get", paneReply(AgentStatus::idle, "w9", "t1")); },
         lines({{R"(pane.get {"pane_id":"%1"})"}, bothIds, bothIds})},
        {"pane.get failure is dropped",
         {},
         {},
         [](auto &s) { s.fail("pane.get", SocketError::timedOut()); },
         {R"(pane.get {"pane_id":"%1"})", R"(pane.focus {"pane_id":"%1"})", R"(pane.focus {"pane_id":"%1"})"}},
        {"ids that are not strings are ignored",
         {},
         {},
         [](auto &s) {
             // The number 3 is no usable workspace id, but the tab beside it is kept, so each pass
             // has two requests instead of three.
             s.answer("pane.get",
                      JSONValue::object({{"pane", JSONValue::object({{"workspace_id", 3}, {"tab_id", "t1"}})}}));
         },
         {R"(pane.get {"pane_id":"%1"})", R"(tab.focus {"tab_id":"t1"})", R"(pane.focus {"pane_id":"%1"})",
          R"(tab.focus {"tab_id":"t1"})", R"(pane.focus {"pane_id":"%1"})"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sender->clearRecord();
        terminal->calls.clear();
        // The sleeper's record runs on across the cases, so the pause is checked as one more than
        // before.
        const auto pausesBefore = sleeper->requestedDurations().size();
        if (testCase.paneGet)
            testCase.paneGet(*sender);
        auto outcome = run(actions.jump("%1", testCase.workspace, testCase.tab));
        EXPECT_EQ(wire(sender->requests()), testCase.expected);
        EXPECT_EQ(outcome->value, ActionResult::jumped(TerminalPresentation::presented("Ghostty")));
        // The presenter runs once, right after the first pass, then the pause, then the second pass.
        const std::size_t preRead = testCase.paneGet ? 1 : 0;
        // Both passes are equal, so the first ends halfway through what follows the read. With ids
        // from pane.get there are 7 requests: 1 + (7 - 1) / 2 = 4, so the presenter must have seen
        // 4.
        const std::size_t firstPassEnd = preRead + (testCase.expected.size() - preRead) / 2;
        EXPECT_EQ(terminal->calls, std::vector<std::size_t>{firstPassEnd});
        ASSERT_EQ(sleeper->requestedDurations().size(), pausesBefore + 1);
        EXPECT_EQ(sleeper->requestedDurations().back(), std::chrono::nanoseconds(120ms));
    }
}

// Detachment is recognised from the code or from the message, there in any case. The jump then
// ends with a result instead of an error, without trying the tab or pane.
TEST_F(ActionsScripted, JumpToADetachedTerminalNeedsAttachAndPresentsNothing)
{
    for (const auto &error :
         {HerdrError::api("terminal_detached", "no client"), HerdrError::api("focus_failed", "Pane is DETACHED")}) {
        sender->clearRecord();
        sender->fail("workspace.focus", error);
        auto outcome = run(actions.jump("%1", "w1", "t1"));
        EXPECT_EQ(outcome->value, ActionResult::needsAttach());
        EXPECT_EQ(sender->methods(), std::vector<std::string>{"workspace.focus"});
    }
    EXPECT_TRUE(terminal->calls.empty());
    EXPECT_TRUE(sleeper->requestedDurations().empty());

    // Any other failure of the first pass reaches the caller as it is.
    sender->fail("tab.focus", HerdrError::api("tab_not_found", "no such tab"));
    // This jump gets past workspace.focus, so it relies on the failures scripted in the loop
    // having been used up there.
    auto failed = run(actions.jump("%1", "w1", "t1"));
    EXPECT_EQ(errorAs<HerdrError>(*failed), HerdrError::api("tab_not_found", "no such tab"));
    EXPECT_TRUE(terminal->calls.empty());
}

// Once the terminal is presented, the jump has succeeded, and a failure while focusing again must
// not turn it into an error. A presenter passed to the call takes the place of the one Actions was
// built with.
TEST_F(ActionsScripted, JumpIgnoresTheSecondPassAndUsesTheGivenPresenter)
{
    auto chosen = std::make_shared<FakePresenter>(
        TerminalPresentation::unavailable(TerminalPresentationFailure::ambiguous({"kitty", "Ghostty", "kitty"})),
        [this] { return sender->requests().size(); });
    sender->accept("pane.focus");
    sender->answer("pane.focus", JSONValue::object({{"ok", true}}));
    // The failure has to fall on the second pane.focus, because one in the first pass would reach
    // the caller. The good answer queued before it serves the first.
    sender->fail("pane.focus", SocketError::closed());
    auto outcome = run(actions.jump("%1", "w1", "t1", chosen));
    // The names were given as kitty, Ghostty, kitty and must equal this sorted list without the
    // repeat.
    const auto expected =
        TerminalPresentation::unavailable(TerminalPresentationFailure::ambiguous({"Ghostty", "kitty"}));
    EXPECT_EQ(outcome->value, ActionResult::jumped(expected));
    EXPECT_EQ(chosen->calls.size(), 1u);
    EXPECT_TRUE(terminal->calls.empty());
    // Both ids were given, so there is no read: three requests for each pass, the failed last one
    // included.
    EXPECT_EQ(sender->requests().size(), 6u);
}

// The operation must hold its own share of the sender and the other services. If it reached them
// through the Actions object, resuming it after that object is gone would be undefined behaviour.
TEST_F(ActionsScripted, AnOperationOutlivesTheActionsValueThatStartedIt)
{
    auto gate = sender->holdNext("pane.send_text");
    // The held request keeps the reply unfinished when the lambda returns and destroys the
    // temporary. The gate opens after that, so pane.send_keys is sent with no Actions object
    // behind it.
    Task<ActionResult> pending = [&] {
        Actions temporary{sender, terminal, sleeper};
        return temporary.reply("%1", "hi", true);
    }();
    gate->open();
    auto outcome = run(std::move(pending));
    EXPECT_EQ(outcome->value, ActionResult::sent());
    EXPECT_EQ(sender->methods(), (std::vector<std::string>{"pane.send_text", "pane.send_keys"}));
}

// The same operations over a real socket: the exact wire params and herdr's own error replies.
class ActionsOverSocket : public testing::Test {
protected:
    // Declared first because the client needs its socket path, and so destroyed last, after
    // everything that talks to it.
    test::HerdrStandIn standIn;
    std::shared_ptr<HerdrClient> client =
        std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);
    std::shared_ptr<FakePresenter> terminal = std::make_shared<FakePresenter>(
        TerminalPresentation::presented("kitty"), [this] { return standIn.receivedRequests().size(); });
    Actions actions{client, terminal, sleeper};

    void setPane(AgentStatus status)
    {
        const JSONValue reply = paneReply(status);
        const JSONValue pane = *reply.member("pane");
        standIn.setSnapshot(JSONValue::object({{"agents", JSONValue::Array{}},
                                               {"panes", JSONValue::Array{pane}},
                                               {"tabs", JSONValue::Array{}},
                                               {"workspaces", JSONValue::Array{}}}));
    }

    // Gives the same form as wire(), one line per request, but from what arrived at the other end
    // of the socket.
    std::vector<std::string> received() const
    {
        std::vector<std::string> lines;
        for (const auto &request : standIn.receivedRequests())
            lines.push_back(request.method + " " + request.params.serialized());
        return lines;
    }
};

TEST_F(ActionsOverSocket, MessageAndInterruptSendTheExactParams)
{
    setPane(AgentStatus::working);
    auto messaged = drive(actions.sendMessage("%1", "ship it"), *sleeper);
    EXPECT_EQ(messaged->value, ActionResult::sent());
    auto interrupted = drive(actions.interrupt("%1"), *sleeper);
    EXPECT_EQ(interrupted->value, ActionResult::sent());
    // The record covers both operations. The second pane.get shows that the interrupt reads the
    // state afresh and doesn't reuse what the message learned.
    EXPECT_EQ(received(), (std::vector<std::string>{
                              R"(pane.get {"pane_id":"%1"})",
                              R"(pane.send_text {"pane_id":"%1","text":"ship it"})",
                              R"(pane.send_keys {"keys":["enter"],"pane_id":"%1"})",
                              R"(pane.get {"pane_id":"%1"})",
                              R"(pane.send_keys {"keys":["esc"],"pane_id":"%1"})",
                          }));
}

TEST_F(ActionsOverSocket, HerdrRefusingKeysReadsAsItsOwnMessage)
{
    standIn.setErrorReply("pane.send_keys", "invalid_key", "Unknown key: hyper+q");
    auto outcome = drive(actions.sendRawKeys("%1", {"hyper+q"}), *sleeper);
    const auto error = errorAs<ActionError>(*outcome);
    ASSERT_TRUE(error.has_value());
    // The user sees herdr's own sentence with nothing added, so the name of the refused key is
    // kept.
    EXPECT_EQ(error->description(), "Unknown key: hyper+q");
}

// A blocked pane can still be jumped to, since the read serves to find the ids and not to check
// the state.
TEST_F(ActionsOverSocket, JumpOfADetachedPaneStopsAtTheFirstFocus)
{
    setPane(AgentStatus::blocked);
    // The code not_attached doesn't contain "detached", so it is the message that marks this
    // refusal.
    standIn.setErrorReply("workspace.focus", "not_attached", "Terminal is detached");
    auto outcome = drive(actions.jump("%1", std::nullopt, std::nullopt), *sleeper);
    EXPECT_EQ(outcome->value, ActionResult::needsAttach());
    EXPECT_EQ(received(),
              (std::vector<std::string>{R"(pane.get {"pane_id":"%1"})", R"(workspace.focus {"workspace_id":"w1"})"}));
    EXPECT_TRUE(terminal->calls.empty());

    standIn.clearErrorReply("workspace.focus");
    auto jumped = drive(actions.jump("%1", std::nullopt, std::nullopt), *sleeper);
    EXPECT_EQ(jumped->value, ActionResult::jumped(TerminalPresentation::presented("kitty")));
    // The first jump made 2 requests, and the second made its read and three focuses before
    // presenting: 2 + 1 + 3 = 6. Its second pass adds 3, which gives the 9 below.
    EXPECT_EQ(terminal->calls, std::vector<std::size_t>{6});
    EXPECT_EQ(standIn.receivedRequests().size(), 9u);
}

} // namespace
} // namespace velquin
