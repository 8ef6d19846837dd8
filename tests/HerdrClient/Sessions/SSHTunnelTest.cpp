/*
 * Drives SSHTunnel against small shell scripts that play ssh: the child processes are real, while
 * most tests let back-off, readiness and kill delays pass in virtual time. TunnelBench joins the
 * fake clock, the sleeper, a scripted probe and a state recorder; a test starts the tunnel, pumps
 * events until a condition holds, then compares recorded states, requested pauses and surviving
 * processes. The scripts leave marker and pid files behind so that a test knows how far a process
 * has come before it lets time move. The remaining tests check the argument list, socket names,
 * failure sentences, output buffer and default probe directly.
 */
#include "HerdrClient/Sessions/SSHTunnel.h"

#include "HerdrClient/Sessions/BoundedPipeDrain.h"
#include "HerdrClient/Sessions/TunnelTestSupport.h"
#include "support/AwaitTask.h"
#include "support/ChildProcesses.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::tunnelTests;
using State = SSHTunnel::State;

namespace {

// Base delay, cap and growth factor, in seconds for the two delays.
const BackoffPolicy registryBackoff{1.0, 30.0, 2.0};

// The local socket path can be fixed because the scripts playing ssh ignore their arguments and
// never create it.
SSHTunnel::Configuration configurationFor(std::string target, std::string remotePath = "/r/h.sock")
{
    return SSHTunnel::Configuration{std::move(target), std::move(remotePath), "/tmp/vq-local.sock"};
}

// A tunnel over a stand-in ssh, running in virtual time.
struct TunnelBench {
    // Declaration order matters: the sleeper is built from *clock, and the tunnel from the probes,
    // sleeper and clock. Being last, the tunnel is also destroyed before the recorder its callback
    // writes to.
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    std::shared_ptr<int> probes = std::make_shared<int>(0);
    StateRecorder recorder;
    std::unique_ptr<SSHTunnel> tunnel;

    // The default readiness deadline of a million seconds keeps the time-out away from tests that
    // do not set one of their own.
    TunnelBench(SSHTunnel::Configuration configuration, std::optional<std::string> sshPath, bool probeAnswer,
                double readinessTimeout = 1e6)
        : tunnel(std::make_unique<SSHTunnel>(std::move(configuration), std::move(sshPath), registryBackoff,
                                             readinessTimeout, scriptedProbe(probes, probeAnswer), sleeper, clock))
    {
    }
    ~TunnelBench()
    {
        tunnel.reset();
        // Let cancelled runs see their end before the sleeper goes.
        tunnelTests::pumpUntil(sleeper.get(), [] { return childCount("sleep") == 0; });
        test::processPendingEvents();
    }

