/*
 * Checks how SessionDirectory lists herdr sessions, on this machine and over SSH. The first tests
 * use a fake runner that records calls, to pin the exact commands, their time limits and the
 * failures that come before any command. Two tables then feed canned output to decode, one for
 * failures with their sentences and one for the descriptors built from valid listings. The last
 * tests run the real finder script in real shells against a fake herdr and pass its output to the
 * same decode.
 */
#include "HerdrClient/Sessions/SessionDirectory.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/CommandFailure.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SessionDescriptorPrinting.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeHerdr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace velquin;
using velquin::test::commandOutput;
using velquin::test::FakeCommandRunner;

namespace {

using Failure = SessionDirectory::Failure;

// Given to every directory built here and expected again as the start of ssh's ControlPath.
const std::string privateFolder = "/run/user/7/velquin";

SessionDescriptor local(std::string name, std::string socketPath, bool isDefault, bool isRunning = true)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(socketPath), isDefault,
                             isRunning};
}

// The target comes first and the name second, the same order as Kind::remote. Both are strings, so
// swapping them would still compile.
SessionDescriptor remote(std::string target, std::string name, std::string socketPath, bool isDefault,
                         bool isRunning = true)
{
    return SessionDescriptor{SessionDescriptor::Kind::remote(std::move(target), std::move(name)), std::move(socketPath),
                             isDefault, isRunning};
}

// The path expected for a local session whose listing has no socket_path. For "work" it is
// ~/.config/herdr/sessions/work/herdr.sock with the tilde expanded.
std::string sessionsPath(const std::string &name)
{
    return SocketPath::expandTilde("~/.config/herdr/sessions/" + name + "/herdr.sock");
}

// Gives the failure that the call threw, or none if it finished. Other exception types, such as
// CommandFailure, pass through and fail the test.
template <typename Call>
std::optional<Failure> failureOf(Call call)
{
    try {
        call();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(SessionDirectoryTest, MissingExecutablesAndBadTargetsFailBeforeAnythingRuns)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // Neither herdr nor ssh is known here, so each listing has to fail on its own before it
    // reaches the runner.
    const SessionDirectory directory(runner, std::nullopt, std::nullopt, privateFolder);

    const auto noHerdr = failureOf([&] { directory.localSessions(); });
    ASSERT_TRUE(noHerdr);
    EXPECT_EQ(*noHerdr, Failure::executableNotFound("herdr"));
    EXPECT_EQ(noHerdr->description(), "Couldn't find the herdr command. Check that it's installed.");

    // The target rule comes first, even without ssh.
    const auto badTarget = failureOf([&] { directory.remoteSessions("-oProxyCommand=x"); });
    ASSERT_TRUE(badTarget);
    // A target that begins with a dash would be read by ssh as an option, not as a host.
    EXPECT_EQ(*badTarget, Failure::invalidSSHTarget("-oProxyCommand=x"));
    EXPECT_EQ(badTarget->description(), "Invalid SSH target: -oProxyCommand=x");

    const auto noSSH = failureOf([&] { directory.remoteSessions("devbox"); });
    ASSERT_TRUE(noSSH);
    EXPECT_EQ(noSSH->description(), "Couldn't find the ssh command. Check that it's installed.");

    // The fake has no answer prepared and must not have been asked for one by any of the three
    // attempts.
    EXPECT_TRUE(runner->calls().empty());
}

TEST(SessionDirectoryTest, LocalListingRunsHerdrWithItsTimeLimit)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    runner->respond(commandOutput(0, R"({"sessions":[{"name":"default"}]})"));
    const SessionDirectory directory(runner, "/opt/herdr", "/usr/bin/ssh", privateFolder);

    // The listing gives only a name. The socket path, the default flag and the running state are
    // all filled in by the decoder.
    EXPECT_EQ(directory.localSessions(), std::vector{local("default", SocketPath::defaultPath(), true)});
    const std::vector<FakeCommandRunner::Call> expected{
        {"/opt/herdr", {"session", "list", "--json"}, CommandRunning::herdrTimeLimit}};
    EXPECT_EQ(runner->calls(), expected);
}

