#include "HerdrClient/Sessions/ProcessCommandRunner.h"

#include "HerdrClient/Sessions/AsyncCommandRunning.h"
#include "HerdrClient/Sessions/CommandFailure.h"
#include "support/AwaitTask.h"
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

const std::string shell = "/bin/sh";

CommandOutput runScript(const std::string &script, std::vector<std::string> extra = {},
                        std::chrono::milliseconds limit = 20s)
{
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProcessCommandRunner runner;
    return runner.run(shell, arguments, limit);
}

std::string numberLines(int from, int to)
{
    std::string text;
    for (int number = from; number <= to; ++number)
        text += std::to_string(number) + "\n";
    return text;
}

// A private folder for files the children leave behind.
class Scratch {
public:
    Scratch()
    {
        char folderTemplate[] = "/tmp/vq-run-XXXXXX";
        if (!::mkdtemp(folderTemplate))
            throw std::runtime_error("no scratch folder");
        folder = folderTemplate;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const std::string &name) const { return folder + "/" + name; }
    std::string read(const std::string &name) const
    {
        std::ifstream in(file(name));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string folder;
};

// Waits for an event, bounded; never a blind sleep standing in for the event.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!test::processHasEnded(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<pid_t> pidsIn(const std::string &text)
{
    std::vector<pid_t> pids;
    std::istringstream in(text);
    for (pid_t pid; in >> pid;)
        pids.push_back(pid);
    return pids;
}

CommandFailure failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CommandFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no CommandFailure";
    return CommandFailure::launchFailed("", "");
}

// --- streams ------------------------------------------------------------------------------

struct BothStreamsCase {
    const char *name;
    const char *script;
};

class CommandLargeOutputTest : public testing::TestWithParam<BothStreamsCase> {};

// Each stream carries more than five mebibytes, far beyond a pipe's buffer: a runner that reads
// one stream to its end before the other stalls the child for ever.
TEST_P(CommandLargeOutputTest, BothStreamsArriveWholeAndInOrder)
{
    const CommandOutput output = runScript(GetParam().script);
    EXPECT_EQ(output.status, 0);
    EXPECT_GT(output.standardOutput.size(), 5u * 1024 * 1024);
    EXPECT_GT(output.standardError.size(), 5u * 1024 * 1024);
    EXPECT_TRUE(output.standardOutput == numberLines(1, 800000)) << "standard output differs";
    EXPECT_TRUE(output.standardError == numberLines(800001, 1600000)) << "standard error differs";
}

