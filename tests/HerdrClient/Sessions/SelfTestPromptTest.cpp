/*
 * Checks the self-test prompt at two levels: as a real process on a pseudo-terminal with a fake
 * herdr, and in process through its ask text, screen, key handling, retraction and environment
 * lookup. In the process tests a fixture builds the child's environment, starts the executable and
 * waits for the picker, which yields the ask's id. The test then types keys or sends a signal,
 * waits for the exit, and compares the result file, the leftover folders, the terminal state and
 * the exact order of herdr calls. Helpers that hold the expected call lists are shared by both
 * levels.
 */
#include "HerdrClient/Sessions/SelfTestPrompt.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Sessions/SelfTest.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeHerdr.h"
#include "support/PseudoTerminal.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Upper bound for a single wait, not a delay: waits end as soon as their condition holds, so a
// large value costs time only when a test fails.
constexpr auto watchdog = 20s;
// 26 + 26 + 10 + 2 = 64 characters. Ids become file names and part of a herdr token, so the tests
// reject any character outside this set.
constexpr std::string_view idAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Start of the picker's last line. Once it shows up in the output, the rows above it have been
// written too, which makes it usable as the signal that a whole picker was drawn.
constexpr std::string_view pickerEnd = "Enter to select";

using test::TemporaryFolder;

