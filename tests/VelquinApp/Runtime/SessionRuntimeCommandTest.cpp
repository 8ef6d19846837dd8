#include "VelquinApp/Runtime/SessionRuntime.h"

#include "HerdrClient/Actions/ActionError.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/EscalationAnswer.h"
#include "SessionRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <fstream>
#include <mutex>

namespace velquin {
namespace {

using namespace runtimetest;

// What reached herdr after `from`, as "method params"; reads of the screen and snapshots left out.
std::vector<std::string> writesSince(const test::HerdrStandIn &standIn, std::size_t from)
{
    // `from` is the number of requests received before the command under test, so earlier polls do
    // not count.
    std::vector<std::string> writes;
    // One copy is taken for the whole loop, so the bound and the index refer to the same list even
    // if more requests arrive meanwhile.
    const auto requests = standIn.receivedRequests();
    for (std::size_t index = from; index < requests.size(); ++index) {
        const auto &request = requests[index];
        // pane.get is not skipped, so the fresh read made before raw keys or an answer shows up in
        // the expected lists.
        if (request.method == "pane.read" || request.method == "session.snapshot" ||
            request.method == "events.subscribe")
            continue;
        writes.push_back(request.method + " " + request.params.serialized());
    }
    return writes;
}

class SessionRuntimeCommandTest : public testing::Test, protected RuntimeFixture {
protected:
    std::unique_ptr<SessionRuntime> runtime;