    void start() { tunnel->start(recorder.callback()); }
    // mayAdvance decides whether virtual time may move during the wait. Tests pass a stricter
    // condition when a real process must reach some point before a virtual deadline may expire.
    bool pumpUntil(
        const std::function<bool()> &done, const std::function<bool()> &mayAdvance = [] { return true; })
    {
        return tunnelTests::pumpUntil(sleeper.get(), done, mayAdvance);
    }
    // Goes through backoffPauses because the same sleeper also serves readiness polls and the
    // grace before SIGKILL.
    std::size_t pauseCount() const { return backoffPauses(*sleeper).size(); }
};

// Gives expected pauses the sleeper's own unit, so {1, 2} becomes 1,000,000,000 and 2,000,000,000
// nanoseconds.
std::vector<std::chrono::nanoseconds> seconds(std::initializer_list<int> values)
{
    std::vector<std::chrono::nanoseconds> result;
    for (const int value : values)
        result.push_back(std::chrono::seconds(value));
    return result;
}

struct RefusedRunCase {
    const char *title;
    std::string target;
    std::string remotePath;
    bool hasSSH;
    std::string reason;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const RefusedRunCase &c, std::ostream *out) { *out << c.title; }

class SSHTunnelRefusedRunTest : public ::testing::TestWithParam<RefusedRunCase> {};

// Runs that cannot start ssh report their reason once, and keep retrying on the back-off.
TEST_P(SSHTunnelRefusedRunTest, ReportsOnceAndBacksOffWithoutStartingSSH)
{
    const RefusedRunCase &c = GetParam();
    ScratchFolder scratch;
    const std::string marker = scratch.path() + "/started";
    // Creating the marker is the script's first act, so a missing marker later shows that it never
    // ran.
    const std::string ssh = scratch.script("ssh", ": > " + marker + "; exit 255");
    // The probe would answer true, so a run that wrongly got as far as probing would come up
    // instead of failing.
    TunnelBench bench(configurationFor(c.target, c.remotePath), c.hasSSH ? std::optional(ssh) : std::nullopt, true);
    bench.start();
    EXPECT_TRUE(bench.recorder.states.empty()) << "start() must not call back itself";
    // Seven pauses are enough to see the cap hold: 1, 2, 4, 8, 16, then 30 where doubling would
    // give 32, and 30 again.
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.pauseCount() >= 7; }));

    // At least seven runs have failed by now, yet a single state is recorded: an unchanged refusal
    // is not repeated, and no connecting state comes before it.
    EXPECT_EQ(bench.recorder.states, std::vector{State::failed(c.reason)});
    const auto pauses = backoffPauses(*bench.sleeper);
    // Pumping may have gone on to further pauses, so just the first seven are compared.
    EXPECT_EQ(std::vector(pauses.begin(), pauses.begin() + 7), seconds({1, 2, 4, 8, 16, 30, 30}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(*bench.probes, 0);

    bench.tunnel->stop();
    // Nothing is pumped after stop(), so idle must have been reported before it returned.
    EXPECT_EQ(bench.recorder.states, (std::vector{State::failed(c.reason), State::idle()}));
}

// Each row spoils one input and leaves the others usable, so the expected reason can come from
// that input alone.
INSTANTIATE_TEST_SUITE_P(
    Runs, SSHTunnelRefusedRunTest,
    ::testing::Values(
        RefusedRunCase{"optionTarget", "-oProxyCommand=x", "/r/h.sock", true, "Invalid SSH target: -oProxyCommand=x"},
        RefusedRunCase{"noSSH", "devbox", "/r/h.sock", false, "Couldn't find the ssh command."},
        RefusedRunCase{"relativeRemotePath", "devbox", "r/h.sock", true, "Invalid remote herdr socket path: r/h.sock"},
        RefusedRunCase{"emptyRemotePath", "devbox", "", true, "Invalid remote herdr socket path: "},
        // ssh's "-L" reads a colon as a separator: "/a:b" would forward to somewhere else.
        RefusedRunCase{"colonInRemotePath", "devbox", "/tmp/a:2222", true,
                       "Invalid remote herdr socket path: /tmp/a:2222"},
        RefusedRunCase{"spaceInRemotePath", "devbox", "/tmp/a b.sock", true,
                       "Invalid remote herdr socket path: /tmp/a b.sock"},
        RefusedRunCase{"lineBreakInRemotePath", "devbox", "/tmp/a\nb", true,
                       "Invalid remote herdr socket path: /tmp/a\nb"}),
    [](const ::testing::TestParamInfo<RefusedRunCase> &info) { return std::string(info.param.title); });

TEST(SSHTunnelTest, FailedRunsPassThroughConnectingAndWaitLongerEachTime)
{
    ScratchFolder scratch;
    // "Permission denied" on standard error together with an exit is what selects the
    // authentication sentence expected below.
    const std::string ssh =
        scratch.script("ssh", "printf 'me@devbox: Permission denied (publickey).\\n' >&2; exit 255");
    TunnelBench bench(configurationFor("devbox"), ssh, false);
    bench.start();
    // Waits for the second pause rather than the second failure, so that both pauses are on record
    // when they are compared.
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.pauseCount() >= 2; }));

    const State failed = State::failed(
        "SSH couldn't authenticate to devbox. Load your key with `ssh-add`, or check your ~/.ssh/config.");
    // Unlike a refused run, a run that starts ssh reports connecting first, so the same failure is
    // recorded once per run.
    EXPECT_EQ(bench.recorder.states, (std::vector{State::connecting(), failed, State::connecting(), failed}));
    // Neither run came up, so the delay keeps growing from one to the next.
    EXPECT_EQ(backoffPauses(*bench.sleeper), seconds({1, 2}));
}

TEST(SSHTunnelTest, ATunnelThatWasUpRetriesAfterTheBaseDelay)
{
    ScratchFolder scratch;
    const std::string release = scratch.path() + "/release";
    // The script waits for the release file in real time, which lets the test choose the moment
    // ssh exits: after the tunnel has been seen up.
    const std::string ssh = scratch.script("ssh", "while [ ! -e " + release + " ]; do sleep 0.02; done; exit 255");
    TunnelBench bench(configurationFor("devbox"), ssh, true);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.tunnel->state().isUp(); }));
    std::ofstream(release).put('x');
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.pauseCount() >= 1; }));

    // The retry may already have added states, so the comparison takes the first three; the size
    // check keeps that iterator range valid.
    ASSERT_GE(bench.recorder.states.size(), 3u);
    EXPECT_EQ(std::vector(bench.recorder.states.begin(), bench.recorder.states.begin() + 3),
              (std::vector{State::connecting(), State::up(),
                           State::failed("The SSH tunnel to devbox exited (status 255).")}));
    EXPECT_EQ(backoffPauses(*bench.sleeper).front(), std::chrono::seconds(1));
}

// standardError is what ssh writes before it hangs, and reason is the complete text of the failed
// state.
struct ReadinessCase {
    const char *title;
    std::string standardError;
    std::string reason;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const ReadinessCase &c, std::ostream *out) { *out << c.title; }

class SSHTunnelReadinessTest : public ::testing::TestWithParam<ReadinessCase> {};