INSTANTIATE_TEST_SUITE_P(Orders, CommandLargeOutputTest,
                         testing::Values(BothStreamsCase{"outputFirst", "seq 1 800000; seq 800001 1600000 >&2"},
                                         BothStreamsCase{"errorFirst", "seq 800001 1600000 >&2; seq 1 800000"},
                                         BothStreamsCase{"together", "seq 1 800000 & seq 800001 1600000 >&2; wait"}),
                         [](const testing::TestParamInfo<BothStreamsCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ProcessCommandRunnerTest, ArgumentsReachTheChildUnchangedWithoutAShell)
{
    const std::vector<std::string> arguments = {
        "two words",
        "\"double\" and 'single' quotes",
        "semi;colon | pipe && $(command) `backticks` $HOME *",
        "line\nbreak and\ttab",
        "ünïcødé → 🐑",
        "",
        "-leading-dash",
        "trailing backslash\\",
        "  surrounding spaces  ",
    };
    // The child writes each argument back followed by a zero byte.
    const CommandOutput output = runScript("for a; do printf '%s\\0' \"$a\"; done", arguments);
    std::vector<std::string> received;
    std::size_t start = 0;
    for (std::size_t end; (end = output.standardOutput.find('\0', start)) != std::string::npos; start = end + 1)
        received.push_back(output.standardOutput.substr(start, end - start));
    EXPECT_EQ(received, arguments);
    EXPECT_EQ(start, output.standardOutput.size());
}

// --- status and error message -----------------------------------------------------------------

struct StatusCase {
    const char *name;
    const char *script;
    int status;
    const char *errorMessage;
};

class CommandExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(CommandExitStatusTest, StatusAndErrorMessage)
{
    const CommandOutput output = runScript(GetParam().script);
    EXPECT_EQ(output.status, GetParam().status);
    EXPECT_EQ(output.isSuccess(), GetParam().status == 0);
    EXPECT_EQ(output.errorMessage(), GetParam().errorMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandExitStatusTest,
    testing::Values(StatusCase{"success", "echo fine", 0, ""},
                    StatusCase{"statusThreeWithOops", "printf '  oops\\n' >&2; exit 3", 3, "oops"},
                    StatusCase{"onlyWhiteSpaceOnStandardError", "printf ' \\n\\t\\r\\n' >&2; exit 1", 1, ""},
                    StatusCase{"illFormedUTF8", "printf '\\377bad\\n' >&2; exit 4", 4, "\uFFFDbad"},
                    StatusCase{"innerLinesKept", "printf '\\nfirst\\n  second  \\n\\n' >&2; exit 5", 5,
                               "first\n  second"},
                    StatusCase{"killedBySignal", "kill -KILL $$", 128 + SIGKILL, ""},
                    StatusCase{"terminatedBySignal", "kill -TERM $$", 128 + SIGTERM, ""}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// --- what the child gets --------------------------------------------------------------------

TEST(ProcessCommandRunnerTest, StandardInputIsDevNull)
{
    const CommandOutput output = runScript("cat; readlink /proc/$$/fd/0");
    EXPECT_EQ(output.standardOutput, "/dev/null\n");
}

TEST(ProcessCommandRunnerTest, ChildInheritsNoDescriptorButItsThreeStreams)
{
    // Descriptors opened without close-on-exec, as a library might: none may reach the child.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    const int leakyFile = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leakyFile, 0);

    const CommandOutput output = runScript("ls /proc/$$/fd");

    ::close(leaky[0]);
    ::close(leaky[1]);
    ::close(leakyFile);
    EXPECT_EQ(output.standardOutput, "0\n1\n2\n");
}

TEST(ProcessCommandRunnerTest, ChildLeadsItsOwnProcessGroupWithDefaultSignals)
{
    // The test program ignores SIGPIPE; the child must not inherit that.
    const CommandOutput output = runScript("cut -d' ' -f5 /proc/$$/stat; echo $$; grep SigIgn /proc/$$/status");
    std::istringstream lines(output.standardOutput);
    std::string group, pid, ignored;
    std::getline(lines, group);
    std::getline(lines, pid);
    std::getline(lines, ignored);
    EXPECT_EQ(group, pid);
    EXPECT_NE(std::to_string(::getpgrp()), group);
    // Signals 1 to 31; glibc itself leaves its two internal real-time signals ignored.
    ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0u) << ignored;
    const unsigned long long ignoredMask = std::stoull(ignored.substr(8), nullptr, 16);
    EXPECT_EQ(ignoredMask & 0x7fffffffull, 0u) << ignored;
}

TEST(ProcessCommandRunnerTest, ExecutableIsAPathNotLookedUpOnPath)
{
    // "sh" names a file in the working folder, which has none.
    const CommandFailure failure = failureOf([] { ProcessCommandRunner().run("sh", {"-c", "true"}, 20s); });
    EXPECT_EQ(failure.kind, CommandFailure::Kind::launchFailed);
    EXPECT_EQ(failure.executable, "sh");
}

// --- launch failures ----------------------------------------------------------------------

TEST(ProcessCommandRunnerTest, ChildThatCannotStartIsALaunchFailure)
{
    Scratch scratch;
    const std::string plainFile = scratch.file("not-executable");
    std::ofstream(plainFile) << "#!/bin/sh\necho hi\n";
    ::chmod(plainFile.c_str(), 0644);

    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {scratch.file("missing"), {}, "No such file or directory (ENOENT)"},
        {scratch.folder, {}, "Permission denied (EACCES)"},
        {plainFile, {}, "Permission denied (EACCES)"},
        {shell, {"-c", std::string("echo a\0b", 8)}, "an argument holds a NUL byte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable);
        const CommandFailure failure = failureOf([&] { ProcessCommandRunner().run(c.executable, c.arguments, 20s); });
        EXPECT_EQ(failure, CommandFailure::launchFailed(c.executable, c.message));
        EXPECT_EQ(failure.description(), "Couldn't run " + c.executable + ": " + c.message);
    }
}

TEST(CommandFailureTest, Descriptions)
{
    EXPECT_EQ(CommandFailure::outputTooLarge("/x/herdr", 16u * 1024 * 1024).description(),
              "Couldn't run /x/herdr: printed more than 16 MiB of output and was stopped");
    EXPECT_EQ(CommandFailure::outputTooLarge("sh", 1000).description(),
              "Couldn't run sh: printed more than 1000 bytes of output and was stopped");
    EXPECT_NE(CommandFailure::outputTooLarge("sh", 1000), CommandFailure::outputTooLarge("sh", 2000));
    EXPECT_EQ(CommandFailure::launchFailed("/x/herdr", "it broke").description(), "Couldn't run /x/herdr: it broke");
    EXPECT_EQ(CommandFailure::timedOut("/x/herdr", 20s).description(), "Couldn't run /x/herdr: timed out after 20 s");
    EXPECT_EQ(CommandFailure::timedOut("ssh", 40s).description(), "Couldn't run ssh: timed out after 40 s");
    EXPECT_EQ(CommandFailure::timedOut("sh", 1500ms).description(), "Couldn't run sh: timed out after 1.5 s");
    EXPECT_EQ(CommandFailure::timedOut("sh", 250ms).description(), "Couldn't run sh: timed out after 0.25 s");
    EXPECT_EQ(std::string(CommandFailure::timedOut("sh", 250ms).what()), "Couldn't run sh: timed out after 0.25 s");
    EXPECT_NE(CommandFailure::timedOut("sh", 250ms), CommandFailure::timedOut("sh", 300ms));
}

// --- time limit ---------------------------------------------------------------------------

struct TimeLimitCase {
    const char *name;
    // Writes the pids that must end to the file "pids" in the scratch folder ($1), then outstays
    // the limit.
    const char *script;
};

class CommandTimeLimitTest : public testing::TestWithParam<TimeLimitCase> {};

// No grace: SIGKILL follows SIGTERM at once, so nothing here waits for a grace period to pass.
TEST_P(CommandTimeLimitTest, EndsTheWholeGroupAndReportsTheTimeOut)
{
    Scratch scratch;
    ProcessCommandRunner runner(0ms);
    const CommandFailure failure = failureOf([&] {
        // Long enough for the script to start its grandchild on a loaded machine.
        runner.run(shell, {"-c", GetParam().script, "sh", scratch.folder}, 1500ms);
    });
    EXPECT_EQ(failure, CommandFailure::timedOut(shell, 1500ms));
    EXPECT_EQ(failure.description(), "Couldn't run /bin/sh: timed out after 1.5 s");

    const std::vector<pid_t> pids = pidsIn(scratch.read("pids"));
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids)
        EXPECT_TRUE(endsWithin(pid, 5s)) << "process " << pid << " still runs";
}

INSTANTIATE_TEST_SUITE_P(
    Children, CommandTimeLimitTest,
    testing::Values(
        // Child and grandchild both ignore SIGTERM and hold both streams.
        TimeLimitCase{"ignoresTerminate",
                      "trap '' TERM; sleep 1000 & echo $! $$ > \"$1/pids.new\"; mv \"$1/pids.new\" \"$1/pids\"; "
                      "while :; do wait; done"},
        // The child runs on while what it started holds its standard output too.
        TimeLimitCase{"childAndGrandchildHoldTheStream",
                      "sleep 1000 & echo $! $$ > \"$1/pids.new\"; mv \"$1/pids.new\" \"$1/pids\"; wait"},
        // Both streams closed, but the child never exits.
        TimeLimitCase{"closesItsStreamsAndStays",
                      "exec >/dev/null 2>&1; echo $$ > \"$1/pids.new\"; mv \"$1/pids.new\" \"$1/pids\"; "
                      "while :; do sleep 1; done"}),
    [](const testing::TestParamInfo<TimeLimitCase> &info) { return std::string(info.param.name); });

// A child that ends on SIGTERM ends the run at once: the grace period is a bound, not a wait.
TEST(ProcessCommandRunnerTest, TerminateComesFirstAndAGracefulChildEndsTheWaitEarly)
{
    Scratch scratch;
    ProcessCommandRunner runner(std::chrono::hours(1));
    const std::string script = "trap 'echo terminated > \"$1/marker\"; exit 0' TERM; sleep 1000 & wait";
    const CommandFailure failure = failureOf([&] { runner.run(shell, {"-c", script, "sh", scratch.folder}, 200ms); });
    EXPECT_EQ(failure.kind, CommandFailure::Kind::timedOut);
    EXPECT_EQ(scratch.read("marker"), "terminated\n");
}

// --- what a child may print -------------------------------------------------------------------

constexpr std::size_t cap = ProcessCommandRunner::maximumOutputBytes;

TEST(ProcessCommandRunnerTest, EachStreamIsKeptWholeUpToTheCap)
{
    const std::string size = std::to_string(cap);
    const CommandOutput output = runScript("head -c " + size + " /dev/zero; head -c " + size + " /dev/zero >&2");
    EXPECT_EQ(output.status, 0);
    EXPECT_TRUE(output.standardOutput == std::string(cap, '\0')) << output.standardOutput.size() << " bytes";
    EXPECT_TRUE(output.standardError == std::string(cap, '\0')) << output.standardError.size() << " bytes";
}

struct FloodCase {
    const char *name;
    // Writes the pids that must end to the file "pids" in the scratch folder ($1), then floods.
    const char *script;
};

class CommandFloodTest : public testing::TestWithParam<FloodCase> {};

// An endless stream must not grow us without bound until the time limit: past the cap the group
// ends and the call fails at once. No grace before SIGKILL, so nothing waits for one to pass.
TEST_P(CommandFloodTest, EndsTheGroupAndReportsTheFlood)
{
    Scratch scratch;
    ProcessCommandRunner runner(0ms, std::chrono::hours(1));
    const CommandFailure failure = failureOf([&] {
        runner.run(shell, {"-c", GetParam().script, "sh", scratch.folder}, 10s);
    });
    EXPECT_EQ(failure, CommandFailure::outputTooLarge(shell, cap));
    EXPECT_EQ(failure.description(), "Couldn't run /bin/sh: printed more than 16 MiB of output and was stopped");

    const std::vector<pid_t> pids = pidsIn(scratch.read("pids"));
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids)
        EXPECT_TRUE(endsWithin(pid, 5s)) << "process " << pid << " still runs";
}

INSTANTIATE_TEST_SUITE_P(
    Children, CommandFloodTest,
    testing::Values(FloodCase{"standardOutput", "echo $$ > \"$1/pids\"; exec cat /dev/zero"},
                    FloodCase{"standardError", "echo $$ > \"$1/pids\"; exec cat /dev/zero >&2"},
                    FloodCase{"oneByteTooMany", "echo $$ > \"$1/pids\"; head -c 16777217 /dev/zero; exec sleep 1000"},
                    FloodCase{"ignoresTerminate", "trap '' TERM; echo $$ > \"$1/pids\"; exec cat /dev/zero"},
                    // The child has exited; what it left behind floods in its place.
                    FloodCase{"afterTheChildExited", "cat /dev/zero & echo $! > \"$1/pids\""}),
    [](const testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.name); });

