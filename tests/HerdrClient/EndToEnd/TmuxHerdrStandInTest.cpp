// The tmux-backed herdr stand-in on its own: real shells in a private tmux server, reached over its
// socket by our client and by its own `herdr` command-line name.

#include "HerdrClient/Protocol/EventEnvelope.h"
#include "HerdrClient/Protocol/EventStream.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Protocol/Subscription.h"
#include "support/AwaitTask.h"
#include "support/ChildProcesses.h"
#include "support/TemporaryFolder.h"
#include "support/TmuxHerdr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::TmuxHerdr;

using test::fileContent;
using test::printable;

std::uint64_t revisionOf(const TmuxHerdr &herdr, const std::string &paneID)
{
    const std::optional<JSONValue> pane = herdr.snapshotPane(paneID);
    return pane ? PaneInfo::decode(*pane).revision : 0;
}

class TmuxHerdrStandIn : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        herdr.emplace();
    }

    std::optional<TmuxHerdr> herdr;
};

TEST_F(TmuxHerdrStandIn, AShellTabShowsWhatItRunsToOurClient)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    HerdrClient client(HerdrEndpoint::unixSocket(herdr->socketPath()), 5.0);
    const JSONValue typed = test::awaitTask(client.request(
        "pane.send_text", PaneSendTextParams{.paneID = pane.paneID, .text = "echo hello-$((6*7))"}.encode()));
    EXPECT_EQ(typed, JSONValue::object({{"ok", true}}));
    test::awaitTask(
        client.request("pane.send_keys", PaneSendKeysParams{.paneID = pane.paneID, .keys = {"enter"}}.encode()));

    // The command line holds "$((6*7))"; only its output holds the number.
    std::optional<PaneReadResult> read;
    const bool shown = TmuxHerdr::waitUntil([&] {
        const JSONValue reply = test::awaitTask(client.request(
            "pane.read",
            PaneReadParams{
                .paneID = pane.paneID, .source = ReadSource::detection, .lines = {}, .format = {}, .stripAnsi = {}}
                .encode()));
        read = PaneReadResult::decode(*reply.member("read"));
        return read->text.find("hello-42") != std::string::npos;
    });
    ASSERT_TRUE(shown) << (read ? read->text : "no read");
    EXPECT_EQ(read->paneID, pane.paneID);
    EXPECT_EQ(read->source, "detection");

    // Every source the system reads carries the output.
    for (const auto &params :
         {PaneReadParams{
              .paneID = pane.paneID, .source = ReadSource::visible, .lines = 16, .format = "text", .stripAnsi = true},
          PaneReadParams{.paneID = pane.paneID,
          .source = ReadSource::recentUnwrapped,
          .lines = 200,
          .format = "text",
          .stripAnsi = true},
          PaneReadParams{
              .paneID = pane.paneID, .source = ReadSource::recent, .lines = {}, .format = {}, .stripAnsi = {}},
          PaneReadParams{.paneID = pane.paneID,
          .source = ReadSource::visible,
          .lines = {},
          .format = "ansi",
          .stripAnsi = false}}) {
        const JSONValue reply = test::awaitTask(client.request("pane.read", params.encode()));
        EXPECT_NE(PaneReadResult::decode(*reply.member("read")).text.find("hello-42"), std::string::npos)
            << params.encode().serialized();
    }
}

