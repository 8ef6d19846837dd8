// The setup self-test end to end: the scratch tab opened through our client in the tmux-backed
// herdr stand-in, the velquin program's prompt running in it and reporting to herdr through its
// command-line tool, and the answer given through the screen provider and the responder, or
// through the interaction coordinator fed from the session's state. Also the prompt ended by a
// termination signal.

#include "HerdrClient/Actions/Actions.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/InteractionResponder.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/SelfTest.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "support/AwaitTask.h"
#include "support/ChildProcesses.h"
#include "support/TmuxHerdr.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::TmuxHerdr;

// A private folder for the prompt's ask files, removed at the end.
struct ScratchFolder {
    // mkdtemp replaces the trailing X characters in place, so the template must be a writable
    // array. If it fails, `path` stays empty, which SetUp checks.
    ScratchFolder()
    {
        char name[] = "/tmp/vq-selftest-XXXXXX";
        if (::mkdtemp(name))
            path = name;
    }
    // An empty path means no folder was made, so nothing is removed. The error_code overload
    // reports failures without throwing, which matters in a destructor.
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// One parameter set: the intent given to the responder, then the index, label and keep-open flag
// expected in the result file. `name` becomes the test's suffix.
struct Answer {
    const char *name;
    InteractionResponseIntent intent;
    std::int64_t index;
    std::string label;
    bool keepOpen;
};

// googletest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the object's bytes.
void PrintTo(const Answer &answer, std::ostream *out) { *out << answer.name; }

// The pid of the running prompt whose result goes to `resultPath`; nothing while there is none.
std::optional<pid_t> promptProcess(const std::string &resultPath)
{
    // Matches on the executable as argv[0] and on the result path as a whole argument. The path
    // tells this test's prompt apart from another one running at the same time.
    for (const auto &process : test::runningProcesses()) {
        const auto &argv = process.arguments;
        // The wrapping shell carries the path too, inside its one command argument.
        if (!argv.empty() && argv[0] == VELQUIN_EXECUTABLE_PATH &&
            std::find(argv.begin(), argv.end(), resultPath) != argv.end())
            return process.pid;
    }
    return std::nullopt;
}

// What the coordinator is told about each pane the store holds.
std::vector<InteractionPaneSnapshot> paneSnapshots(const StateStore &store)
{
    // `isBlocked` and `isWorking` are both derived from the one agent status, so they cannot both
    // be true; any other status leaves both false.
    std::vector<InteractionPaneSnapshot> panes;
    for (const auto &[paneID, pane] : store.panes())
        panes.push_back(InteractionPaneSnapshot{.paneID = paneID,
                                                .agentID = pane.agent,
                                                .revision = pane.revision,
                                                .isBlocked = pane.agentStatus == AgentStatus::blocked,
                                                .isWorking = pane.agentStatus == AgentStatus::working});
    return panes;
}

// Shared fixture for the self-test prompt. A test opens or creates the pane, records it in
// `launch`, and waits for the picker before it reads or answers. After the answer it waits for the
// release. Whatever `launch` still holds at the end is closed by TearDown.
class TmuxSelfTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        // Checked before the path is used, since an empty one would turn the variable set below
        // into "/pi" at the root of the file system.
        ASSERT_FALSE(scratch.path.empty());
        herdr.emplace(std::map<std::string, std::string>{{"PI_CODING_AGENT_DIR", scratch.path + "/pi"}});
        client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(herdr->socketPath()), 5.0);
    }

    // Also runs after a skipped SetUp or a failed test. `launch` and `client` can be empty then,
    // so both are checked before the close.
    void TearDown() override
    {
        if (launch && client)
            test::awaitTask(SelfTest::close(client, *launch));
    }

    // Opens the scratch tab through the client and types the prompt's command into it.
    void openPrompt(const std::string &resultPath)
    {
        const std::string command =
            SelfTest::promptCommand(VELQUIN_EXECUTABLE_PATH, {"selftest", "--prompt"}, resultPath);
        // Stored in the member and not returned, so that TearDown can close the tab even if a
        // later assertion ends the test.
        launch = test::awaitTask(SelfTest::open(client, command, resultPath, 200ms));
    }

    // The prompt reported a blocked pi agent with its ask's token and drew its picker.
    testing::AssertionResult waitForPicker(const std::string &paneID) const
    {
        // Status and token have to appear in the same snapshot; a blocked status without the "nh"
        // token keeps the wait going for up to ten seconds.
        const bool blocked = TmuxHerdr::waitUntil(
            [&] {
                const std::optional<JSONValue> info = herdr->snapshotPane(paneID);
                if (!info)
                    return false;
                const PaneInfo pane = PaneInfo::decode(*info);
                return pane.agentStatus == AgentStatus::blocked && pane.tokens && pane.tokens->contains("nh");
            },
            10s);
        if (!blocked)
            return testing::AssertionFailure() << "never reported blocked:\n" << herdr->screen(paneID);
        // Read again once the wait has succeeded, so that a wrong agent name gets its own message
        // and does not look like a timeout.
        const PaneInfo pane = PaneInfo::decode(*herdr->snapshotPane(paneID));
        if (pane.agent != "pi")
            return testing::AssertionFailure() << "reported agent " << pane.agent.value_or("(none)");
        // The report and the drawing are separate events, so the picker's hint line is awaited too
        // before anyone reads the screen.
        if (!herdr->waitForScreen(paneID, "Enter to select"))
            return testing::AssertionFailure() << "no picker:\n" << herdr->screen(paneID);
        return testing::AssertionSuccess();
    }

    // The prompt took its report back: no agent and no ask token on the pane.
    bool waitForRelease(const std::string &paneID) const
    {
        // A pane without a snapshot counts as not released. This must therefore be called while
        // the pane still exists; after a close it would wait until the timeout and return false.
        return TmuxHerdr::waitUntil([&] {
            const std::optional<JSONValue> info = herdr->snapshotPane(paneID);
            if (!info)
                return false;
            const PaneInfo pane = PaneInfo::decode(*info);
            return !pane.agent && (!pane.tokens || !pane.tokens->contains("nh"));
        });
    }

    Snapshot sessionSnapshot() const
    {
        const JSONValue result = herdr->request("session.snapshot", JSONValue::object({}));
        const JSONValue *snapshot = result.member("snapshot");
        if (!snapshot)
            throw std::runtime_error("session.snapshot gave no snapshot: " + result.serialized());
        return Snapshot::decode(*snapshot);
    }

    ScratchFolder scratch;
    std::optional<TmuxHerdr> herdr;
    std::shared_ptr<HerdrClient> client;
    // Set while there is a tab to close; a test that closes the tab itself must reset it.
    std::optional<SelfTest::Launch> launch;
};