TEST(SessionDirectoryTest, RemoteListingRunsTheFinderThroughSSH)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    runner->respond(commandOutput(0, R"({"sessions":[{"name":"work","socket_path":"/home/u/w.sock"}]})"));
    // There is no local herdr here: a remote listing needs only ssh, because the finder looks for
    // herdr on the other host.
    const SessionDirectory directory(runner, std::nullopt, "/usr/bin/ssh", privateFolder);

    // The target given to the call ends up in each descriptor, since the listing itself doesn't
    // say which host it came from.
    EXPECT_EQ(directory.remoteSessions("me@devbox"), std::vector{remote("me@devbox", "work", "/home/u/w.sock", false)});
    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executable, "/usr/bin/ssh");
    EXPECT_EQ(calls[0].timeLimit, CommandRunning::sshTimeLimit);
    EXPECT_EQ(calls[0].arguments, SessionDirectory::sshArguments("me@devbox", privateFolder));
}

TEST(SessionDirectoryTest, SSHArgumentsAreTheDiscoveryOptionsTheTargetAndTheFinderUnderSh)
{
    const auto arguments = SessionDirectory::sshArguments("devbox", privateFolder);
    // Five options of two words each make ten, then come the target at index 10 and the remote
    // command at index 11. The target has to stand after the options, because ssh takes what
    // follows it as the command.
    ASSERT_EQ(arguments.size(), 12u);
    EXPECT_EQ(arguments[0], "-o");
    EXPECT_EQ(arguments[1], "ControlMaster=no");
    // Searching with rfind from position 0 is a prefix test. The rest of the socket's name is left
    // open.
    EXPECT_EQ(arguments[3].rfind("ControlPath=" + privateFolder + "/velquin-ssh-", 0), 0u) << arguments[3];
    EXPECT_EQ(arguments[5], "PermitLocalCommand=no");
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 6, arguments.begin() + 11),
              (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "devbox"}));
    // Pins the script's length in bytes, so any edit that adds or removes text has to be made here
    // too.
    EXPECT_EQ(SessionDirectory::remoteFinderScript.size(), 278u);
    // ssh hands this text to the login shell on the host, whichever that is, and sh -c brings the
    // script back to a known shell. The script stands between single quotes, so it must not
    // contain one itself.
    EXPECT_EQ(arguments[11], "sh -c '" + std::string(SessionDirectory::remoteFinderScript) + "'");
}

TEST(SessionDirectoryTest, RunnerFailuresPassThroughUnchanged)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // A failure of the runner is a CommandFailure and not the directory's own Failure. It must
    // arrive with its executable and time limit intact, which is why failureOf isn't used here.
    runner->fail(CommandFailure::timedOut("/opt/herdr", CommandRunning::herdrTimeLimit));
    const SessionDirectory directory(runner, "/opt/herdr", "/usr/bin/ssh", privateFolder);
    try {
        directory.localSessions();
        ADD_FAILURE() << "no failure";
    } catch (const CommandFailure &failure) {
        EXPECT_EQ(failure, CommandFailure::timedOut("/opt/herdr", CommandRunning::herdrTimeLimit));
    }
}

// Holds both the failure value and the sentence shown for it, so the two can't drift apart
// unnoticed.
struct FailureCase {
    const char *title;
    CommandOutput output;
    Failure expected;
    std::string description;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.title; }

class SessionDirectoryDecodeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SessionDirectoryDecodeFailureTest, GivesTheFailureAndItsSentence)
{
    const FailureCase &c = GetParam();
    // No target is passed, so the output is decoded as a local listing.
    const auto failure = failureOf([&] { SessionDirectory::decode(c.output, std::nullopt); });
    ASSERT_TRUE(failure) << "decoded without a failure";
    EXPECT_EQ(*failure, c.expected);
    EXPECT_EQ(failure->description(), c.description);
}

// Shared by the cases where the key is missing and where it is null, which must read the same.
const std::string missingArray = "no \"sessions\" array in output";