// A pane's program runs with the environment its test gives it, laid over the server's, PATH
// included: a program the pane finds on PATH (as "#!/usr/bin/env node" finds node) is the one on
// the PATH the test gave, never one from the test runner's own.
TEST_F(TmuxHerdrStandIn, APaneGetsExactlyTheEnvironmentItsTestGivesIt)
{
    const test::TemporaryFolder folder("vq-pane-env");
    const auto binFolder = [&](const std::string &name) {
        const std::filesystem::path bin = folder.path() / name;
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "vq-probe") << "#!/bin/sh\necho " << name << "\n";
        std::filesystem::permissions(bin / "vq-probe", std::filesystem::perms::owner_all);
        return bin.string() + ":/usr/bin:/bin";
    };
    const std::string serverPath = binFolder("server-bin");
    const std::string panePath = binFolder("pane-bin");
    using Variables = std::map<std::string, std::string>;
    struct Case {
        std::string name;
        Variables server;
        Variables pane;
        // PATH, VQ_COLOUR and what vq-probe printed, as the pane's program saw them.
        std::string seen;
    };
    const std::vector<Case> cases{
        {"the pane's own", {}, {{"PATH", panePath}, {"VQ_COLOUR", "teal"}}, panePath + "\nteal\npane-bin\n"},
        {"the server's", {{"PATH", serverPath}, {"VQ_COLOUR", "amber"}}, {}, serverPath + "\namber\nserver-bin\n"},
        {"the pane's over the server's",
         {{"PATH", serverPath}, {"VQ_COLOUR", "amber"}},
         {{"PATH", panePath}, {"VQ_COLOUR", "teal"}},
         panePath + "\nteal\npane-bin\n"},
    };
    for (const Case &scenario : cases) {
        SCOPED_TRACE(scenario.name);
        herdr.reset();
        herdr.emplace(scenario.server);
        const std::string record = herdr->folder() + "/seen";
        herdr->createPane({"/bin/sh", "-c",
                           "printf '%s\\n%s\\n%s\\n' \"$PATH\" \"$VQ_COLOUR\" \"$(vq-probe)\" > \"$0.part\"; "
                           "mv \"$0.part\" \"$0\"; exec sleep 600",
                           record},
                          scenario.pane);
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return std::filesystem::exists(record); }, 10s));
        EXPECT_EQ(fileContent(record), scenario.seen);
    }
}

TEST_F(TmuxHerdrStandIn, StyledReadsKeepColoursAndPlainReadsDropThem)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    herdr->sendText(pane.paneID, "printf '\\033[31m%s\\033[0m\\n' red-$((1+1))");
    herdr->sendKeys(pane.paneID, {"enter"});
    ASSERT_TRUE(herdr->waitForScreen(pane.paneID, "red-2")) << herdr->screen(pane.paneID);

    auto text = [&](JSONValue params) {
        return *herdr->request("pane.read", std::move(params)).member("read")->member("text")->stringValue();
    };
    const std::string styled = text(JSONValue::object(
        {{"format", "ansi"}, {"pane_id", pane.paneID}, {"source", "visible"}, {"strip_ansi", false}}));
    EXPECT_NE(styled.find("\x1b[31mred-2"), std::string::npos) << printable(styled);
    const std::string plain = text(
        JSONValue::object({{"format", "ansi"}, {"pane_id", pane.paneID}, {"source", "visible"}, {"strip_ansi", true}}));
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << printable(plain);
    EXPECT_NE(plain.find("red-2"), std::string::npos);
}

TEST_F(TmuxHerdrStandIn, TheRevisionRisesWhenTheScreenChanges)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return revisionOf(*herdr, pane.paneID) > 0; }));
    const std::uint64_t before = revisionOf(*herdr, pane.paneID);

    herdr->sendText(pane.paneID, "echo changed");
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return revisionOf(*herdr, pane.paneID) > before; }));
}

// Tests watch an agent's own marks in its title; the pane's record is what herdr gives the app.
TEST_F(TmuxHerdrStandIn, TheTerminalTitleIsWhatThePanesProgramLastSet)
{
    const TmuxHerdr::Pane pane = herdr->createPane(
        {"/bin/sh", "-c", "printf '\\033]0;first\\007'; read line; printf '\\033]2;second\\007'; exec sleep 30"});
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return herdr->terminalTitle(pane.paneID) == "first"; }))
        << herdr->terminalTitle(pane.paneID);
    herdr->sendKeys(pane.paneID, {"enter"});
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return herdr->terminalTitle(pane.paneID) == "second"; }))
        << herdr->terminalTitle(pane.paneID);
    EXPECT_THROW(herdr->terminalTitle("nope"), TmuxHerdr::ReplyError);
}