class TmuxSelfTest : public TmuxSelfTestBase, public testing::WithParamInterface<Answer> {};

TEST_P(TmuxSelfTest, TheAnswerGivenThroughTheResponderReachesTheResultFile)
{
    const Answer answer = GetParam();
    // A path is made for each run; besides receiving the answer, it identifies the prompt's
    // process in promptProcess.
    const std::string resultPath = SelfTest::makeResultPath();
    openPrompt(resultPath);
    const std::string paneID = launch->paneID;
    ASSERT_TRUE(waitForPicker(paneID));

    auto provider =
        std::make_shared<ScreenInteractionProvider>(client, PromptClassifier(ScreenAdapterRegistry::standard()));
    const PendingInteraction seen = test::awaitTask(provider->interaction(paneID, std::string("pi"), std::nullopt));
    ASSERT_GE(seen.choices.size(), 2u) << herdr->screen(paneID);
    // The picker shows a suffix that the answer does not carry: choosing this entry is recorded as
    // "It works", as the expected values of the first case show.
    EXPECT_EQ(seen.choices[0].label, "It works (Recommended)");

    InteractionResponder responder(provider, Actions(client, nullptr), InteractionResponsePlanner(), 3, 100ms);
    // The request carries the fingerprint of the prompt read above, so the answer is tied to that
    // picker and not to whatever is on the screen later.
    test::awaitTask(responder.respond(InteractionResponseRequest{.paneID = paneID,
                                                                 .agentID = std::string("pi"),
                                                                 .paneRevision = std::nullopt,
                                                                 .expectedFingerprint = seen.fingerprint(),
                                                                 .intent = answer.intent}));

    std::optional<SelfTest::Result> result;
    // The predicate assigns `result` on each poll, so when the wait succeeds the value is already
    // there for the comparison below.
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return (result = SelfTest::readResult(resultPath)).has_value(); }, 10s))
        << herdr->screen(paneID);
    EXPECT_EQ(*result, (SelfTest::Result{answer.index, answer.label, answer.keepOpen}));
    // Checked before the close, because waitForRelease needs the pane to still have a snapshot.
    EXPECT_TRUE(waitForRelease(paneID)) << herdr->snapshotPane(paneID).value_or(JSONValue()).serialized();

    // Closed here and not left to TearDown, so that the test can verify that the pane and the
    // result file are both gone afterwards.
    test::awaitTask(SelfTest::close(client, *launch));
    // Keeps TearDown from closing the same tab a second time.
    launch.reset();
    EXPECT_FALSE(herdr->snapshotPane(paneID));
    EXPECT_FALSE(std::filesystem::exists(resultPath));
}