// Gives an empty string when the file cannot be opened, so a missing file surfaces in the caller's
// comparison or parse and not here.
std::string readFile(const std::filesystem::path &path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Keeps the permission bits and drops the file type bits, so the result compares directly with
// 0600 or 0700. A path that cannot be read gives 0, which fails those comparisons.
mode_t modeOf(const std::filesystem::path &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

using Calls = std::vector<std::vector<std::string>>;

// The two herdr calls of one retraction, in the order they must arrive: the token is cleared
// first, then the agent is released. Tests compare whole vectors, so a changed order, an extra
// argument or a third call fails.
Calls retractCalls(const std::string &pane)
{
    return {{"pane", "report-metadata", pane, "--source", "velquin-selftest", "--clear-token", "nh"},
            {"pane", "release-agent", pane, "--source", "velquin-selftest", "--agent", "pi"}};
}

// ---- The prompt as a real process on a pseudo-terminal -----------------------------------

class SelfTestPromptProcessTest : public ::testing::Test {
protected:
    // The fixture names this folder but does not create it. Tests can therefore treat its absence
    // at the end as proof that the prompt removed what it had made.
    std::filesystem::path agentFolder() const { return scratch.path() / "agent"; }
    std::filesystem::path asksFolder() const { return agentFolder() / "velquin/asks"; }
    std::string resultPath() const { return (resultFolder.path() / "result.json").string(); }

    // Lists the child's variables explicitly. With inPane false the pane id and the herdr path are
    // left out, and a test can add its own variants without duplicates.
    std::vector<std::string> environment(bool inPane = true) const
    {
        std::vector<std::string> entries{"PATH=/usr/bin:/bin", "HOME=" + scratch.path().string(),
                                         "PI_CODING_AGENT_DIR=" + agentFolder().string(), "TERM=xterm"};
        if (inPane) {
            entries.push_back("HERDR_PANE_ID=pane-7");
            entries.push_back("HERDR_BIN_PATH=" + herdr.path());
        }
        // The list does not inherit from the test process, so sanitizer options set there have to
        // be copied by hand to reach the child.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = std::getenv(name))
                entries.push_back(std::string(name) + "=" + value);
        return entries;
    }

    // Each run writes to the same resultPath(), which is what the tests read back or expect to be
    // absent. The caller owns the process object and must keep it while the prompt is needed,
    // since destroying it kills the prompt.
    std::unique_ptr<test::PseudoTerminalProcess> start(std::vector<std::string> env,
                                                       test::PseudoTerminalProcess::Options options = {})
    {
        return std::make_unique<test::PseudoTerminalProcess>(
            VELQUIN_EXECUTABLE_PATH, std::vector<std::string>{"selftest", "--prompt", "--result", resultPath()},
            std::move(env), options);
    }

    // The prompt has published its ask and drawn the picker: what it reported to herdr so far.
    std::string waitForPicker(test::PseudoTerminalProcess &prompt)
    {
        EXPECT_TRUE(prompt.waitForOutput(pickerEnd, watchdog)) << prompt.transcript();
        // The pane is reported blocked just after the picker is drawn.
        Calls calls = herdr.calls();
        // Polls every 20 ms because the picker text can arrive before the second report has been
        // recorded. The loop ends at two calls or at the deadline, and the check below tells the
        // two apart.
        for (const auto deadline = std::chrono::steady_clock::now() + watchdog;
             calls.size() < 2 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
            calls = herdr.calls();
        // Seven arguments are needed before index 6, the token, may be read. The empty id returned
        // here is no usable value, so callers assert HasFailure() is false before they go on.
        if (calls.size() != 2 || calls[0].size() != 7) {
            ADD_FAILURE() << "herdr was not told of the ask";
            return {};
        }
        const std::string token = calls[0][6];
        EXPECT_TRUE(token.starts_with("nh=v1:")) << token;
        // Drops the six characters of "nh=v1:", so "nh=v1:AbC-_0123xyz" gives "AbC-_0123xyz". That
        // id also names the ask file.
        return token.substr(6);
    }

    // The two calls that announce an open question, followed by retractCalls() once it is closed.
    // A full run thus makes four calls.
    static Calls publishCalls(const std::string &id)
    {
        // The token first: the application must never see the pane blocked before it can find the question.
        return {
            {"pane", "report-metadata", "pane-7", "--source", "velquin-selftest", "--token", "nh=v1:" + id},
            {"pane", "report-agent", "pane-7", "--source", "velquin-selftest", "--agent", "pi", "--state", "blocked"}};
    }

    // Checks the settings that reading single keys changes: echo, line-wise input, signal keys and
    // the translation of carriage return to newline. Call it after the prompt has exited, since
    // while the picker is open the first three are expected to be off.
    static void expectTerminalRestored(const test::PseudoTerminalProcess &prompt)
    {
        const termios attributes = prompt.terminalAttributes();
        EXPECT_TRUE(attributes.c_lflag & ECHO);
        EXPECT_TRUE(attributes.c_lflag & ICANON);
        EXPECT_TRUE(attributes.c_lflag & ISIG);
        EXPECT_TRUE(attributes.c_iflag & ICRNL);
        EXPECT_NE(prompt.transcript().rfind("\x1b[?25h"), std::string::npos);
    }

    // Serves as the child's home folder and holds the agent folder. The result goes to a separate
    // folder, so checks on what is left under the home folder are not affected by it.
    TemporaryFolder scratch;
    TemporaryFolder resultFolder;
    test::FakeHerdr herdr;
};

// One run of the prompt: the keys to type and the result they must lead to. The result's index
// counts from 0 while the pane shows it from 1, so index 1 appears as "2." in the confirmation.
struct AnswerCase {
    const char *name;
    std::vector<std::string> keys; // typed one after another, each after the picker is redrawn
    SelfTest::Result expected;
};

class SelfTestPromptAnswerTest : public SelfTestPromptProcessTest, public ::testing::WithParamInterface<AnswerCase> {};

// Follows one question from the published ask to the cleanup. The state while the question is open
// has to be checked before any key is typed, because the last key ends the prompt and removes the
// ask file.
TEST_P(SelfTestPromptAnswerTest, AnswersFromTheKeysTypedInThePane)
{
    auto prompt = start(environment());
    const std::string id = waitForPicker(*prompt);
    // Failures inside waitForPicker() do not stop the test by themselves. Without this stop the
    // checks below would go on with an empty id and look for a file named ".json".
    ASSERT_FALSE(HasFailure());

    // While the question is open its ask file is there, private, under the agent folder.
    const std::filesystem::path askFile = asksFolder() / (id + ".json");
    const JSONValue ask = JSONValue::parse(readFile(askFile));
    EXPECT_EQ(ask.member("id")->stringValue() ? *ask.member("id")->stringValue() : "", id);
    EXPECT_EQ(*ask.member("pane"), JSONValue("pane-7"));
    EXPECT_EQ(modeOf(askFile), 0600u);
    EXPECT_EQ(modeOf(asksFolder()), 0700u);
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of(idAlphabet), std::string::npos);
    EXPECT_FALSE(prompt->terminalAttributes().c_lflag & (ECHO | ICANON | ISIG)) << "raw mode";
    EXPECT_NE(prompt->transcript().find("\x1b[?25l"), std::string::npos) << "cursor hidden";

    for (const std::string &keys : GetParam().keys) {
        // Remembers how much output there was before the key. The wait below looks only past this
        // point, otherwise the picker drawn earlier would satisfy it at once.
        const std::size_t drawn = prompt->transcript().size();
        prompt->type(keys);
        // Compares addresses, not text, to find the last entry. One case types "\r" twice, and a
        // comparison by value would skip the wait after the first one. The last key gets no wait
        // because it ends the prompt instead of redrawing.
        if (&keys != &GetParam().keys.back()) {
            ASSERT_TRUE(prompt->waitForOutput(pickerEnd, watchdog, drawn)) << "no redraw";
        }
    }
    ASSERT_EQ(prompt->waitForExit(watchdog), 0) << prompt->transcript();

    const SelfTest::Result &expected = GetParam().expected;
    EXPECT_EQ(SelfTest::readResult(resultPath()), expected);
    EXPECT_EQ(modeOf(resultPath()), 0600u);
    EXPECT_EQ(JSONValue::parse(readFile(resultPath())), expected.encode());
    // For index 2 and label "o" this is a check mark followed by "Answer received: 3. o". The
    // trailing "\r\n" makes sure the label ends there and is not the start of a longer one.
    const std::string confirmation =
        "\u2713 Answer received: " + std::to_string(expected.index + 1) + ". " + expected.label + "\r\n";
    EXPECT_NE(prompt->transcript().find(confirmation), std::string::npos) << prompt->transcript();
    EXPECT_EQ(prompt->transcript().find("This tab stays open") != std::string::npos, expected.keepOpen);

    // Equality with the full list proves both that the publishing calls come before the retracting
    // ones and that redraws in between cause no further reports.
    Calls expectedCalls = publishCalls(id);
    for (auto &call : retractCalls("pane-7"))
        expectedCalls.push_back(call);
    EXPECT_EQ(herdr.calls(), expectedCalls);
    EXPECT_FALSE(std::filesystem::exists(askFile));
    EXPECT_FALSE(std::filesystem::exists(agentFolder())) << "the folders made for the ask are taken back";
    expectTerminalRestored(*prompt);
}

// "\x1b[B" and "\x1b[A" are the down and up arrows, "\x1bOA" is up in application mode, "\x7f" is
// backspace. In EnterOnAnEmptyTypedRowWaits the cursor goes 0, 1, 2 and stays at 2 on the third
// down. Enter on the empty typed row only redraws, up leads to row 1, and Enter answers with index
// 1. A cursor that wrapped around would be on row 0 at the first Enter and end the run too early.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelfTestPromptAnswerTest,
    ::testing::Values(AnswerCase{"EnterAtOnce", {"\r"}, {0, "It works", false}},
                      AnswerCase{"DownThenEnter", {"\x1b[B", "\r"}, {1, "Something looks wrong", true}},
                      AnswerCase{"TypedAnswerWithBackspace", {"o", "k", "\x7f", "\r"}, {2, "o", true}},
                      AnswerCase{"EnterOnAnEmptyTypedRowWaits",
                                 {"\x1b[B", "\x1b[B", "\x1b[B", "\r", "\x1b[A", "\r"},
                                 {1, "Something looks wrong", true}},
                      AnswerCase{"ApplicationModeUpMovesLikeAnArrow",
                                 {"\x1b[B", "\x1b[B", "\x1bOA", "\r"},
                                 {1, "Something looks wrong", true}},
                      AnswerCase{"ControlC", {"\x03"}, {1, "Cancelled", false}},
                      AnswerCase{"LoneEscape", {"\x1b"}, {1, "Cancelled", false}}),
    [](const auto &info) { return std::string(info.param.name); });

// With no input to read, the prompt must not wait forever. It still publishes and retracts the
// ask, and writes a result of its own that keeps the tab open, unlike a cancel by key.
TEST_F(SelfTestPromptProcessTest, InputThatIsAlreadyClosedAnswersNoAnswerWithoutRawMode)
{
    auto prompt = start(environment(), {.inputFromNull = true});

    ASSERT_EQ(prompt->waitForExit(watchdog), 0) << prompt->transcript();

    const SelfTest::Result expected{1, "No answer (input closed)", true};
    EXPECT_EQ(SelfTest::readResult(resultPath()), expected);
    EXPECT_NE(prompt->transcript().find("\r\n\u2713 Answer received: 2. No answer (input closed)\r\n"
                                        "This tab stays open so you can look. Close it when you are done.\r\n"),
              std::string::npos)
        << prompt->transcript();
    EXPECT_EQ(prompt->transcript().find("\x1b[?25l"), std::string::npos) << "the cursor is hidden only in raw mode";
    EXPECT_NE(prompt->transcript().find("\x1b[?25h"), std::string::npos);
    // Two publishing and two retracting calls. The id is not read in this test, so only their
    // number is compared.
    EXPECT_EQ(herdr.calls().size(), 4u);
}

// A signal must go through the same cleanup as an answer: ask file and folders removed, herdr
// told, terminal restored. The difference is that no result file is written, so a reader cannot
// take a killed prompt for an answered one.
TEST_F(SelfTestPromptProcessTest, TerminationWhileWaitingForAKeyRetractsRestoresAndEndsWith130)
{
    auto prompt = start(environment());
    const std::string id = waitForPicker(*prompt);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(std::filesystem::exists(asksFolder() / (id + ".json")));

    // Sent only after waitForPicker() has returned, so the ask is published and both reports are
    // recorded. An earlier signal would make the expected call list depend on timing.
    ASSERT_EQ(::kill(prompt->pid(), SIGTERM), 0);

    ASSERT_EQ(prompt->waitForExit(watchdog), 130) << prompt->transcript();
    Calls expectedCalls = publishCalls(id);
    for (auto &call : retractCalls("pane-7"))
        expectedCalls.push_back(call);
    EXPECT_EQ(herdr.calls(), expectedCalls);
    EXPECT_FALSE(std::filesystem::exists(asksFolder() / (id + ".json")));
    EXPECT_FALSE(std::filesystem::exists(agentFolder()));
    EXPECT_FALSE(std::filesystem::exists(resultPath()));
    expectTerminalRestored(*prompt);
}

// pi's folder under the home folder, as it stands before the test and what the test may leave of it.
struct FolderCase {
    const char *name;
    std::vector<std::string> foldersBefore; // under the home folder
    std::vector<std::string> filesBefore;
    bool anotherAskMeanwhile; // a pi agent publishes into the asks folder while the question is open
    // Paths relative to the home folder. Those in kept must exist after the prompt has ended,
    // those in gone must not.
    std::vector<std::string> kept;
    std::vector<std::string> gone;
};

class SelfTestPromptFolderTest : public SelfTestPromptProcessTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SelfTestPromptFolderTest, TakesBackOnlyTheEmptyFoldersItMade)
{
    const FolderCase &testCase = GetParam();
    const std::filesystem::path home = scratch.path();
    // Folders come first, because opening a file for writing does not create the folders above it.
    for (const std::string &folder : testCase.foldersBefore)
        std::filesystem::create_directories(home / folder);
    for (const std::string &file : testCase.filesBefore)
        std::ofstream(home / file) << "{}";
    // No PI_CODING_AGENT_DIR: the ask goes where pi keeps its folder, under the home folder.
    std::vector<std::string> env = environment();
    // With this entry removed the agent folder is derived from HOME, which environment() sets to
    // the scratch folder. The real home folder of whoever runs the tests stays out of it.
    std::erase_if(env, [](const std::string &entry) { return entry.starts_with("PI_CODING_AGENT_DIR="); });
    auto prompt = start(env);
    const std::string id = waitForPicker(*prompt);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(std::filesystem::exists(home / ".pi/agent/velquin/asks" / (id + ".json")));
    // Written after the prompt made the folder and before the answer, so the folder is no longer
    // empty when the prompt cleans up.
    if (testCase.anotherAskMeanwhile)
        std::ofstream(home / ".pi/agent/velquin/asks/other.json") << "{}";