// Keys as the pane's program receives them, bytes for each name we send.
TEST_F(TmuxHerdrStandIn, KeyNamesReachTheProgramAsTerminalBytes)
{
    const std::string record = herdr->folder() + "/keys";
    const TmuxHerdr::Pane pane =
        herdr->createPane({"/bin/sh", "-c", "stty raw -echo; printf ready; exec cat > \"$0\"", record});
    ASSERT_TRUE(herdr->waitForScreen(pane.paneID, "ready"));

    struct Case {
        std::string key;
        std::string bytes;
    };
    const std::vector<Case> cases{{"enter", "\r"},    {"esc", "\x1b"},         {"up", "\x1b[A"},
                                  {"down", "\x1b[B"}, {"right", "\x1b[C"},     {"left", "\x1b[D"},
                                  {"tab", "\t"},      {"shift+tab", "\x1b[Z"}, {"space", " "},
                                  {"ctrl+c", "\x03"}, {"backspace", "\x7f"},   {"1", "1"},
                                  {"y", "y"},         {"Enter", "\r"}};
    std::vector<std::string> keys;
    std::string expected;
    for (const Case &each : cases) {
        keys.push_back(each.key);
        expected += each.bytes;
    }
    herdr->sendKeys(pane.paneID, keys);
    herdr->sendText(pane.paneID, "-end");
    expected += "-end";
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return fileContent(record) == expected; }))
        << printable(fileContent(record)) << " instead of " << printable(expected);
}

TEST_F(TmuxHerdrStandIn, AnUnknownKeyIsRefusedAndNothingIsSent)
{
    const std::string record = herdr->folder() + "/keys";
    const TmuxHerdr::Pane pane =
        herdr->createPane({"/bin/sh", "-c", "stty raw -echo; printf ready; exec cat > \"$0\"", record});
    ASSERT_TRUE(herdr->waitForScreen(pane.paneID, "ready"));

    for (const std::string bad : {"hyper+x", "enterr", "", "ctrl+"}) {
        try {
            herdr->sendKeys(pane.paneID, {"1", bad});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const TmuxHerdr::ReplyError &error) {
            // The code tells our Actions that the keys were refused.
            EXPECT_NE(error.code.find("key"), std::string::npos) << error.what();
        }
    }
    herdr->sendText(pane.paneID, "end");
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return fileContent(record) == "end"; })) << printable(fileContent(record));
}

TEST_F(TmuxHerdrStandIn, ReportsThroughTheHerdrNameChangeTheSnapshotAndPushAnEvent)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    TmuxHerdr::Subscriber events(
        herdr->socketPath(),
        JSONValue::array({JSONValue::object({{"pane_id", pane.paneID}, {"type", "pane.agent_status_changed"}})}));
    // Runs a command line in the shell and waits for its success mark (the typed line itself
    // shows "<mark>-$?").
    auto run = [&](const std::string &command, const std::string &mark) {
        herdr->sendText(pane.paneID, command + "; echo " + mark + "-$?");
        herdr->sendKeys(pane.paneID, {"enter"});
        const bool succeeded = herdr->waitForScreen(pane.paneID, mark + "-0");
        EXPECT_TRUE(succeeded) << herdr->screen(pane.paneID);
        return succeeded;
    };

    ASSERT_TRUE(
        run("\"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --source e2e --agent claude --state blocked",
            "first"));
    const std::optional<JSONValue> event = events.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, JSONValue::object({{"data", JSONValue::object({{"agent", "claude"},
                                                                     {"agent_status", "blocked"},
                                                                     {"display_agent", "claude"},
                                                                     {"pane_id", pane.paneID},
                                                                     {"workspace_id", "ws-1"}})},
                                         {"event", "pane_agent_status_changed"}}));

    ASSERT_TRUE(run("\"$HERDR_BIN_PATH\" pane report-metadata \"$HERDR_PANE_ID\" --source e2e --token nh=v1:abc "
                    "--token other=x && \"$HERDR_BIN_PATH\" pane report-metadata \"$HERDR_PANE_ID\" --source e2e "
                    "--clear-token other",
                    "second"));
    const Snapshot snapshot =
        Snapshot::decode(*herdr->request("session.snapshot", JSONValue::object({})).member("snapshot"));
    ASSERT_EQ(snapshot.panes.size(), 1u);
    EXPECT_EQ(snapshot.panes[0].agent, "claude");
    EXPECT_EQ(snapshot.panes[0].agentStatus, AgentStatus::blocked);
    EXPECT_EQ(snapshot.panes[0].tokens, (std::map<std::string, std::string>{{"nh", "v1:abc"}}));
    ASSERT_EQ(snapshot.agents.size(), 1u);
    EXPECT_EQ(snapshot.agents[0].paneID, pane.paneID);

    ASSERT_TRUE(run("\"$HERDR_BIN_PATH\" pane release-agent \"$HERDR_PANE_ID\" --source e2e --agent claude", "third"));
    const std::optional<JSONValue> released = events.next();
    ASSERT_TRUE(released);
    EXPECT_EQ(*released->member("data")->member("agent_status"), JSONValue("unknown"));
    const PaneInfo after = PaneInfo::decode(*herdr->snapshotPane(pane.paneID));
    EXPECT_EQ(after.agent, std::nullopt);
    EXPECT_EQ(after.agentStatus, AgentStatus::unknown);
}