// Index 1 appears twice: "Something looks wrong" keeps the tab open, while a cancel is recorded
// with the label "Cancelled" and does not. The typed answer has index 2, the entry after the two
// options, and its text becomes the label. The last argument names the cases, and googletest
// requires those names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Choices, TmuxSelfTest,
    testing::Values(
        Answer{"itWorks", InteractionResponseIntent::selectChoice(0), 0, "It works", false},
        Answer{"somethingLooksWrong", InteractionResponseIntent::selectChoice(1), 1, "Something looks wrong", true},
        Answer{"typedAnswer", InteractionResponseIntent::submitChoiceText(2, "seen it"), 2, "seen it", true},
        Answer{"cancelled", InteractionResponseIntent::cancel(), 1, "Cancelled", false}),
    [](const testing::TestParamInfo<Answer> &info) { return std::string(info.param.name); });

using TmuxSelfTestEngine = TmuxSelfTestBase;

// The path the application takes: the session's state sees the pane block, the coordinator reads
// the picker from the screen and answers through the responder.
TEST_F(TmuxSelfTestEngine, TheCoordinatorSeesThePaneBlockedReadsThePickerAndAnswersItWorks)
{
    SystemClock clock;
    StateStore store(clock);
    // Hydrated before the prompt is opened, so the store starts without the new pane and the later
    // reconcile can report it as newly blocked.
    store.hydrate(sessionSnapshot());
    const std::string resultPath = SelfTest::makeResultPath();
    openPrompt(resultPath);
    const std::string paneID = launch->paneID;
    ASSERT_TRUE(waitForPicker(paneID));

    auto provider =
        std::make_shared<ScreenInteractionProvider>(client, PromptClassifier(ScreenAdapterRegistry::standard()));
    auto responder = std::make_shared<InteractionResponder>(provider, Actions(client, nullptr),
                                                            InteractionResponsePlanner(), 3, 100ms);
    InteractionCoordinator coordinator(provider, responder, 4, true, 8, 100ms);

    // waitForPicker has already seen the blocked status, so this snapshot includes it. The
    // comparison is exact: no other pane may be reported.
    const std::vector<std::string> newlyBlocked = store.reconcile(sessionSnapshot());
    EXPECT_EQ(newlyBlocked, std::vector<std::string>{paneID});
    // The first pass gets both the store's view of the panes and the newly blocked list, and is
    // expected to refresh that one pane.
    const InteractionReconcileResult pass =
        test::awaitTask(coordinator.reconcile(paneSnapshots(store), newlyBlocked, false, true));
    EXPECT_EQ(pass.refreshedPaneIDs, std::vector<std::string>{paneID});

    const std::optional<PaneInteractionState> state = coordinator.state(paneID);
    ASSERT_TRUE(state && state->interaction) << herdr->screen(paneID);
    // A reference into the local `state`, so it keeps describing the prompt as first read, even
    // after the coordinator has moved on.
    const PendingInteraction &seen = *state->interaction;
    EXPECT_EQ(state->agentID, "pi");
    EXPECT_EQ(state->error, std::nullopt);
    EXPECT_EQ(seen.evidence.providerID, "pi-screen");
    EXPECT_EQ(seen.kind, InteractionKind::question);
    EXPECT_EQ(seen.title, std::string(SelfTest::question));
    // Two options plus the entry for a typed answer. The option labels are compared with
    // SelfTest's own table, so rewording them there does not break this test.
    ASSERT_EQ(seen.choices.size(), 3u) << herdr->screen(paneID);
    EXPECT_EQ(seen.choices[0].kind, InteractionChoiceKind::option);
    EXPECT_EQ(seen.choices[0].label, SelfTest::options[0].label);
    EXPECT_EQ(seen.choices[1].kind, InteractionChoiceKind::option);
    EXPECT_EQ(seen.choices[1].label, SelfTest::options[1].label);
    EXPECT_EQ(seen.choices[2].kind, InteractionChoiceKind::textEntry);
    EXPECT_EQ(coordinator.attentionOrder(), std::vector<std::string>{paneID});

    // On failure the coordinator's stored error is printed. The default state stands in when the
    // pane has no entry, so building the message cannot dereference an empty optional.
    EXPECT_TRUE(test::awaitTask(coordinator.respond(paneID, InteractionResponseIntent::selectChoice(0))))
        << coordinator.state(paneID).value_or(PaneInteractionState{.paneID = paneID}).error.value_or("");

    std::optional<SelfTest::Result> result;
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return (result = SelfTest::readResult(resultPath)).has_value(); }, 10s))
        << herdr->screen(paneID);
    EXPECT_EQ(*result, (SelfTest::Result{0, "It works", false}));
    // Must precede the next snapshot: if the report were still in place, the pane would be blocked
    // there and its prompt would not be dropped.
    EXPECT_TRUE(waitForRelease(paneID)) << herdr->snapshotPane(paneID).value_or(JSONValue()).serialized();

    // The next pass sees the pane no longer blocked and drops its prompt.
    store.reconcile(sessionSnapshot());
    const InteractionReconcileResult after =
        test::awaitTask(coordinator.reconcile(paneSnapshots(store), {}, false, true));
    EXPECT_EQ(after.removedPaneIDs, std::vector<std::string>{paneID});
    EXPECT_FALSE(coordinator.state(paneID));
}