// --- a child that exits while something it started holds its streams ------------------------

// What the child left running is not waited for (nor ended): once the child has gone, its streams
// are read for a short grace only, here none at all, and the call returns at once.
TEST(ProcessCommandRunnerTest, ExitedChildReturnsItsOutputAndStatusThoughItsStreamsStayOpen)
{
    Scratch scratch;
    ProcessCommandRunner runner(0ms, 0ms);
    const std::string script = "sleep 1000 & echo $! > \"$1/pids\"; echo hi; echo oops >&2; exit 3";
    const CommandOutput output = runner.run(shell, {"-c", script, "sh", scratch.folder}, 30s);
    for (pid_t pid : pidsIn(scratch.read("pids")))
        ::kill(pid, SIGKILL);
    EXPECT_EQ(output, (CommandOutput{3, "hi\n", "oops\n"}));
}

// Within the grace, late output still counts, and streams that close end the grace early.
TEST(ProcessCommandRunnerTest, OutputArrivingWithinTheGraceIsKept)
{
    ProcessCommandRunner runner(0ms, std::chrono::hours(1));
    const CommandOutput output = runner.run(shell, {"-c", "(sleep 0.1; echo late; echo late >&2) & echo early"}, 30s);
    EXPECT_EQ(output, (CommandOutput{0, "early\nlate\n", "late\n"}));
}