// Our own event stream reads what the stand-in pushes: the new pane, then its agent's status.
TEST_F(TmuxHerdrStandIn, OurEventStreamSeesPanesAndStatusChanges)
{
    HerdrClient client(HerdrEndpoint::unixSocket(herdr->socketPath()), 5.0);
    std::unique_ptr<EventStream> stream = client.events([] {
        return std::vector<Subscription>{{.type = "pane.created"}, {.type = "pane.agent_status_changed"}};
    });
    auto nextEnvelope = [&]() -> std::optional<EventEnvelope> {
        const std::optional<JSONValue> element = test::awaitTask(stream->next(), 5s);
        return element ? EventEnvelope::from(*element) : std::nullopt;
    };

    // The stream gives no sign once it is subscribed, and a pane created before that goes unseen:
    // panes are created until one is seen.
    std::atomic<bool> stopCreating{false};
    std::mutex createdMutex;
    std::vector<std::string> createdPanes;
    std::thread creator([&] {
        for (int attempt = 0; attempt < 25 && !stopCreating; ++attempt) {
            try {
                const std::string paneID = herdr->createPane().paneID;
                std::lock_guard lock(createdMutex);
                createdPanes.push_back(paneID);
            } catch (const std::exception &) {
                return; // the wait below fails on its own
            }
            std::this_thread::sleep_for(200ms);
        }
    });
    std::optional<EventEnvelope> created;
    try {
        created = nextEnvelope();
    } catch (...) {
    }
    stopCreating = true;
    creator.join();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->event, "pane_created");
    ASSERT_TRUE(created->pane());
    const std::optional<std::string> paneID = created->paneID();
    ASSERT_TRUE(paneID);
    EXPECT_NE(std::find(createdPanes.begin(), createdPanes.end(), *paneID), createdPanes.end());

    herdr->sendText(*paneID, "\"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --source e2e --agent codex "
                             "--state working");
    herdr->sendKeys(*paneID, {"enter"});
    std::optional<EventEnvelope> changed = nextEnvelope();
    while (changed && changed->event == "pane_created")
        changed = nextEnvelope();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->event, "pane_agent_status_changed");
    EXPECT_EQ(changed->paneID(), paneID);
    EXPECT_EQ(changed->agentStatus(), AgentStatus::working);
    stream->stop();
}

// The request log lists every request in the order it arrived, with its parameters, and marks an
// event stream that its client closed.
TEST_F(TmuxHerdrStandIn, TheRequestLogListsRequestsInArrivalOrderAndStreamsTheirClientsClosed)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    herdr->sendText(pane.paneID, "echo logged");
    herdr->screen(pane.paneID);
    {
        TmuxHerdr::Subscriber subscriber(herdr->socketPath(),
                                         JSONValue(JSONValue::Array{JSONValue::object({{"type", "pane.created"}})}));
    }
    std::vector<TmuxHerdr::LoggedRequest> log;
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] {
        log = herdr->requestLog();
        return log.size() >= 5;
    })) << "the stream's close was not logged";

    ASSERT_EQ(log.size(), 5u);
    std::vector<std::string> methods;
    for (const TmuxHerdr::LoggedRequest &entry : log)
        methods.push_back(entry.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"tab.create", "pane.send_text", "pane.read", "events.subscribe", ""}));
    for (std::size_t index = 0; index < log.size(); ++index)
        EXPECT_EQ(log[index].seq, index + 1);
    EXPECT_EQ(log[1].params, JSONValue::object({{"pane_id", pane.paneID}, {"text", "echo logged"}}));
    EXPECT_EQ(log[3].closedStream, std::nullopt);
    EXPECT_EQ(log[4].closedStream, std::optional<std::uint64_t>(4));
}