    void SetUp() override
    {
        // One pane for each status the commands treat differently: raw keys go through to the
        // blocked p3 and are refused for the working p1.
        standIn.setSnapshot(snapshotOf(
            {pane("p1", AgentStatus::working), pane("p2", AgentStatus::idle), pane("p3", AgentStatus::blocked)}));
        runtime = makeRuntime();
        // Makes the three panes known to the runtime. A reply to a pane it does not know sends
        // nothing, so without this poll the cases would fail.
        drive(runtime->pollOnce());
    }
};

// Runs the cases one after another on a single runtime, so what one case leaves behind is still
// there for the next. The mode cycle case expects the escape sequence ESC [ Z, which terminals use
// for shift+tab, sent as text and not as a named key.
TEST_F(SessionRuntimeCommandTest, EachCommandSendsExactlyItsPlanToItsPane)
{
    using Command = std::function<Task<>(SessionRuntime &)>;
    const struct {
        const char *what;
        Command command;
        std::vector<std::string> writes;
    } cases[] = {
        {"reply and submit",
         [](SessionRuntime &r) { return r.reply("p1", "run the tests", true); },
         {R"(pane.send_text {"pane_id":"p1","text":"run the tests"})",
          R"(pane.send_keys {"keys":["enter"],"pane_id":"p1"})"}},
        {"reply without submit",
         [](SessionRuntime &r) { return r.reply("p2", "draft", false); },
         {R"(pane.send_text {"pane_id":"p2","text":"draft"})"}},
        {"raw keys to a blocked pane, after a fresh read",
         [](SessionRuntime &r) {
             return r.sendRawKeys("p3", {"down", "enter"});
         },
         {R"(pane.get {"pane_id":"p3"})", R"(pane.send_keys {"keys":["down","enter"],"pane_id":"p3"})"}},
        // The prompt the keys were meant for is gone: the fresh read refuses them.
        {"raw keys to a working pane",
         [](SessionRuntime &r) {
             return r.sendRawKeys("p1", {"down", "enter"});
         },
         {R"(pane.get {"pane_id":"p1"})"}},
        {"mode cycle",
         [](SessionRuntime &r) { return r.cycleAgentMode("p2"); },
         {"pane.send_text {\"pane_id\":\"p2\",\"text\":\"\\u001b[Z\"}"}},
        // Refusals: a pane the session does not know, text that would act as keys.
        {"reply to an unknown pane", [](SessionRuntime &r) { return r.reply("p9", "hello", true); }, {}},
        {"reply with a control character", [](SessionRuntime &r) { return r.reply("p1", "yes\x03", true); }, {}},
    };
    for (const auto &c : cases) {
        // Taken anew for each case, so a case is judged by its own requests alone.
        const std::size_t from = standIn.receivedRequests().size();
        // The refused commands also end normally here and throw nothing; the list of requests is
        // what tells them apart from the others.
        drive(c.command(*runtime));
        EXPECT_EQ(writesSince(standIn, from), c.writes) << c.what;
    }
    // The refused control character shows on the pane instead.
    EXPECT_TRUE(runtime->interactions().state("p1").has_value());
    EXPECT_TRUE(runtime->interactions().state("p1")->error.has_value());
}

// Compares a pane from the snapshot with one that is not in it. For p1 the workspace, tab and pane
// are focused in that order, and the whole sequence is expected twice, six requests in all. For p7
// herdr is asked first, and then the pane alone is focused, also twice.
TEST_F(SessionRuntimeCommandTest, JumpFocusesThePaneWithTheStoreIdsOrAsksHerdrForThem)
{
    const struct {
        const char *what;
        std::string pane;
        std::vector<std::string> writes;
    } cases[] = {
        {"known pane",
         "p1",
         {R"(workspace.focus {"workspace_id":"w1"})", R"(tab.focus {"tab_id":"t1"})", R"(pane.focus {"pane_id":"p1"})",
          R"(workspace.focus {"workspace_id":"w1"})", R"(tab.focus {"tab_id":"t1"})",
          R"(pane.focus {"pane_id":"p1"})"}},
        {"pane the store lost",
         "p7",
         {R"(pane.get {"pane_id":"p7"})", R"(pane.focus {"pane_id":"p7"})", R"(pane.focus {"pane_id":"p7"})"}},
    };
    for (const auto &c : cases) {
        const std::size_t from = standIn.receivedRequests().size();
        const ActionResult result = drive(runtime->jump(c.pane, std::make_shared<StillTerminal>()));
        EXPECT_EQ(result, ActionResult::jumped(TerminalPresentation::presented("Still"))) << c.what;
        EXPECT_EQ(writesSince(standIn, from), c.writes) << c.what;
    }
}

TEST_F(SessionRuntimeCommandTest, SelectFollowsThePaneAndReadsTheModeOfClaudeAndCodexOnly)
{
    // Replaces the snapshot from SetUp so that p2 runs an agent whose mode is not read. The poll
    // after it is needed for the runtime to learn of the change.
    standIn.setSnapshot(snapshotOf({pane("p1", AgentStatus::working), pane("p2", AgentStatus::idle, "opencode")}));
    drive(runtime->pollOnce());
    // The mode is taken from the visible text of the pane: "accept edits on" below two blank lines
    // must become AgentMode::acceptEdits.
    standIn.setPaneText("p1", "visible", "\n\n  \u23F5\u23F5 accept edits on (shift+tab to cycle)\n");

    // Counts pane.read directly, because writesSince() leaves these requests out.
    const std::size_t from = standIn.receivedRequests("pane.read").size();
    drive(runtime->select("p2"));
    EXPECT_EQ(runtime->interactions().selectedPaneID(), std::optional<std::string>("p2"));
    EXPECT_TRUE(runtime->agentModesByPane().empty());
    // Reads of other panes are allowed here; what must not appear is a read of p2.
    for (std::size_t index = from; index < standIn.receivedRequests("pane.read").size(); ++index)
        EXPECT_NE(*standIn.receivedRequests("pane.read")[index].params.member("pane_id")->stringValue(), "p2");

    drive(runtime->select("p1"));
    EXPECT_EQ(runtime->agentModesByPane(), (std::map<std::string, AgentMode>{{"p1", AgentMode::acceptEdits}}));
    EXPECT_TRUE(runtime->supportsModeCycling("p1"));
    EXPECT_FALSE(runtime->supportsModeCycling("p2"));
}

// --- escalation answers --------------------------------------------------------------------------

class SessionRuntimeEscalationTest : public testing::Test, protected RuntimeFixture {
protected:
    // Question q1 of worker "w9", escalated to orchestrator "orch", answered through "orch".
    const std::string record =
        R"({"questionId":"q1","owner":{"paneId":"orch"},"child":{"paneId":"w9"},"origin":{"paneId":"orch"},)"
        R"("questions":[{"question":"Deploy?","options":[{"label":"Ship\u001bit\r\tnow\u0003"},{"label":"Wait"}]}]})";
    // The line that makes the question answerable. With an "escalate-intent" line in its place,
    // the answer is refused.
    const std::string confirmed = R"({"questionId":"q1","type":"escalated"})";