// --- nothing left behind ----------------------------------------------------------------------

std::size_t openDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct LeftoverCase {
    const char *name;
    // Writes its own pid to the file "pids" in the scratch folder ($1) first.
    const char *script;
    std::chrono::milliseconds timeLimit;
    std::optional<CommandFailure::Kind> failure;
};

class CommandLeftoverTest : public testing::TestWithParam<LeftoverCase> {};

// However the call ends, the child is reaped before it returns (no zombie of ours) and every
// pipe and pidfd it opened is closed.
TEST_P(CommandLeftoverTest, LeavesNoZombieAndNoDescriptorBehind)
{
    Scratch scratch;
    ProcessCommandRunner runner(0ms, 0ms);
    const std::size_t descriptorsBefore = openDescriptorCount();
    std::optional<CommandFailure::Kind> failed;
    try {
        runner.run(shell, {"-c", GetParam().script, "sh", scratch.folder}, GetParam().timeLimit);
    } catch (const CommandFailure &failure) {
        failed = failure.kind;
    }
    EXPECT_EQ(failed, GetParam().failure);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    const std::vector<pid_t> pids = pidsIn(scratch.read("pids"));
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pids[0]))) << "child " << pids[0] << " not reaped";
    for (pid_t pid : pidsIn(scratch.read("leftover")))
        ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Endings, CommandLeftoverTest,
                         testing::Values(LeftoverCase{"exits", "echo $$ > \"$1/pids\"; echo done", 30s, std::nullopt},
                                         LeftoverCase{"exitsLeavingItsStreamsHeld",
                                                      "echo $$ > \"$1/pids\"; sleep 1000 & echo $! > \"$1/leftover\"",
                                                      30s, std::nullopt},
                                         LeftoverCase{"timesOut", "echo $$ > \"$1/pids\"; exec sleep 1000", 300ms,
                                                      CommandFailure::Kind::timedOut},
                                         LeftoverCase{"floods", "echo $$ > \"$1/pids\"; exec cat /dev/zero", 30s,
                                                      CommandFailure::Kind::outputTooLarge}),
                         [](const testing::TestParamInfo<LeftoverCase> &info) { return std::string(info.param.name); });