// herdr knows a pane before its program runs, so a program that reports as its first act is heard
// however late tmux tells the stand-in that the tab is made (a given size costs it one more tmux
// call before it knows).
TEST_F(TmuxHerdrStandIn, AProgramThatReportsAtOnceIsHeard)
{
    std::vector<TmuxHerdr::Pane> panes;
    std::vector<std::string> statusFiles;
    for (int number = 0; number < 6; ++number) {
        statusFiles.push_back(herdr->folder() + "/status-" + std::to_string(number));
        panes.push_back(herdr->createPane(
            {"/bin/sh", "-c",
             "\"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --source e2e --agent claude --state working; "
             "echo $? > " +
                 statusFiles.back() + "; exec sleep 600"},
            {}, "test", std::nullopt, std::pair{80, 24}));
    }
    for (std::size_t index = 0; index < panes.size(); ++index) {
        ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return fileContent(statusFiles[index]).ends_with("\n"); }, 30s));
        EXPECT_EQ(fileContent(statusFiles[index]), "0\n") << "the report of " << panes[index].paneID << " was refused";
        const std::optional<JSONValue> pane = herdr->snapshotPane(panes[index].paneID);
        ASSERT_TRUE(pane);
        EXPECT_EQ(PaneInfo::decode(*pane).agentStatus, AgentStatus::working) << pane->serialized();
    }
}

TEST_F(TmuxHerdrStandIn, TheHerdrNameFailsLoudlyOnBadReports)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    struct Case {
        std::string command;
        std::string status;
    };
    const std::vector<Case> cases{
        {"\"$HERDR_BIN_PATH\" pane report-agent no-such-pane --source e2e --agent claude --state blocked", "1"},
        {"\"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --source e2e --agent claude --state sleepy", "1"},
        {"\"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --agent claude", "2"},
        {"HERDR_SOCKET_PATH=/nonexistent/h.sock \"$HERDR_BIN_PATH\" pane release-agent \"$HERDR_PANE_ID\" --source e2e "
         "--agent claude",
         "1"},
    };
    int number = 0;
    for (const Case &each : cases) {
        const std::string mark = "case" + std::to_string(++number) + "-";
        herdr->sendText(pane.paneID, each.command + " 2>/dev/null; echo " + mark + "$?");
        herdr->sendKeys(pane.paneID, {"enter"});
        EXPECT_TRUE(herdr->waitForScreen(pane.paneID, mark + each.status)) << each.command << "\n"
                                                                           << herdr->screen(pane.paneID);
    }
    EXPECT_EQ(PaneInfo::decode(*herdr->snapshotPane(pane.paneID)).agent, std::nullopt);
}

TEST_F(TmuxHerdrStandIn, ClosingATabEndsItsPane)
{
    const TmuxHerdr::Pane pane = herdr->createPane();
    ASSERT_TRUE(herdr->snapshotPane(pane.paneID));
    herdr->request("tab.close", JSONValue::object({{"tab_id", pane.tabID}}));
    EXPECT_FALSE(herdr->snapshotPane(pane.paneID));
    EXPECT_THROW(herdr->screen(pane.paneID), TmuxHerdr::ReplyError);
}

TEST_F(TmuxHerdrStandIn, APaneWhoseProgramEndsLeavesTheSnapshot)
{
    const TmuxHerdr::Pane pane = herdr->createPane({"/bin/sh", "-c", "read line"});
    ASSERT_TRUE(herdr->snapshotPane(pane.paneID));
    herdr->sendKeys(pane.paneID, {"enter"});
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return !herdr->snapshotPane(pane.paneID); }));
}

TEST_F(TmuxHerdrStandIn, BadRequestsGetErrorRepliesAndTheServerGoesOn)
{
    struct Case {
        std::string line;
        std::string code;
    };
    const std::vector<Case> cases{
        {"not json", "invalid_request"},
        {"[1,2]", "invalid_request"},
        {R"({"id":"1","method":"no.such"})", "unknown_method"},
        {R"({"id":"1","method":"pane.read","params":{"pane_id":"nope","source":"visible"}})", "pane_not_found"},
        {R"({"id":"1","method":"pane.send_keys","params":{"pane_id":"nope","keys":"enter"}})", "invalid_params"},
        {R"({"id":"1","method":"tab.close","params":{"tab_id":"nope"}})", "tab_not_found"},
        {std::string(2 * 1024 * 1024, 'x'), "line_too_long"},
    };
    for (const Case &each : cases) {
        const JSONValue reply = JSONValue::parse(herdr->exchange(each.line));
        const JSONValue *code = reply.member("error") ? reply.member("error")->member("code") : nullptr;
        ASSERT_TRUE(code) << reply.serialized();
        EXPECT_EQ(*code, JSONValue(each.code)) << each.line.substr(0, 80);
    }
    EXPECT_EQ(herdr->request("ping", JSONValue::object({})).member("protocol")->intValue(), 16);
}