// herdr never answers while ssh keeps running: the tunnel ends ssh at the deadline and words the
// failure from what ssh said.
TEST_P(SSHTunnelReadinessTest, EndsSSHAtTheDeadlineAndExplainsWhatItReported)
{
    ScratchFolder scratch;
    const std::string ready = scratch.path() + "/ready";
    // The order carries meaning: the ready file appears after the text was written, so seeing it
    // proves that the complaint is out. The `exec` lets sleep take over the script's process, so
    // ending that one process leaves no child behind. Printing through '%s' keeps percent signs
    // and backslashes in the text literal.
    const std::string ssh = scratch.script("ssh", "printf '%s' " + test::shellQuoted(GetParam().standardError) +
                                                      " >&2; : > " + ready + "; exec sleep 60");
    // The deadline is two virtual seconds, so the test does not wait that long in real time.
    TunnelBench bench(configurationFor("devbox"), ssh, false, 2.0);
    bench.start();
    // Time moves only once ssh has written its complaint, and only for readiness polls.
    ASSERT_TRUE(
        bench.pumpUntil([&] { return bench.recorder.sawFailure(); },
                        [&] { return std::filesystem::exists(ready) && readinessPollIsNewest(*bench.sleeper); }));
    EXPECT_EQ(bench.recorder.states, (std::vector{State::connecting(), State::failed(GetParam().reason)}));
    // At least one probe was made, so the failure follows from an unanswered herdr and not from a
    // wait that never asked.
    EXPECT_GE(*bench.probes, 1);
    // The failure can be reported while ssh is still on its way out, so its end gets a wait of its
    // own.
    EXPECT_TRUE(bench.pumpUntil([] { return childCount("sleep") == 0; }));
}

// "Permission denied" means something else here than for an ssh that exited. An ssh still running
// at the deadline has connected, so the text is read as missing access to the remote socket, not
// as failed authentication. The last row also shows that surrounding white space is trimmed before
// the text is quoted.
INSTANTIATE_TEST_SUITE_P(
    StandardErrors, SSHTunnelReadinessTest,
    ::testing::Values(
        ReadinessCase{"refusedForwarding", "channel 2: open failed: administratively prohibited: open failed\n",
                      "SSH connected to devbox, but its server or proxy refused Unix-socket forwarding."},
        ReadinessCase{"missingSocket", "connect to /r/h.sock: No such file or directory",
                      "SSH connected to devbox, but the remote herdr socket does not exist at /r/h.sock."},
        ReadinessCase{"noAccess", "Permission denied",
                      "SSH connected to devbox, but it cannot access the remote herdr socket at /r/h.sock."},
        ReadinessCase{"silent", "", "SSH connected to devbox, but herdr did not answer through /r/h.sock."},
        ReadinessCase{
            "somethingElse", "  strange things\n",
            "SSH connected to devbox, but herdr did not answer through /r/h.sock. SSH reported: strange things"}),
    [](const ::testing::TestParamInfo<ReadinessCase> &info) { return std::string(info.param.title); });

TEST(SSHTunnelTest, AReadinessTimeOutOfZeroProbesNothingAndEndsSSHAtOnce)
{
    ScratchFolder scratch;
    // The probe would succeed if asked, so a failure with zero probes shows that the deadline is
    // checked before the first probe.
    TunnelBench bench(configurationFor("devbox"), scratch.script("ssh", "exec sleep 60"), true, 0.0);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.recorder.sawFailure(); },
                                [&] { return readinessPollIsNewest(*bench.sleeper); }));
    EXPECT_EQ(*bench.probes, 0);
    EXPECT_EQ(bench.recorder.states,
              (std::vector{State::connecting(),
                           State::failed("SSH connected to devbox, but herdr did not answer through /r/h.sock.")}));
}

TEST(SSHTunnelTest, AnSSHThatCannotStartIsReported)
{
    ScratchFolder scratch;
    const std::string notExecutable = scratch.script("ssh", "exit 0");
    ::chmod(notExecutable.c_str(), 0600);
    // Mode 0600 takes away the execute permission, so the script exists but cannot be run. This
    // differs from having no ssh path at all, which fails before connecting is reported.
    TunnelBench bench(configurationFor("devbox"), notExecutable, true);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.pauseCount() >= 1; }));
    ASSERT_EQ(bench.recorder.states.size(), 2u);
    EXPECT_EQ(bench.recorder.states[0], State::connecting());
    // rfind with position 0 can match at the very start and nowhere else, which makes this a
    // prefix check. What follows the prefix is left open, apart from having to be non-empty.
    EXPECT_EQ(bench.recorder.states[1].reason().rfind("Couldn't start ssh: ", 0), 0u)
        << bench.recorder.states[1].reason();
    EXPECT_GT(bench.recorder.states[1].reason().size(), std::string("Couldn't start ssh: ").size());
}