    // Replaces the whole journal on each call, so a test states its full content; no lines leave
    // an empty file. The stream closes when the function returns, so the text is written out
    // before a runtime reads it.
    void writeJournal(const std::vector<std::string> &lines)
    {
        const auto folder = home.path() / "ordwen" / "questions";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / "questions.jsonl", std::ios::trunc);
        for (const std::string &line : lines)
            out << line << "\n";
    }

    // Polls once before handing the runtime out, so the snapshot and the journal must be in place
    // before this call.
    std::unique_ptr<SessionRuntime> runtimeFor(SessionDescriptor session)
    {
        auto made = makeRuntime(std::move(session));
        drive(made->pollOnce());
        return made;
    }

    SessionDescriptor localDefault() const { return SessionDescriptor::localDefault(standIn.socketPath()); }
};

TEST_F(SessionRuntimeEscalationTest, AnswerReachesTheOriginPaneWithControlCharactersAsSpaces)
{
    standIn.setSnapshot(snapshotOf({pane("orch", AgentStatus::idle, "pi"), pane("w9", AgentStatus::blocked, "pi")}));
    writeJournal({record, confirmed});
    auto runtime = runtimeFor(localDefault());
    const std::optional<EscalatedQuestion> question = runtime->escalation("q1");
    ASSERT_TRUE(question.has_value());
    // The journal's JSON escapes are decoded into real control characters and kept in the option.
    // Replacing them is left to the later steps, which the sent text below checks.
    ASSERT_EQ(question->options.at(0), "Ship\x1bit\r\tnow\x03");

    // No name is given for the worker, so its pane ID stands in for it and the text reads "worker
    // w9 (w9)".
    const std::string message = EscalationAnswer::message("q1", std::nullopt, "w9", question->options.at(0));
    const std::size_t from = standIn.receivedRequests().size();
    drive(runtime->sendEscalationAnswer("q1", "orch", "orch", message));

    const auto writes = writesSince(standIn, from);
    // An assertion that ends the test, because the three entries are indexed below.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], R"(pane.get {"pane_id":"orch"})");
    // Traces the label: ESC becomes one space, the carriage return and the tab become two, and the
    // control character at the end leaves nothing behind. The result is "Ship it  now", so the
    // answer cannot press keys in the pane.
    EXPECT_EQ(
        writes[1],
        R"(pane.send_text {"pane_id":"orch","text":"[velquin] Answer for escalated question q1 from worker w9 (w9): )"
        R"(Ship it  now"})");
    EXPECT_EQ(writes[2], R"(pane.send_keys {"keys":["enter"],"pane_id":"orch"})");
}

// Each case spoils one condition of a valid answer, and the call must throw before any write or
// pane.get reaches herdr.
TEST_F(SessionRuntimeEscalationTest, ChangedOrForeignEscalationsTypeNothing)
{
    // owner and origin are what the caller believes. In "owner reassigned" the journal has moved
    // the question to "o2" while the caller still says "orch"; in "origin differs" the caller says
    // "w9" while the record says "orch".
    const struct {
        const char *what;
        bool localDefaultSession;
        std::vector<std::string> journal;
        std::string owner;
        std::string origin;
    } cases[] = {
        {"another session", false, {record, confirmed}, "orch", "orch"},
        {"question gone", true, {}, "orch", "orch"},
        {"delivery unconfirmed", true, {record, R"({"questionId":"q1","type":"escalate-intent"})"}, "orch", "orch"},
        {"resolution started",
         true,
         {record, confirmed, R"({"questionId":"q1","type":"resolve-intent"})"},
         "orch",
         "orch"},
        {"owner reassigned",
         true,
         {record, confirmed, R"({"questionId":"q1","type":"rebound","owner":{"paneId":"o2"}})"},
         "orch",
         "orch"},
        {"origin differs", true, {record, confirmed}, "orch", "w9"},
    };
    standIn.setSnapshot(snapshotOf({pane("orch", AgentStatus::idle, "pi"), pane("w9", AgentStatus::blocked, "pi")}));
    for (const auto &c : cases) {
        writeJournal(c.journal);
        // A new runtime per case, made after the journal is written, so nothing known from an
        // earlier case can decide the result. The "work" session uses the same socket and journal,
        // so being a different session is the reason for its refusal.
        auto runtime = runtimeFor(c.localDefaultSession ? localDefault() : localSession("work", standIn.socketPath()));
        const std::size_t from = standIn.receivedRequests().size();
        EXPECT_THROW(drive(runtime->sendEscalationAnswer("q1", c.owner, c.origin, "answer")),
                     SessionRuntime::EscalationChanged)
            << c.what;
        EXPECT_TRUE(writesSince(standIn, from).empty()) << c.what;
    }
}