// A status other than 0 wins over the output: silentFailure prints a valid listing and still
// fails. Its error text is only white space, so "exited with status 2" takes its place. With
// status 0, a missing or null "sessions" gets a message of its own, while any other bad shape
// quotes the trimmed output. A byte that isn't valid UTF-8, such as 0xFF, is shown as U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SessionDirectoryDecodeFailureTest,
    ::testing::Values(
        FailureCase{"remoteHerdrMissing", commandOutput(127, "", "herdr not found on remote PATH\n"),
                    Failure::commandFailed(127, "herdr not found on remote PATH"), "herdr not found on remote PATH"},
        FailureCase{"silentFailure", commandOutput(2, R"({"sessions":[]})", " \n"),
                    Failure::commandFailed(2, "exited with status 2"), "exited with status 2"},
        FailureCase{"emptyObject", commandOutput(0, "{}"), Failure::malformedOutput(missingArray),
                    "Unexpected session list output: no \"sessions\" array in output"},
        FailureCase{"sessionsNull", commandOutput(0, R"({"sessions":null})"), Failure::malformedOutput(missingArray),
                    "Unexpected session list output: no \"sessions\" array in output"},
        FailureCase{"blank", commandOutput(0, " \n\t"), Failure::malformedOutput(""),
                    "Unexpected session list output: "},
        FailureCase{"plainText", commandOutput(0, "  \nherdr: socket busy \n"),
                    Failure::malformedOutput("herdr: socket busy"),
                    "Unexpected session list output: herdr: socket busy"},
        // One mistyped member spoils the whole listing.
        FailureCase{"runningIsANumber", commandOutput(0, R"({"sessions":[{"name":"a"},{"name":"b","running":1}]})"),
                    Failure::malformedOutput(R"({"sessions":[{"name":"a"},{"name":"b","running":1}]})"),
                    R"(Unexpected session list output: {"sessions":[{"name":"a"},{"name":"b","running":1}]})"},
        FailureCase{"sessionsIsAString", commandOutput(0, R"({"sessions":"x"})"),
                    Failure::malformedOutput(R"({"sessions":"x"})"),
                    R"(Unexpected session list output: {"sessions":"x"})"},
        FailureCase{"entryIsNotAnObject", commandOutput(0, R"({"sessions":["a"]})"),
                    Failure::malformedOutput(R"({"sessions":["a"]})"),
                    R"(Unexpected session list output: {"sessions":["a"]})"},
        FailureCase{"topLevelArray", commandOutput(0, "[]"), Failure::malformedOutput("[]"),
                    "Unexpected session list output: []"},
        FailureCase{"invalidUTF8", commandOutput(0, "\xff oops"), Failure::malformedOutput("\uFFFD oops"),
                    "Unexpected session list output: \uFFFD oops"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.title); });

// An empty target means a local listing, and a set one names the SSH host.
struct ListingCase {
    const char *title;
    std::string json;
    std::optional<std::string> target;
    std::vector<SessionDescriptor> expected;
};

// Test names carry the title; the case itself is not worth printing.
void PrintTo(const ListingCase &c, std::ostream *out) { *out << c.title; }

class SessionDirectoryDecodeListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(SessionDirectoryDecodeListingTest, BuildsDescriptorsInListingOrder)
{
    const ListingCase &c = GetParam();
    EXPECT_EQ(SessionDirectory::decode(commandOutput(0, c.json), c.target), c.expected);
}

// The flag decides whether a session is the default, and the name decides only when the flag is
// absent. The default socket path goes to either, so "default" flagged false keeps that path. A
// socket_path in the listing wins, with its tilde left as it is. A missing or null "running"
// counts as running. "../up" is skipped although it brings its own path. A remote session without
// a path is skipped, because this machine can't work out the path on the other host.
INSTANTIATE_TEST_SUITE_P(
    Listings, SessionDirectoryDecodeListingTest,
    ::testing::Values(
        ListingCase{"emptyList", R"({"sessions":[],"extra":1})", std::nullopt, {}},
        ListingCase{"nameOnly",
                    R"({"sessions":[{"name":"work"}]})",
                    std::nullopt,
                    {local("work", sessionsPath("work"), false)}},
        ListingCase{"defaultByName",
                    R"({"sessions":[{"name":"default"}]})",
                    std::nullopt,
                    {local("default", SocketPath::defaultPath(), true)}},
        ListingCase{"defaultByFlag",
                    R"({"sessions":[{"name":"main","default":true}]})",
                    std::nullopt,
                    {local("main", SocketPath::defaultPath(), true)}},
        ListingCase{"defaultNameFlaggedOff",
                    R"({"sessions":[{"name":"default","default":false}]})",
                    std::nullopt,
                    {local("default", SocketPath::defaultPath(), false)}},
        ListingCase{"socketPathKeptAsWritten",
                    R"({"sessions":[{"name":"w","socket_path":"~/w.sock","session_dir":"/d","running":null}]})",
                    std::nullopt,
                    {local("w", "~/w.sock", false)}},
        ListingCase{
            "skipsUnnamedKeepsStoppedAndOrder",
            R"({"sessions":[{"name":"b","running":false},{"running":true},{"name":""},{"name":null},{"name":"a"}]})",
            std::nullopt,
            {local("b", sessionsPath("b"), false, false), local("a", sessionsPath("a"), false)}},
        // Names that would lead outside herdr's sessions folder are no local sessions.
        ListingCase{"skipsLocalNamesThatLeaveTheFolder",
                    std::string(R"({"sessions":[{"name":".."},{"name":"."},{"name":"a/b"},{"name":"x\u0000y"},)") +
                        R"({"name":"../up","socket_path":"/s.sock"},{"name":"ok"}]})",
                    std::nullopt,
                    {local("ok", sessionsPath("ok"), false)}},
        ListingCase{
            "remoteNeedsItsSocketPath",
            R"({"sessions":[{"name":"default"},{"name":"w","socket_path":""},{"name":"r","socket_path":"/h/r.sock","running":false}]})",
            std::string("devbox"),
            {remote("devbox", "r", "/h/r.sock", false, false)}},
        ListingCase{"remoteDefault",
                    R"({"sessions":[{"name":"default","socket_path":"/h/d.sock"}]})",
                    std::string("me@devbox"),
                    {remote("me@devbox", "default", "/h/d.sock", true)}}),
    [](const ::testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.title); });