TEST(SSHTunnelTest, StopWhileUpEndsSSHAndTheCancelledRunChangesNothing)
{
    ScratchFolder scratch;
    TunnelBench bench(configurationFor("devbox"), scratch.script("ssh", "exec sleep 60"), true);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.tunnel->state().isUp(); }));
    // The probe can report the tunnel up before the script has reached its `exec`. Waiting for the
    // sleep child makes sure there is a process for stop() to end.
    ASSERT_TRUE(bench.pumpUntil([] { return childCount("sleep") == 1; }));

    bench.tunnel->stop();
    EXPECT_EQ(bench.tunnel->state(), State::idle());
    ASSERT_TRUE(bench.pumpUntil([] { return childCount("sleep") == 0; }));
    // Delivers callbacks still queued by the cancelled run, so that a late one would show up in
    // the comparison below.
    test::processPendingEvents();
    EXPECT_EQ(bench.recorder.states, (std::vector{State::connecting(), State::up(), State::idle()}));
    // No readiness poll, back-off pause or kill grace may stay pending once the tunnel has
    // stopped.
    EXPECT_EQ(bench.sleeper->pendingCount(), 0u);

    // A fresh start begins a new supervision at the first attempt.
    bench.tunnel->start(bench.recorder.callback());
    // Connecting, up and idle are already recorded, so the new run's connecting and up make five.
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.recorder.states.size() == 5; }));
    EXPECT_EQ(bench.recorder.states[4], State::up());
    bench.tunnel->stop();
}

TEST(SSHTunnelTest, StopOnAnIdleTunnelMakesNoCallbackAndASecondStartOnlyReplacesTheCallback)
{
    TunnelBench bench(configurationFor("-bad"), std::nullopt, true);
    bench.tunnel->stop();
    EXPECT_TRUE(bench.recorder.states.empty());

    StateRecorder replaced;
    bench.start();
    // The tunnel is already supervising here, so this call must not begin a second loop, and the
    // first callback must hear nothing more.
    bench.tunnel->start(replaced.callback());
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.pauseCount() >= 1; }));
    test::processPendingEvents();
    EXPECT_TRUE(bench.recorder.states.empty());
    // The bench has no ssh path either, so this reason also shows that the target is checked
    // before the missing ssh is reported.
    EXPECT_EQ(replaced.states, std::vector{State::failed("Invalid SSH target: -bad")});
    // One loop: one pause pending, one asked for.
    EXPECT_EQ(bench.sleeper->pendingCount(), 1u);
    EXPECT_EQ(bench.pauseCount(), 1u);
}

TEST(SSHTunnelTest, DestroyingTheTunnelEndsSSHWithoutACallback)
{
    ScratchFolder scratch;
    TunnelBench bench(configurationFor("devbox"), scratch.script("ssh", "exec sleep 60"), true);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.tunnel->state().isUp(); }));
    ASSERT_TRUE(bench.pumpUntil([] { return childCount("sleep") == 1; }));
    // Unlike stop(), destruction reports no idle state. The bench keeps its own hold on the
    // sleeper, so pumping still works after the tunnel is gone.
    bench.tunnel.reset();
    ASSERT_TRUE(bench.pumpUntil([] { return childCount("sleep") == 0; }));
    test::processPendingEvents();
    EXPECT_EQ(bench.recorder.states, (std::vector{State::connecting(), State::up()}));
}

// The three cases cover the ways a tunnel gives up on ssh: a readiness deadline, stop() and
// destruction.
struct StubbornSSHCase {
    const char *title;
    bool probeAnswer;
    double readinessTimeout;
    // Ends the tunnel's interest in ssh once it is up; none when the readiness wait does that.
    std::function<void(TunnelBench &)> giveUp;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const StubbornSSHCase &c, std::ostream *out) { *out << c.title; }

class SSHTunnelStubbornSSHTest : public ::testing::TestWithParam<StubbornSSHCase> {};