    prompt->type("\r");
    ASSERT_EQ(prompt->waitForExit(watchdog), 0) << prompt->transcript();

    EXPECT_FALSE(std::filesystem::exists(home / ".pi/agent/velquin/asks" / (id + ".json")));
    for (const std::string &path : testCase.kept)
        EXPECT_TRUE(std::filesystem::exists(home / path)) << path;
    for (const std::string &path : testCase.gone)
        EXPECT_FALSE(std::filesystem::exists(home / path)) << path;
}

// A folder is removed only if the prompt made it and it is empty. EmptyAsksFolderThere covers the
// first half: the folder is empty but was there before, so it stays. AnotherAskArrivesMeanwhile
// covers the second: the prompt made the folder, but other.json now keeps it and its parents. In
// PiWithoutAsks the removal stops at velquin, since .pi/agent existed already.
INSTANTIATE_TEST_SUITE_P(
    Homes, SelfTestPromptFolderTest,
    ::testing::Values(
        FolderCase{"NoPi", {}, {}, false, {}, {".pi"}},
        FolderCase{"PiWithoutAsks",
                   {".pi/agent"},
                   {".pi/agent/settings.json"},
                   false,
                   {".pi/agent/settings.json"},
                   {".pi/agent/velquin"}},
        FolderCase{"AsksFolderThere",
                   {".pi/agent/velquin/asks"},
                   {".pi/agent/velquin/asks/earlier.json"},
                   false,
                   {".pi/agent/velquin/asks/earlier.json"},
                   {}},
        FolderCase{"EmptyAsksFolderThere", {".pi/agent/velquin/asks"}, {}, false, {".pi/agent/velquin/asks"}, {}},
        FolderCase{"AnotherAskArrivesMeanwhile", {}, {}, true, {".pi/agent/velquin/asks/other.json"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SelfTestPromptProcessTest, WhileHerdrHangsThePaneSaysWhatItWaitsFor)
{
    // Each report then takes herdr's whole time limit; the pane must not stay blank meanwhile.
    herdr.setHang(false);
    auto prompt = start(environment());

    EXPECT_TRUE(prompt->waitForOutput("Waiting for herdr to take the question\u2026", 5s)) << prompt->transcript();
    bool reporting = false;
    // The waiting text can appear before the call has been recorded, so the count is polled.
    // Exactly one call means the prompt is still at the token report and has not gone on to report
    // the pane blocked.
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !reporting && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
        reporting = herdr.calls().size() == 1;
    EXPECT_TRUE(reporting) << "the first report is under way";
    EXPECT_EQ(prompt->transcript().find(pickerEnd), std::string::npos);
    // The prompt is killed with the object; the hanging herdr ends once its parent is gone.
}

TEST_F(SelfTestPromptProcessTest, ThePickerIsDrawnBeforeThePaneIsReportedBlocked)
{
    // The application reads the pane as soon as it hears it is blocked: the question must be there.
    herdr.setHang(false);
    herdr.setHangOnly("report-agent");
    auto prompt = start(environment());

    EXPECT_TRUE(prompt->waitForOutput(pickerEnd, watchdog)) << prompt->transcript();
    bool reporting = false;
    // The second recorded call is the blocked report, as the token report comes first. The picker
    // text has already been seen at this point.
    for (const auto deadline = std::chrono::steady_clock::now() + watchdog;
         !reporting && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
        reporting = herdr.calls().size() == 2;
    EXPECT_TRUE(reporting) << "the blocked report is under way";
}

// Both a pane id and a herdr executable are needed. If either is missing, the prompt prints one
// line and ends before it creates a folder, calls herdr or writes a result.
TEST_F(SelfTestPromptProcessTest, OutsideAHerdrPaneOnlyTellsSoAndEndsWith2)
{
    struct Case {
        const char *name;
        std::vector<std::string> extra;
    };
    // The last case has a pane id but no herdr: an override that names a missing file is final and
    // does not lead to a search elsewhere.
    const Case cases[] = {
        {"no pane id", {"HERDR_BIN_PATH=" + herdr.path()}},
        {"empty pane id", {"HERDR_PANE_ID=", "HERDR_BIN_PATH=" + herdr.path()}},
        {"override names a missing herdr",
         {"HERDR_PANE_ID=pane-7", "VELQUIN_HERDR_BINARY=" + (scratch.path() / "missing-herdr").string()}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::string> env = environment(false);
        env.insert(env.end(), testCase.extra.begin(), testCase.extra.end());
        auto prompt = start(env);

        ASSERT_EQ(prompt->waitForExit(watchdog), 2);
        EXPECT_EQ(prompt->transcript(), "velquin self-test: run this inside a herdr pane\r\n");
        // The fake herdr is shared by the cases and its record is not cleared, so this also covers
        // the runs before.
        EXPECT_TRUE(herdr.calls().empty());
        EXPECT_FALSE(std::filesystem::exists(agentFolder()));
        EXPECT_FALSE(std::filesystem::exists(resultPath()));
    }
}

TEST_F(SelfTestPromptProcessTest, AnAskThatCannotBePublishedIsRetractedAndEndsWith1)
{
    // The agent folder is a plain file, so the asks folder cannot be made inside it.
    std::ofstream(agentFolder()) << "not a folder";
    auto prompt = start(environment());

    ASSERT_EQ(prompt->waitForExit(watchdog), 1);
    EXPECT_TRUE(prompt->transcript().starts_with("velquin self-test: Could not create the folder"))
        << prompt->transcript();
    EXPECT_EQ(prompt->transcript().find(pickerEnd), std::string::npos);
    // Only the retracting calls are seen, which shows that the ask file is written before herdr is
    // told anything. Retraction runs even though nothing was announced, so it must not depend on a
    // successful publish.
    EXPECT_EQ(herdr.calls(), retractCalls("pane-7"));
    EXPECT_FALSE(std::filesystem::exists(resultPath()));
}

// ---- The prompt's pure parts, in process ------------------------------------------------

SelfTestPrompt::Environment paneEnvironment()
{
    // In order: pane id, herdr path, asks folder, result path. The text tests only compare or
    // render these values, so the paths need not exist; the retract test replaces the asks folder
    // with a real one.
    return {"pane-7", "/usr/bin/herdr", "/agents/velquin/asks", "/tmp/result.json"};
}

TEST(SelfTestPromptTextTest, TheAskFileHoldsNineSortedKeysCompactWithAWholeMillisecondTime)
{
    test::FakeCommandRunner runner;
    const SelfTestPrompt prompt(paneEnvironment(), runner, "AbC-_0123xyz");
    // 1765700000123456 microseconds must become 1765700000123 milliseconds, with the last 456 cut
    // off. The exact string comparison also catches a fraction or an exponent in the number.
    const auto now = std::chrono::system_clock::time_point(std::chrono::microseconds(1765700000123456));

    const std::string expected =
        "{\"header\":\"Velquin self-test\",\"id\":\"AbC-_0123xyz\",\"kind\":\"question\","
        "\"options\":[\"It works (Recommended)\",\"Something looks wrong\"],\"pane\":\"pane-7\","
        "\"q\":\"Did this alert reach you?\",\"rec\":0,\"since\":1765700000123,\"v\":1}";
    EXPECT_EQ(prompt.askJSON(now), expected);
    EXPECT_EQ(prompt.askFile(), std::filesystem::path("/agents/velquin/asks/AbC-_0123xyz.json"));
}

// Puts the frame that stays the same around the given option rows. The last line has no line end,
// so the expected text stops at the key hint.
std::string expectedScreen(const std::string &rows)
{
    std::string rule;
    // 50 matches the width the tests pass to screen(). The line character takes several bytes in
    // UTF-8, so it is appended as a string each time.
    for (int i = 0; i < 50; ++i)
        rule += "\u2500";
    return "Velquin opened this scratch tab to test alerts. Your agents are not touched.\r\n"
           "\r\n" +
           rule +
           "\r\n"
           "\r\n"
           "  Velquin self-test\r\n"
           "\r\n"
           " Did this alert reach you?\r\n"
           "\r\n" +
           rows + "\r\n\r\n" + rule + "\r\n\r\n Enter to select \u00b7 \u2191/\u2193 to navigate";
}

TEST(SelfTestPromptTextTest, ThePickerMarksTheCursorRowAndShowsTheTypedAnswer)
{
    test::FakeCommandRunner runner;
    SelfTestPrompt prompt(paneEnvironment(), runner, "AbC-_0123xyz");

    // The cursor starts on the first row, and the third row shows its placeholder as long as
    // nothing has been typed.
    EXPECT_EQ(prompt.screen(50), expectedScreen("\u276f 1. It works (Recommended)\r\n"
                                                "     Sends 1 to the scratch pane, then closes it\r\n"
                                                "  2. Something looks wrong\r\n"
                                                "     Keeps the tab open so you can look\r\n"
                                                "  3. Type something."));

    // A digit typed at the first row moves the mark to the typed row and starts the answer.
    EXPECT_EQ(prompt.handle('7'), std::nullopt);
    EXPECT_EQ(prompt.screen(50), expectedScreen("  1. It works (Recommended)\r\n"
                                                "     Sends 1 to the scratch pane, then closes it\r\n"
                                                "  2. Something looks wrong\r\n"
                                                "     Keeps the tab open so you can look\r\n"
                                                "\u276f 3. 7"));
    // The rule follows the given width: at width 3, four line characters in a row must not occur
    // anywhere on the screen.
    EXPECT_EQ(prompt.screen(3).find("\u2500\u2500\u2500\u2500"), std::string::npos);
}

TEST(SelfTestPromptTextTest, HandlesEachByteAsTheKeyItStandsFor)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::optional<SelfTest::Result> answer; // of the last byte
        const char *typedRow;                   // the third row afterwards
    };
    // Compare "a\x7f\r" with "\x7f" alone. Typing "a" moves the cursor to the third row, where it
    // stays after the text is deleted, so Enter finds an empty answer and returns nothing.
    // Backspace on its own leaves the cursor on the first row. The high bytes are one two-byte
    // UTF-8 character, and neither byte may end up in the answer.
    const Case cases[] = {
        {"enter at once", "\r", SelfTest::Result{0, "It works", false}, "  3. Type something."},
        {"line feed answers too", "\n", SelfTest::Result{0, "It works", false}, "  3. Type something."},
        {"typed then backspace then enter", "ok\x7f\r", SelfTest::Result{2, "o", true}, "\u276f 3. o"},
        {"control H deletes too", "ok\x08", std::nullopt, "\u276f 3. o"},
        {"backspace on an empty answer", "\x7f", std::nullopt, "  3. Type something."},
        {"enter with nothing typed", "a\x7f\r", std::nullopt, "\u276f 3. Type something."},
        {"control C", "x\x03", SelfTest::Result{1, "Cancelled", false}, "\u276f 3. x"},
        {"tab and high bytes are ignored", "\t\xc3\xa9", std::nullopt, "  3. Type something."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::FakeCommandRunner runner;
        SelfTestPrompt prompt(paneEnvironment(), runner, "AbC-_0123xyz");
        std::optional<SelfTest::Result> answer;
        // The cast keeps bytes such as 0xc3 at 195 where char is signed. The result is overwritten
        // on each byte, so only the last byte's answer is compared.
        for (const char byte : testCase.bytes)
            answer = prompt.handle(static_cast<unsigned char>(byte));
        EXPECT_EQ(answer, testCase.answer);
        EXPECT_NE(prompt.screen(50).find(testCase.typedRow), std::string::npos) << prompt.screen(50);
    }
}

// The ask file is written by hand, so retraction is tested without publishing first. The second
// call finds no file and still tells herdr again, which makes four calls in total.
TEST(SelfTestPromptTextTest, RetractTellsHerdrAndDeletesTheAskFileAndIsHarmlessTwice)
{
    TemporaryFolder folder;
    test::FakeCommandRunner runner;
    SelfTestPrompt::Environment environment = paneEnvironment();
    environment.asksDirectory = folder.path();
    SelfTestPrompt prompt(environment, runner, "AbC-_0123xyz");
    std::ofstream(prompt.askFile()) << "{}";

    prompt.retract();
    prompt.retract();

    EXPECT_FALSE(std::filesystem::exists(prompt.askFile()));
    ASSERT_EQ(runner.calls().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runner.calls()[i].executable, "/usr/bin/herdr");
        // Index modulo 2 maps calls 0 and 2 to clearing the token, and 1 and 3 to releasing the
        // agent.
        EXPECT_EQ(runner.calls()[i].arguments, retractCalls("pane-7")[i % 2]);
    }
}

TEST(SelfTestPromptIDTest, TwelveCharactersOfTheURLSafeAlphabetFreshEachTime)
{
    const std::string first = SelfTestPrompt::makeID();
    const std::string second = SelfTestPrompt::makeID();
    for (const std::string &id : {first, second}) {
        EXPECT_EQ(id.size(), 12u);
        EXPECT_EQ(id.find_first_not_of(idAlphabet), std::string::npos) << id;
    }
    // Twelve places with 64 characters each give 2^72 possible ids, so two equal ones in a row
    // point to a fixed or repeated source rather than chance.
    EXPECT_NE(first, second);
}

// ---- Where the prompt looks for herdr and the asks folder ----------------------------------

TEST(SelfTestPromptEnvironmentTest, FindsHerdrThePaneAndTheAsksFolder)
{
    TemporaryFolder folder;
    // Two fakes at different paths, so the path that comes back tells which rule was applied.
    test::FakeHerdr onPath;  // found through PATH
    test::FakeHerdr fromBin; // named by HERDR_BIN_PATH
    const std::string missing = (folder.path() / "missing-herdr").string();
    const std::string path = "PATH";

    struct Case {
        const char *name;
        ExecutableLocator::Environment environment;
        std::optional<std::string> herdrPath;
    };
    // The cases fix the order: HERDR_BIN_PATH wins if it names a usable file, and a missing file
    // or a folder is passed over. Next comes a non-empty VELQUIN_HERDR_BINARY, which is final: if
    // its file is missing the result is none, although PATH holds a herdr. PATH is searched last.
    const Case cases[] = {
        {"HERDR_BIN_PATH names herdr", {{"HERDR_BIN_PATH", fromBin.path()}, {path, onPath.folder()}}, fromBin.path()},
        {"HERDR_BIN_PATH wins over the override",
         {{"HERDR_BIN_PATH", fromBin.path()}, {"VELQUIN_HERDR_BINARY", onPath.path()}},
         fromBin.path()},
        {"HERDR_BIN_PATH missing falls back to the search",
         {{"HERDR_BIN_PATH", missing}, {path, onPath.folder()}},
         onPath.path()},
        {"HERDR_BIN_PATH a folder falls back to the search",
         {{"HERDR_BIN_PATH", folder.path().string()}, {path, onPath.folder()}},
         onPath.path()},
        {"override names herdr", {{"VELQUIN_HERDR_BINARY", fromBin.path()}, {path, onPath.folder()}}, fromBin.path()},
        {"override missing gives none without a search",
         {{"VELQUIN_HERDR_BINARY", missing}, {path, onPath.folder()}},
         std::nullopt},
        {"empty override searches", {{"VELQUIN_HERDR_BINARY", ""}, {path, onPath.folder()}}, onPath.path()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto environment =
            SelfTestPrompt::Environment::current("/r/result.json", testCase.environment, "/home/u");
        EXPECT_EQ(environment.herdrPath, testCase.herdrPath);
        EXPECT_EQ(environment.resultPath, "/r/result.json");
    }
}

TEST(SelfTestPromptEnvironmentTest, TakesThePaneAndTheAgentFolderFromTheEnvironment)
{
    struct Case {
        const char *name;
        ExecutableLocator::Environment environment;
        std::string paneID;
        std::filesystem::path asksDirectory;
    };
    // The agent folder comes from a non-empty PI_CODING_AGENT_DIR, then from VELQUIN_PI_HOME, then
    // from the home folder passed as an argument. "velquin/asks" is added to the first directly,
    // while the other two get ".pi/agent" in between. The HOME entry in the map is not used:
    // "/elsewhere" does not appear in the result.
    const Case cases[] = {
        {"agent folder set",
         {{"PI_CODING_AGENT_DIR", "/x/agent"}, {"HERDR_PANE_ID", "p-3"}},
         "p-3",
         "/x/agent/velquin/asks"},
        {"agent folder unset", {{"HOME", "/elsewhere"}}, "", "/home/u/.pi/agent/velquin/asks"},
        // The app reads asks from the same folder: an empty value counts as unset there too.
        {"agent folder set but empty",
         {{"PI_CODING_AGENT_DIR", ""}, {"HERDR_PANE_ID", ""}},
         "",
         "/home/u/.pi/agent/velquin/asks"},
        {"pi home override", {{"VELQUIN_PI_HOME", "/pi-home"}}, "", "/pi-home/.pi/agent/velquin/asks"},
        {"agent folder wins over the pi home",
         {{"VELQUIN_PI_HOME", "/pi-home"}, {"PI_CODING_AGENT_DIR", "/x/agent"}},
         "",
         "/x/agent/velquin/asks"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto environment = SelfTestPrompt::Environment::current("/r.json", testCase.environment, "/home/u");
        EXPECT_EQ(environment.paneID, testCase.paneID);
        EXPECT_EQ(environment.asksDirectory, testCase.asksDirectory);
    }
}

} // namespace
} // namespace velquin