TEST_F(TmuxHerdrStandIn, StoppingEndsThePanesProgramsAndRemovesTheSocket)
{
    const std::string socket = herdr->socketPath();
    const std::string pidFile = herdr->folder() + "/pid";
    herdr->createPane(
        {"/bin/sh", "-c", "echo $$ > \"$0.partial\" && mv \"$0.partial\" \"$0\" && exec sleep 1000", pidFile});
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return !fileContent(pidFile).empty(); }));
    const pid_t program = std::stoi(fileContent(pidFile));

    herdr->stop();

    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return ::kill(program, 0) != 0; })) << "pid " << program;
}

// Running processes whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string &text)
{
    std::vector<pid_t> found;
    for (const auto &process : test::runningProcesses()) {
        const bool mentions =
            std::any_of(process.arguments.begin(), process.arguments.end(),
                        [&](const std::string &argument) { return argument.find(text) != std::string::npos; });
        if (mentions)
            found.push_back(process.pid);
    }
    return found;
}

TEST(TmuxHerdrLifetime, EndsWithItsTmuxServerAndPaneProgramsWhenWhoeverStartedItIsKilled)
{
    if (!TmuxHerdr::tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    test::TemporaryFolder folder("vq-life");
    const std::string socket = (folder.path() / "h.sock").string();
    const std::string ready = (folder.path() / "ready").string();
    const std::string herdrPIDFile = (folder.path() / "herdr.pid").string();

    // The helper stands for a test run: it starts tmux-herdr as the TmuxHerdr fixture does, as its
    // child, naming itself the parent.
    std::vector<std::string> argv{"/bin/sh",
                                  "-c",
                                  "\"$0\" --socket \"$1\" --ready-file \"$2\" --parent-pid $$ & echo $! > \"$3\"; wait",
                                  VELQUIN_TMUX_HERDR_PATH,
                                  socket,
                                  ready,
                                  herdrPIDFile};
    std::vector<char *> pointers;
    for (std::string &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t helper = -1;
    const int spawned = ::posix_spawn(&helper, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Should an assertion end the test early, the helper goes the same way.
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper()
        {
            if (!reaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{helper};

    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return std::filesystem::exists(ready); }, 10s));
    const pid_t herdrPID = std::stoi(fileContent(herdrPIDFile));
    const std::string programPIDFile = (folder.path() / "program.pid").string();
    const std::string create =
        JSONValue::object(
            {{"id", "1"},
             {"method", "tab.create"},
             {"params",
              JSONValue::object(
                  {{"command",
                    JSONValue::Array{"/bin/sh", "-c",
                                     "echo $$ > \"$0.partial\" && mv \"$0.partial\" \"$0\" && exec sleep 1000",
                                     programPIDFile}}})}})
            .serialized();
    ASSERT_NE(test::exchangeLine(socket, create + "\n").find("root_pane"), std::string::npos);
    ASSERT_TRUE(TmuxHerdr::waitUntil([&] { return !fileContent(programPIDFile).empty(); }));
    const pid_t program = std::stoi(fileContent(programPIDFile));
    // Its tmux server (and the keeper window) carry the server's name, which holds tmux-herdr's pid.
    const std::string serverName = "vq-herdr-" + std::to_string(herdrPID) + "-";
    ASSERT_FALSE(processesMentioning(serverName).empty());
    ASSERT_FALSE(test::processHasEnded(program));

    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    reaper.reaped = true;

    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return test::processHasEnded(herdrPID); }, 10s))
        << "tmux-herdr " << herdrPID;
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return processesMentioning(serverName).empty(); }, 10s))
        << "tmux server " << serverName;
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return test::processHasEnded(program); }, 10s))
        << "pane program " << program;
}

} // namespace
} // namespace velquin