// An ssh that shrugs off SIGTERM gets SIGKILL once the grace has passed, in virtual time.
TEST_P(SSHTunnelStubbornSSHTest, GetsSIGKILLWhenSIGTERMWasNotEnough)
{
    const StubbornSSHCase &c = GetParam();
    ScratchFolder scratch;
    const std::string pidFile = scratch.path() + "/pid";
    const std::string terminated = scratch.path() + "/terminated";
    // The trap notes SIGTERM and lets the loop continue, so this signal does not end the script.
    // The trap is set before the pid file appears, so that file also means the handler is in
    // place. Writing to ".new" and renaming keeps a reader from finding a half-written pid. The
    // shell runs its trap between commands, so the note can come up to a second of real time after
    // the signal.
    const std::string ssh = scratch.script("ssh", "trap 'echo TERM >> " + terminated +
                                                      "' TERM\n"
                                                      "echo $$ > " +
                                                      pidFile + ".new; mv " + pidFile + ".new " + pidFile +
                                                      "\n"
                                                      "while :; do sleep 1; done");
    TunnelBench bench(configurationFor("devbox"), ssh, c.probeAnswer, c.readinessTimeout);
    // Virtual time moves only for readiness polls, and only once ssh is listening for SIGTERM.
    const auto polling = [&] { return std::filesystem::exists(pidFile) && readinessPollIsNewest(*bench.sleeper); };
    bench.start();
    // An empty giveUp converts to false; in that row the two-second readiness deadline ends ssh
    // instead.
    if (c.giveUp) {
        ASSERT_TRUE(
            bench.pumpUntil([&] { return bench.tunnel->state().isUp() && std::filesystem::exists(pidFile); }, polling));
        c.giveUp(bench);
    }
    // Once the newest sleep is the kill grace and no longer a readiness poll, `polling` holds
    // virtual time still. The grace therefore cannot run out before the check that ssh is still
    // alive.
    ASSERT_TRUE(bench.pumpUntil([&] { return std::filesystem::exists(terminated); }, polling));
    std::ifstream pidIn(pidFile);
    pid_t pid = 0;
    pidIn >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(test::processHasEnded(pid)) << "SIGKILL came without a grace";

    // With no condition passed, time may move again, so the grace expires and SIGKILL follows.
    const bool ended = bench.pumpUntil([pid] { return test::processHasEnded(pid); });
    // Cleans up before the assertion below can leave the test, so a failure leaves no endless
    // script running.
    if (!ended)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(ended) << "ssh " << pid << " outlived SIGTERM";
    // The grace it had, in virtual time.
    const auto &requested = bench.sleeper->requestedDurations();
    // Searches all requested durations, since readiness polls are in the same list.
    EXPECT_NE(std::find(requested.begin(), requested.end(), std::chrono::nanoseconds(2s)), requested.end());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SSHTunnelStubbornSSHTest,
    ::testing::Values(StubbornSSHCase{"readinessWaitRanOut", false, 2.0, {}},
                      StubbornSSHCase{"stopped", true, 1e6, [](TunnelBench &bench) { bench.tunnel->stop(); }},
                      StubbornSSHCase{"destroyed", true, 1e6, [](TunnelBench &bench) { bench.tunnel.reset(); }}),
    [](const ::testing::TestParamInfo<StubbornSSHCase> &info) { return std::string(info.param.title); });

// The app dies without a chance to clean up: its ssh must not stay behind.
Task<> markWhenStopped(SSHTunnel *tunnel, std::shared_ptr<bool> stopped)
{
    // Holding the task in a local keeps it in this coroutine's frame for the whole wait. The flag
    // is shared, so the test can read it whether or not the coroutine is still suspended.
    Task<> waiting = tunnel->waitUntilStopped();
    co_await waiting;
    *stopped = true;
}

// A successor on the same socket waits for this: the stop has finished only once ssh is reaped.
TEST(SSHTunnelTest, WaitUntilStoppedResolvesOnlyOnceSSHHasEndedAndBeenReaped)
{
    ScratchFolder scratch;
    const std::string pidFile = scratch.path() + "/pid";
    const std::string terminated = scratch.path() + "/terminated";
    const std::string ssh =
        scratch.script("ssh", "trap 'echo TERM >> " + terminated + "' TERM\necho $$ > " + pidFile + ".new; mv " +
                                  pidFile + ".new " + pidFile + "\nwhile :; do sleep 1; done");
    TunnelBench bench(configurationFor("devbox"), ssh, true);
    const auto neverStarted = std::make_shared<bool>(false);
    const Task<> idleWait = markWhenStopped(bench.tunnel.get(), neverStarted);
    // Nothing was pumped, so waiting on a tunnel that never started finishes within the call
    // itself.
    EXPECT_TRUE(*neverStarted);

    bench.start();
    // The pid file is needed as well as the up state, because it shows that the script has set its
    // SIGTERM trap.
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.tunnel->state().isUp() && std::filesystem::exists(pidFile); }));
    const auto stopped = std::make_shared<bool>(false);
    bench.tunnel->stop();
    const Task<> stopWait = markWhenStopped(bench.tunnel.get(), stopped);
    // ssh shrugs off SIGTERM; without virtual time passing, no SIGKILL comes.
    ASSERT_TRUE(bench.pumpUntil([&] { return std::filesystem::exists(terminated); }, [] { return false; }));
    std::ifstream pidIn(pidFile);
    pid_t pid = 0;
    pidIn >> pid;
    ASSERT_GT(pid, 0);
    // SIGTERM has arrived but ssh lives on, so the wait must still be open. Resolving at stop()
    // would let a successor take the socket path while the old ssh holds it.
    EXPECT_FALSE(*stopped);
    EXPECT_FALSE(test::processHasEnded(pid));

    // Virtual time may pass again, so the two-second grace runs out and SIGKILL ends the script.
    ASSERT_TRUE(bench.pumpUntil([&] { return *stopped; }));
    // Checked without further pumping: ssh must already be gone at the moment the wait resolves.
    EXPECT_TRUE(test::processHasEnded(pid));
    // A killed process remains a child until it is waited for, so its end alone would not show
    // that it was reaped.
    EXPECT_EQ(childCount("ssh"), 0u);
}