// Here the journal is in order and the pane's status is the obstacle. That is found by the fresh
// pane.get, so one request is expected where the changed escalations send none.
TEST_F(SessionRuntimeEscalationTest, BlockedOrchestratorRefusesTheAnswer)
{
    standIn.setSnapshot(snapshotOf({pane("orch", AgentStatus::blocked, "pi"), pane("w9", AgentStatus::blocked, "pi")}));
    writeJournal({record, confirmed});
    auto runtime = runtimeFor(localDefault());
    const std::size_t from = standIn.receivedRequests().size();
    // Written as try and catch because the kind of the error is checked too. ADD_FAILURE covers
    // the case where nothing is thrown.
    try {
        drive(runtime->sendEscalationAnswer("q1", "orch", "orch", "answer"));
        ADD_FAILURE() << "sent to a blocked orchestrator";
    } catch (const ActionError &error) {
        EXPECT_EQ(error.kind, ActionError::Kind::messagePaneBlocked);
    }
    EXPECT_EQ(writesSince(standIn, from), std::vector<std::string>{R"(pane.get {"pane_id":"orch"})"});
}

// Swaps in a parser that notes the thread it runs on, and uses the number of notes to tell when
// the journal was folded.
TEST_F(SessionRuntimeEscalationTest, JournalIsReadAndFoldedOffTheMainThreadAndStillArrives)
{
    standIn.setSnapshot(snapshotOf({pane("orch", AgentStatus::idle, "pi"), pane("w9", AgentStatus::blocked, "pi")}));
    writeJournal({record, confirmed});
    // The parser runs on another thread than the test, so the list is read and written under the
    // lock.
    struct Folds {
        std::mutex lock;
        std::vector<QThread *> threads;
    };
    // Shared with the parser, so the list lives as long as any copy of that function does.
    auto folds = std::make_shared<Folds>();
    SessionRuntime::Services options = services();
    options.journalParser = [folds](std::string_view data) {
        {
            const std::lock_guard guard(folds->lock);
            folds->threads.push_back(QThread::currentThread());
        }
        // The real journal is returned, so the runtime finds q1 just as it would with its usual
        // parser.
        return PiHarnessJournal(data);
    };
    // The copy is made before the guard lets go of the lock, so the caller can look at it without
    // locking.
    const auto foldThreads = [&folds] {
        const std::lock_guard guard(folds->lock);
        return folds->threads;
    };
    SessionRuntime runtime(localDefault(), client(), options);
    drive(runtime.pollOnce());
    ASSERT_TRUE(runtime.escalation("q1").has_value());
    ASSERT_EQ(foldThreads().size(), 1u);
    EXPECT_NE(foldThreads()[0], QCoreApplication::instance()->thread());

    // The fresh look before an answer is typed folds off the main thread too, and the answer goes.
    const std::size_t from = standIn.receivedRequests().size();
    drive(runtime.sendEscalationAnswer("q1", "orch", "orch", "answer"));
    // The journal has not changed since the poll, yet the answer folds it once more, which takes
    // the count from one to two. A plain poll skips that work, as the last check shows.
    ASSERT_EQ(foldThreads().size(), 2u);
    EXPECT_NE(foldThreads()[1], QCoreApplication::instance()->thread());
    // The three are the fresh pane.get, the text and the enter key.
    EXPECT_EQ(writesSince(standIn, from).size(), 3u);

    // An unchanged journal is not folded again.
    drive(runtime.pollOnce());
    EXPECT_EQ(foldThreads().size(), 2u);
}

} // namespace
} // namespace velquin