// --- the async wrapper ------------------------------------------------------------------------

TEST(RunCommandAsyncTest, OverlappingRunsEachResumeWithTheirOwnOutput)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const auto runner = std::make_shared<ProcessCommandRunner>();
    std::vector<Task<CommandOutput>> tasks;
    for (int index = 0; index < 8; ++index) {
        std::vector<std::string> arguments{"-c", "sleep 0.05; echo $1; echo err$1 >&2; exit $1", "sh",
                                           std::to_string(index)};
        tasks.push_back(runCommandAsync(&pool, runner, shell, std::move(arguments), 20s));
    }
    for (int index = 0; index < 8; ++index) {
        const CommandOutput output = test::awaitTask(std::move(tasks[static_cast<std::size_t>(index)]), 20s);
        EXPECT_EQ(output, (CommandOutput{index, std::to_string(index) + "\n", "err" + std::to_string(index) + "\n"}));
    }
}

TEST(RunCommandAsyncTest, FailureIsRethrownToTheAwaitingCoroutine)
{
    QThreadPool pool;
    const auto runner = std::make_shared<ProcessCommandRunner>();
    std::vector<std::string> noArguments;
    const CommandFailure failure = failureOf(
        [&] { test::awaitTask(runCommandAsync(&pool, runner, "/nonexistent/herdr", noArguments, 20s), 20s); });
    EXPECT_EQ(failure, CommandFailure::launchFailed("/nonexistent/herdr", "No such file or directory (ENOENT)"));
}

} // namespace
} // namespace velquin