using TmuxSelfTestSignal = TmuxSelfTestBase;

// A prompt ended by a termination signal takes its report back, writes no answer and exits 130.
TEST_F(TmuxSelfTestSignal, TerminationRetractsTheReportAndWritesNoResult)
{
    const std::string resultPath = SelfTest::makeResultPath();
    const std::string command = SelfTest::promptCommand(VELQUIN_EXECUTABLE_PATH, {"selftest", "--prompt"}, resultPath);
    // The shell stays after the prompt so its exit status can be read off the screen.
    const TmuxHerdr::Pane pane = herdr->createPane({"sh", "-c", command + "; echo \"status=$?\"; exec cat"});
    launch = SelfTest::Launch{pane.tabID, pane.paneID, resultPath};
    ASSERT_TRUE(waitForPicker(pane.paneID));

    std::optional<pid_t> prompt;
    // Seeing the picker gives no pid, so the process is looked up by its result path, with retries
    // until it is found.
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return (prompt = promptProcess(resultPath)).has_value(); }));
    // The signal goes to the prompt itself and not to the wrapping shell, which has to survive to
    // print the status.
    ASSERT_EQ(::kill(*prompt, SIGTERM), 0);

    EXPECT_TRUE(herdr->waitForScreen(pane.paneID, "status=130", 10s)) << herdr->screen(pane.paneID);
    EXPECT_TRUE(waitForRelease(pane.paneID)) << herdr->snapshotPane(pane.paneID).value_or(JSONValue()).serialized();
    EXPECT_FALSE(std::filesystem::exists(resultPath));
    EXPECT_FALSE(SelfTest::readResult(resultPath));
    // The ask file went with the report.
    std::error_code ignored;
    const std::filesystem::path asks = scratch.path + "/pi/velquin/asks";
    // Either outcome is accepted, a missing folder or an empty one. is_empty is evaluated when the
    // folder exists, and the error_code keeps both calls from throwing.
    EXPECT_TRUE(!std::filesystem::exists(asks, ignored) || std::filesystem::is_empty(asks, ignored));
}

} // namespace
} // namespace velquin