// The finder as a login shell would run it, with the PATH and HOME a remote host might have.
CommandOutput runFinder(const std::string &shell, const std::string &path, const std::string &home)
{
    // env -i empties the environment, so the finder sees only the PATH and HOME given here. The
    // last ssh argument is the whole remote command, and running it with -c does what the login
    // shell would do. PATH must still lead to sh, because that command starts with it.
    ProcessCommandRunner runner;
    const auto arguments = SessionDirectory::sshArguments("devbox", privateFolder);
    return runner.run("/usr/bin/env", {"-i", "PATH=" + path, "HOME=" + home, shell, "-c", arguments.back()},
                      CommandRunning::sshTimeLimit);
}

TEST(SessionDirectoryFinderTest, RunsHerdrFromThePathOrAFixedPlaceUnderHome)
{
    test::FakeHerdr herdr;
    herdr.setSessionsJSON(R"({"sessions":[{"name":"remote-one","socket_path":"/r.sock"}]})");
    // The outer shell stands for the user's login shell, and the script has to survive the quoting
    // of each.
    for (const std::string shell : {"/bin/sh", "/bin/bash"}) {
        // HOME points nowhere, so herdr can only be found through PATH.
        const CommandOutput onPath = runFinder(shell, herdr.folder() + ":/usr/bin:/bin", "/nonexistent");
        EXPECT_EQ(onPath.status, 0) << shell << ": " << onPath.standardError;
        EXPECT_EQ(SessionDirectory::decode(onPath, std::string("devbox")),
                  std::vector{remote("devbox", "remote-one", "/r.sock", false)});
    }
    // One call per shell: the finder must run herdr once and not try further places after a
    // success.
    ASSERT_EQ(herdr.calls().size(), 2u);
    EXPECT_EQ(herdr.calls()[0], (std::vector<std::string>{"session", "list", "--json"}));

    // Not on PATH: "$HOME/.cargo/bin/herdr" is one of the fixed places.
    const std::string home = herdr.folder() + "/home";
    std::filesystem::create_directories(home + "/.cargo/bin");
    // The link leads to the same fake herdr, so this run is counted together with the two before
    // it.
    std::filesystem::create_symlink(herdr.path(), home + "/.cargo/bin/herdr");
    // PATH now leaves out the fake's folder, and HOME is the only way left to reach it.
    const CommandOutput underHome = runFinder("/bin/sh", "/usr/bin:/bin", home);
    EXPECT_EQ(underHome.status, 0) << underHome.standardError;
    // The third call shows that the linked herdr really ran, which a status of 0 alone wouldn't
    // prove.
    EXPECT_EQ(herdr.calls().size(), 3u);
}

TEST(SessionDirectoryFinderTest, ReportsAMissingHerdrWithStatus127)
{
    // This relies on the machine having no herdr of its own in /usr/bin or /bin.
    const CommandOutput output = runFinder("/bin/sh", "/usr/bin:/bin", "/nonexistent");
    EXPECT_EQ(output.status, 127);
    EXPECT_EQ(output.standardError, "herdr not found on remote PATH\n");
    // Takes the script's real output through decode, so the status and message written in the
    // shell script and the failure expected in the table above stay in step. The line feed at the
    // end is trimmed on the way.
    const auto failure = failureOf([&] { SessionDirectory::decode(output, std::string("devbox")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure::commandFailed(127, "herdr not found on remote PATH"));
}

} // namespace