TEST(SSHTunnelDeathTest, SSHEndsWhenTheAppDiesWithoutCleaningUp)
{
    // In this style the child starts the test binary anew and runs this test from the top, so it
    // also passes the mkdir below, under its own pid.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again in a process of its own; both name the folder after
    // the test's main process.
    const auto folderOf = [](pid_t mainProcess) { return "/tmp/vq-pdeath-" + std::to_string(mainProcess); };
    const std::string folder = folderOf(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Removes the folder on each way out of the test, including an assertion that returns early.
    struct FolderRemoval {
        std::string path;
        ~FolderRemoval()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removal{folder};
    const auto dieWhileUp = [&folderOf] {
        // Inside the dying child the parent is the test's main process, so this names the folder
        // the main process will read the pid from.
        const std::string shared = folderOf(::getppid());
        const std::string ssh = shared + "/ssh";
        // The temporary stream closes at the end of this statement, so the script is complete and
        // no longer open for writing when it is run.
        std::ofstream(ssh) << "#!/bin/sh\necho $$ > " << shared << "/pid.tmp; mv " << shared << "/pid.tmp " << shared
                           << "/pid; exec sleep 60\n";
        ::chmod(ssh.c_str(), 0700);
        auto probes = std::make_shared<int>(0);
        // Never destroyed: the process ends before any destructor could stop ssh.
        auto *tunnel =
            new SSHTunnel(configurationFor("devbox"), ssh, registryBackoff, 1e6, scriptedProbe(probes, true));
        // No callback is needed, because the loop below asks the tunnel for its state.
        tunnel->start({});
        const std::string pidFile = shared + "/pid";
        // There is no fake sleeper here: this tunnel runs in real time, and so does the wait.
        pumpUntil(nullptr, [tunnel, pidFile] { return tunnel->state().isUp() && std::filesystem::exists(pidFile); });
        // The child made a folder of its own on its way here; nothing else will remove it.
        std::error_code ignored;
        std::filesystem::remove_all(folderOf(::getpid()), ignored);
        // _Exit runs no destructors or exit handlers, which stands in for a sudden death. Status 0
        // tells the parent that the tunnel was still up at that moment.
        std::_Exit(tunnel->state().isUp() ? 0 : 1);
    };
    // The empty pattern accepts whatever the child prints; the exit code carries the verdict.
    EXPECT_EXIT(dieWhileUp(), ::testing::ExitedWithCode(0), "");

    // The script wrote its pid before `exec`, which keeps the pid, so this number names the sleep
    // process itself.
    std::ifstream pidFile(folder + "/pid");
    pid_t orphan = 0;
    pidFile >> orphan;
    ASSERT_GT(orphan, 0);
    // The kernel's parent-death signal ends it; wait for that, not for a grace period.
    const auto gone = [orphan] { return ::kill(orphan, 0) != 0 && errno == ESRCH; };
    EXPECT_TRUE(pumpUntil(nullptr, gone)) << "ssh " << orphan << " outlived its app";
    if (!gone())
        ::kill(orphan, SIGKILL);
}

TEST(SSHTunnelTest, SSHGetsNoDescriptorOfOursInputFromDevNullAndAGroupOfItsOwn)
{
    // Opened without close-on-exec, as a careless library might.
    const int stray = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 exist in any normal child, so a stray one has to lie above them to prove
    // something. A failed open, -1, is caught here too.
    ASSERT_GE(stray, 3);
    ScratchFolder scratch;
    const std::string fd = std::to_string(stray);
    // The script inspects itself through /proc and reports on standard error, which the tunnel
    // then quotes in its failure reason. Field 5 of stat is the process group, and it equals the
    // pid when the process leads its own group. Splitting at spaces works because the name in
    // field 2, "(ssh)", contains none.
    const std::string ssh =
        scratch.script("ssh", "leak=clean; [ -e /proc/$$/fd/" + fd +
                                  " ] && leak=leaked\n"
                                  "group=shared; [ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && group=own-group\n"
                                  "printf '%s %s %s' \"$leak\" \"$(readlink /proc/$$/fd/0)\" \"$group\" >&2; exit 1");
    TunnelBench bench(configurationFor("devbox"), ssh, false);
    bench.start();
    // The result is kept so that the stray descriptor is closed before an assertion can return.
    const bool failed = bench.pumpUntil([&] { return bench.recorder.sawFailure(); });
    ::close(stray);
    ASSERT_TRUE(failed);
    EXPECT_EQ(bench.recorder.states.back(), State::failed("SSH tunnel to devbox failed: clean /dev/null own-group"));
}

TEST(SSHTunnelTest, OnlyTheNewestStandardErrorIsKept)
{
    ScratchFolder scratch;
    // The script writes 34,464 a's and then 65,536 b's, 100,000 bytes in all. With room for
    // 65,536, the a's are pushed out exactly and one byte too many kept would show as an a.
    const std::string ssh = scratch.script(
        "ssh", "head -c 34464 /dev/zero | tr '\\0' a >&2; head -c 65536 /dev/zero | tr '\\0' b >&2; exit 1");
    TunnelBench bench(configurationFor("devbox"), ssh, false);
    bench.start();
    ASSERT_TRUE(bench.pumpUntil([&] { return bench.recorder.sawFailure(); }));
    EXPECT_EQ(bench.recorder.states.back(), State::failed("SSH tunnel to devbox failed: " + std::string(65536, 'b')));
}

TEST(BoundedPipeDrainTest, KeepsExactlyTheNewestBytes)
{
    // With room for 8 bytes, "abc" and "defgh" fit exactly, and "ij" then pushes out "ab". A
    // ten-byte piece exceeds the limit on its own, so all earlier bytes go and so do its first
    // two.
    BoundedPipeDrain drain(8);
    drain.append("abc");
    drain.append("defgh");
    EXPECT_EQ(drain.captured(), "abcdefgh");
    drain.append("ij");
    EXPECT_EQ(drain.captured(), "cdefghij");
    drain.append("0123456789");
    EXPECT_EQ(drain.captured(), "23456789");
    EXPECT_EQ(BoundedPipeDrain().maximumBytes(), 65536u);
}

TEST(SSHTunnelTest, ArgumentsForwardThePrivateSocketToTheRemoteOne)
{
    // The whole list is compared, so order counts too: options first, then the forwarding, and the
    // target last. Two of the values work out as numbers: 15 seconds times 3 unanswered checks
    // gives up on a dead connection after about 45 seconds, and mask 0177 leaves the local socket
    // at mode 0600, for its owner alone.
    const SSHTunnel::Configuration configuration{"devbox", "/tmp/h.sock", "/run/user/7/velquin/abc.sock"};
    const std::vector<std::string> expected{"-N",
                                            "-o",
                                            "ControlMaster=no",
                                            "-o",
                                            "ControlPersist=no",
                                            "-o",
                                            "ControlPath=none",
                                            "-o",
                                            "ExitOnForwardFailure=yes",
                                            "-o",
                                            "BatchMode=yes",
                                            "-o",
                                            "PermitLocalCommand=no",
                                            "-o",
                                            "ServerAliveInterval=15",
                                            "-o",
                                            "ServerAliveCountMax=3",
                                            "-o",
                                            "ConnectTimeout=10",
                                            "-o",
                                            "StreamLocalBindUnlink=yes",
                                            "-o",
                                            "StreamLocalBindMask=0177",
                                            "-L",
                                            "/run/user/7/velquin/abc.sock:/tmp/h.sock",
                                            "devbox"};
    EXPECT_EQ(SSHTunnel::arguments(configuration), expected);
    EXPECT_EQ(configuration.localEndpoint(), HerdrEndpoint::unixSocket("/run/user/7/velquin/abc.sock"));
}

TEST(SSHTunnelTest, LocalSocketIsAShortNameInThePrivateFolderPerTargetAndRemotePath)
{
    // The name has a fixed 16 hex digits however long the target and remote path are, which
    // matters because Unix socket paths are limited to roughly a hundred bytes.
    const std::string path = SSHTunnel::localSocketPath("devbox", "/tmp/h.sock", "/run/user/7/velquin/");
    EXPECT_TRUE(std::regex_match(path, std::regex("/run/user/7/velquin/[0-9a-f]{16}\\.sock"))) << path;
    // The same folder without its trailing slash must give the same path, or two spellings would
    // lead to two sockets.
    EXPECT_EQ(path, SSHTunnel::localSocketPath("devbox", "/tmp/h.sock", "/run/user/7/velquin"));
    EXPECT_NE(path, SSHTunnel::localSocketPath("devbox", "/tmp/h2.sock", "/run/user/7/velquin"));
    // Together with the check before it, this shows that either half alone changes the name. In
    // the last pair below, both halves glued together read "ab/c", so they differ only if the
    // boundary between them counts.
    EXPECT_NE(path, SSHTunnel::localSocketPath("devbox2", "/tmp/h.sock", "/run/user/7/velquin"));
    // The join cannot be shifted between its two halves.
    EXPECT_NE(SSHTunnel::localSocketPath("ab", "/c", "/f"), SSHTunnel::localSocketPath("a", "b/c", "/f"));
}

// The status shows up in the sentence when ssh said nothing; otherwise its text decides.
struct ExplainCase {
    const char *title;
    std::string standardError;
    int status;
    std::string sentence;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const ExplainCase &c, std::ostream *out) { *out << c.title; }

class SSHTunnelExplainTest : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(SSHTunnelExplainTest, TheFirstMatchingRowGivesTheSentence)
{
    EXPECT_EQ(SSHTunnel::explain(GetParam().standardError, GetParam().status, "devbox"), GetParam().sentence);
}

// Precedence follows the order of the rules, not of the text: "Connection refused" comes first in
// the second row, yet the authentication sentence wins. The upper-case FORWARDING row shows that
// matching ignores case.
INSTANTIATE_TEST_SUITE_P(
    StandardErrors, SSHTunnelExplainTest,
    ::testing::Values(
        ExplainCase{"authentication", "me@devbox: Permission denied (publickey).", 255,
                    "SSH couldn't authenticate to devbox. Load your key with `ssh-add`, or check your ~/.ssh/config."},
        ExplainCase{"authenticationWinsOverRefused", "Connection refused\nPermission denied", 255,
                    "SSH couldn't authenticate to devbox. Load your key with `ssh-add`, or check your ~/.ssh/config."},
        ExplainCase{"unresolved", "ssh: Could not resolve hostname devbox: Name or service not known", 255,
                    "SSH couldn't resolve devbox. Check the host name."},
        ExplainCase{"refused", "ssh: connect to host devbox port 22: Connection refused", 255,
                    "Couldn't reach devbox over SSH."},
        ExplainCase{"timedOut", "ssh: connect to host devbox port 22: Operation timed out", 255,
                    "Couldn't reach devbox over SSH."},
        ExplainCase{"bind", "bind: Address already in use", 255,
                    "SSH connected to devbox but couldn't forward the herdr socket. Is herdr running there?"},
        ExplainCase{"forwarding", "Error: remote port FORWARDING failed for listen path", 255,
                    "SSH connected to devbox but couldn't forward the herdr socket. Is herdr running there?"},
        ExplainCase{"silent", "", 255, "The SSH tunnel to devbox exited (status 255)."},
        ExplainCase{"other", "Connection to 127.0.0.1 closed by remote host.", 255,
                    "SSH tunnel to devbox failed: Connection to 127.0.0.1 closed by remote host."}),
    [](const ::testing::TestParamInfo<ExplainCase> &info) { return std::string(info.param.title); });

TEST(SSHTunnelTest, RemoteSocketPathRule)
{
    EXPECT_TRUE(SSHTunnel::isValidRemoteSocketPath("/home/u/.config/herdr/herdr.sock"));
    EXPECT_TRUE(SSHTunnel::isValidRemoteSocketPath("/h\u00F4te/h.sock"));
    // A path must be absolute, so "~/h.sock" fails as well: no shell expands it here. The accepted
    // ô above and the rejected U+00A0 and U+200B show that characters are judged one by one, not
    // refused for being non-ASCII.
    for (const std::string path :
         {"", "h.sock", "~/h.sock", "/a:b", "/a b", "/a\tb", "/a\u00A0b", "/a\u200Bb", "/a\x7f"})
        EXPECT_FALSE(SSHTunnel::isValidRemoteSocketPath(path)) << path;
}

TEST(SSHTunnelTest, DefaultProbeTimeOutStaysBetweenATenthAndTwoSeconds)
{
    // The value is clamped to 0.1 through 2.0: 15 becomes 2, 0.05 and -1 become 0.1, and 1.5
    // passes unchanged. A clamp returns a bound or its input as it is, so exact comparison of
    // doubles works here.
    EXPECT_EQ(SSHTunnel::probeRequestTimeout(15.0), 2.0);
    EXPECT_EQ(SSHTunnel::probeRequestTimeout(0.05), 0.1);
    EXPECT_EQ(SSHTunnel::probeRequestTimeout(0.1), 0.1);
    EXPECT_EQ(SSHTunnel::probeRequestTimeout(1.5), 1.5);
    EXPECT_EQ(SSHTunnel::probeRequestTimeout(-1.0), 0.1);
}

TEST(SSHTunnelTest, DefaultProbePingsHerdrAndTellsWhetherItAnswered)
{
    test::HerdrStandIn standIn;
    EXPECT_TRUE(test::awaitTask(SSHTunnel::defaultProbe(HerdrEndpoint::unixSocket(standIn.socketPath()), 2.0)));
    const auto pings = standIn.receivedRequests("ping");
    // Exactly one request is expected, so a probe that retried by itself would fail here; the
    // check also guards the indexing below.
    ASSERT_EQ(pings.size(), 1u);
    // The parameters must be an empty object, and the id is the string "1", not a number.
    EXPECT_EQ(pings[0].params, JSONValue(JSONValue::Object{}));
    EXPECT_EQ(pings[0].id, JSONValue("1"));

    // A reply that carries an error still counts as no answer: the probe gives false although the
    // socket works.
    standIn.setErrorReply("ping", "busy", "not now");
    EXPECT_TRUE(test::awaitTask(SSHTunnel::defaultProbe(HerdrEndpoint::unixSocket(standIn.socketPath()), 2.0)) ==
                false);
    // Nothing listens at this path, so a failed connection has to come back as false too, instead
    // of escaping as an error.
    EXPECT_FALSE(
        test::awaitTask(SSHTunnel::defaultProbe(HerdrEndpoint::unixSocket(standIn.socketPath() + ".gone"), 2.0)));
}

} // namespace
