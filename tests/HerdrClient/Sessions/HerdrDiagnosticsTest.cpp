/*
 * Tests the three questions put to the herdr command: its status, its integrations and why it sees
 * an agent in a pane. Most tests give HerdrDiagnostics a fake runner with prepared output and look
 * at the recorded calls, the decoded report or the exception. Others call the decoders directly
 * with JSON or single lines. The final group starts a fake herdr tool as a real child process. Two
 * kinds of error are kept apart: Failure for a missing herdr, a bad argument or a bad answer, and
 * CommandFailure for a process that could not start or ran out of time.
 */
#include "HerdrClient/Sessions/HerdrDiagnostics.h"

#include "HerdrClient/Sessions/CommandFailure.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeHerdr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Failure = HerdrDiagnostics::Failure;
using State = HerdrIntegrationReport::State;
using Arguments = std::vector<std::string>;
using test::commandOutput;
using test::FakeCommandRunner;

// Used with the fake runner alone, so nothing has to exist at this path.
const std::string herdrPath = "/opt/herdr/bin/herdr";

// Runs one operation and says what came of it: the arguments herdr was run with, and the failure
// if there was one.
template <typename Failing>
std::optional<Failing> failureOf(const std::function<void()> &operation)
{
    // Catches just the type asked for. An exception of another type leaves this function and fails
    // the test, so the caller also proves which kind of error was thrown. An empty result means
    // that the operation did not throw.
    try {
        operation();
    } catch (const Failing &failure) {
        return failure;
    }
    return std::nullopt;
}

// --- command lines ------------------------------------------------------------------------

struct CommandLineCase {
    // Forms the last part of the test's name, so names must be unique within the suite and free of
    // spaces and punctuation.
    const char *name;
    std::function<void(const HerdrDiagnostics &)> operation;
    Arguments expected;
};

class HerdrDiagnosticsCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(HerdrDiagnosticsCommandLineTest, RunsHerdrWithExactlyTheseArguments)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // This one answer suits all three operations: status and explain decode an empty object, and
    // integrations skips a line without a colon.
    runner->respond(commandOutput(0, "{}"));
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    GetParam().operation(diagnostics);
    // Exactly one call is expected, so an extra run of herdr fails as well. The time limit is the
    // one used when the constructor is given none.
    const std::vector<FakeCommandRunner::Call> expected{
        {herdrPath, GetParam().expected, CommandRunning::herdrTimeLimit}};
    EXPECT_EQ(runner->calls(), expected);
}

// Returns the call to make later, since the cases are built before any HerdrDiagnostics exists.
// The session is captured by value for that reason.
std::function<void(const HerdrDiagnostics &)> status(std::optional<std::string> session)
{
    return [session](const HerdrDiagnostics &diagnostics) { diagnostics.status(session); };
}

// Captures both arguments by value, as the returned function outlives this call.
std::function<void(const HerdrDiagnostics &)> explain(std::string pane, std::optional<std::string> session)
{
    return [pane, session](const HerdrDiagnostics &diagnostics) { diagnostics.explain(pane, session); };
}

// No session, an empty one and "default" all leave out --session. The match is exact, so "Default"
// and " default" are passed on as names. Where --session is given, it stands before the
// subcommand, and integrations takes no session at all.
INSTANTIATE_TEST_SUITE_P(
    Operations, HerdrDiagnosticsCommandLineTest,
    testing::Values(
        CommandLineCase{"statusNoSession", status(std::nullopt), {"status", "--json"}},
        CommandLineCase{"statusDefault", status("default"), {"status", "--json"}},
        CommandLineCase{"statusEmpty", status(""), {"status", "--json"}},
        CommandLineCase{"statusWork", status("work"), {"--session", "work", "status", "--json"}},
        CommandLineCase{"statusCapitalDefault", status("Default"), {"--session", "Default", "status", "--json"}},
        CommandLineCase{"statusNameNotTrimmed", status(" default"), {"--session", " default", "status", "--json"}},
        CommandLineCase{"integrations", [](const HerdrDiagnostics &d) { d.integrations(); }, {"integration", "status"}},
        CommandLineCase{"explainNoSession", explain("w1-p2", std::nullopt), {"agent", "explain", "w1-p2", "--json"}},
        CommandLineCase{"explainDefault", explain("w1-p2", "default"), {"agent", "explain", "w1-p2", "--json"}},
        CommandLineCase{
            "explainWork", explain("w1-p2", "work"), {"--session", "work", "agent", "explain", "w1-p2", "--json"}}),
    [](const testing::TestParamInfo<CommandLineCase> &info) { return std::string(info.param.name); });

TEST(HerdrDiagnosticsTest, WithoutHerdrNothingIsRun)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    const HerdrDiagnostics diagnostics(runner, std::nullopt);
    // The list needs a single element type. The helpers return std::function, so the lambda is
    // wrapped in one explicitly.
    for (const auto &operation :
         {status("work"), explain("p", std::nullopt),
          std::function<void(const HerdrDiagnostics &)>([](const HerdrDiagnostics &d) { d.integrations(); })}) {
        const auto failure = failureOf<Failure>([&] { operation(diagnostics); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, Failure::executableNotFound());
        EXPECT_EQ(failure->description(), "Couldn't find the herdr command. Check that it is installed.");
    }
    // The missing path is noticed before the runner is touched.
    EXPECT_TRUE(runner->calls().empty());
}

TEST(HerdrDiagnosticsTest, ArgumentsHerdrWouldReadAsOptionsAreRefused)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    // A leading dash is enough for refusal. Otherwise herdr would see "--session --help" and could
    // take the name for an option.
    const auto badSession = failureOf<Failure>([&] { diagnostics.status("--help"); });
    const auto badPane = failureOf<Failure>([&] { diagnostics.explain("-p1", "work"); });
    // The pane is fine here and the session is not, which shows that explain checks both of its
    // arguments.
    const auto badSessionForPane = failureOf<Failure>([&] { diagnostics.explain("p1", "-x"); });
    ASSERT_TRUE(badSession && badPane && badSessionForPane);
    EXPECT_EQ(*badSession, Failure::invalidArgument("--help"));
    EXPECT_EQ(badSession->description(), "Invalid herdr argument: --help");
    EXPECT_EQ(*badPane, Failure::invalidArgument("-p1"));
    EXPECT_EQ(*badSessionForPane, Failure::invalidArgument("-x"));
    // All three refusals come before anything is run.
    EXPECT_TRUE(runner->calls().empty());
}

// --- how a finished herdr is judged ----------------------------------------------------------

struct ExitCase {
    // Used as the test's name suffix, so it follows the naming limits of googletest.
    const char *name;
    CommandOutput output;
    Failure expected;
    // The text meant for the user; for malformed output it has a lead-in that the failure's own
    // value does not contain.
    const char *description;
};

class HerdrDiagnosticsExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(HerdrDiagnosticsExitTest, StatusAndExplainFailAlike)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // Set once for both rounds of the loop, so status and explain are judged on identical output.
    runner->respond(GetParam().output);
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    for (const auto &operation : {status(std::nullopt), explain("p1", std::nullopt)}) {
        const auto failure = failureOf<Failure>([&] { operation(diagnostics); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, GetParam().expected);
        EXPECT_EQ(failure->description(), GetParam().description);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, HerdrDiagnosticsExitTest,
    testing::Values(ExitCase{"statusTwoSilent", commandOutput(2, "{}", ""),
                             Failure::commandFailed(2, "herdr exited with status 2"), "herdr exited with status 2"},
                    ExitCase{"statusBlankError", commandOutput(1, "", " \n\t "),
                             Failure::commandFailed(1, "herdr exited with status 1"), "herdr exited with status 1"},
                    ExitCase{"herdrsOwnMessage", commandOutput(3, "", "  error: no server for session work\n"),
                             Failure::commandFailed(3, "error: no server for session work"),
                             "error: no server for session work"},
                    ExitCase{"plainSentence", commandOutput(0, "  herdr is sad today \n"),
                             Failure::malformedOutput("herdr is sad today"),
                             "Unexpected herdr diagnostics output: herdr is sad today"},
                    ExitCase{"emptyOutput", commandOutput(0, ""), Failure::malformedOutput(""),
                             "Unexpected herdr diagnostics output: "},
                    ExitCase{"illFormedBytes", commandOutput(0, "\xff{"), Failure::malformedOutput("\uFFFD{"),
                             "Unexpected herdr diagnostics output: \uFFFD{"}),
    [](const testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });

TEST(HerdrDiagnosticsTest, NonZeroExitFailsTheIntegrationsToo)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // The line would decode to a good report, but with exit status 4 it must not be used.
    runner->respond(commandOutput(4, "claude: current\n", ""));
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    const auto failure = failureOf<Failure>([&] { diagnostics.integrations(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure::commandFailed(4, "herdr exited with status 4"));
}

TEST(HerdrDiagnosticsTest, LaunchFailurePassesThroughUnchanged)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    const CommandFailure launch = CommandFailure::launchFailed(herdrPath, "Permission denied (EACCES)");
    runner->fail(launch);
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    // The template argument matters: if the launch error were wrapped in a Failure, this would not
    // catch it and the test would fail.
    EXPECT_EQ(failureOf<CommandFailure>([&] { diagnostics.status(std::nullopt); }), launch);
    EXPECT_EQ(failureOf<CommandFailure>([&] { diagnostics.integrations(); }), launch);
    EXPECT_EQ(failureOf<CommandFailure>([&] { diagnostics.explain("p1", std::nullopt); }), launch);
}

// --- status decoding ------------------------------------------------------------------------

struct StatusCase {
    const char *name;
    // Given to the decoder as the standard output of a run that ended with status 0.
    const char *json;
    HerdrStatusReport expected;
    // Both summaries are compared as whole strings, so wording and separators are part of what is
    // checked.
    const char *versionSummary;
    const char *protocolSummary;
};

class HerdrStatusReportTest : public testing::TestWithParam<StatusCase> {};

TEST_P(HerdrStatusReportTest, FieldsAndSummaries)
{
    const HerdrStatusReport report = HerdrStatusReport::decode(commandOutput(0, GetParam().json));
    EXPECT_EQ(report, GetParam().expected);
    EXPECT_EQ(report.versionSummary(), GetParam().versionSummary);
    EXPECT_EQ(report.protocolSummary(), GetParam().protocolSummary);
}

// Spares the cases from spelling out trailing fields they do not set; running, compatible and
// restart are absent unless given.
HerdrStatusReport statusReport(std::optional<std::string> clientVersion, std::optional<std::int64_t> clientProtocol,
                               std::optional<std::string> serverVersion, std::optional<std::int64_t> serverProtocol,
                               std::optional<bool> running = std::nullopt,
                               std::optional<bool> compatible = std::nullopt,
                               std::optional<bool> restart = std::nullopt)
{
    // The values are passed by position, so their order has to follow the report's own fields.
    return HerdrStatusReport{clientVersion, clientProtocol, serverVersion, serverProtocol,
                             running,       compatible,     restart};
}

// A restart flag under "update" wins if it is a boolean; the string "yes" is not, so the server's
// flag is used. Equal protocols are shown once as "protocol 16", differing ones as "protocol 16 /
// 15", client first, and a lone one names its side. Fractions are cut toward zero, 15.8 to 15 and
// -0.5 to 0, while 1e40 does not fit 64 bits and counts as absent. Wrong types, and even an array
// at the top, give absent fields and no error.
INSTANTIATE_TEST_SUITE_P(
    Outputs, HerdrStatusReportTest,
    testing::Values(
        StatusCase{"mismatchedAfterUpdate",
                   R"({"client":{"version":"0.8.0","protocol":16},"server":{"version":"0.7.4","protocol":15,)"
                   R"("running":true,"compatible":false},"update":{"restart_needed":true}})",
                   statusReport("0.8.0", 16, "0.7.4", 15, true, false, true), "client 0.8.0 \u00B7 server 0.7.4",
                   "protocol 16 / 15"},
        StatusCase{"sameProtocol", R"({"client":{"protocol":16},"server":{"protocol":16}})",
                   statusReport(std::nullopt, 16, std::nullopt, 16), "version unavailable", "protocol 16"},
        StatusCase{
            "restartFromServer", R"({"server":{"restart_needed":false}})",
            statusReport(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false),
            "version unavailable", "protocol unavailable"},
        StatusCase{
            "updateRestartNotBooleanFallsBackToServer",
            R"({"update":{"restart_needed":"yes"},"server":{"restart_needed":true}})",
            statusReport(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true),
            "version unavailable", "protocol unavailable"},
        StatusCase{
            "updateRestartWinsOverServer", R"({"update":{"restart_needed":false},"server":{"restart_needed":true}})",
            statusReport(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false),
            "version unavailable", "protocol unavailable"},
        StatusCase{"array", R"([{"client":{"version":"0.8.0"}}])",
                   statusReport(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "version unavailable",
                   "protocol unavailable"},
        StatusCase{"clientOnly", R"({"client":{"version":"0.8.0","protocol":16},"server":"down"})",
                   statusReport("0.8.0", 16, std::nullopt, std::nullopt), "client 0.8.0", "client protocol 16"},
        StatusCase{"serverOnly", R"({"server":{"version":"0.7.4","protocol":15.8,"running":false}})",
                   statusReport(std::nullopt, std::nullopt, "0.7.4", 15, false), "server 0.7.4", "server protocol 15"},
        StatusCase{"wrongTypes",
                   R"({"client":{"version":8,"protocol":"16"},"server":{"running":"yes","compatible":1}})",
                   statusReport(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "version unavailable",
                   "protocol unavailable"},
        StatusCase{"protocolOutOfRange", R"({"client":{"protocol":1e40},"server":{"protocol":-0.5}})",
                   statusReport(std::nullopt, std::nullopt, std::nullopt, 0), "version unavailable",
                   "server protocol 0"}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// --- explanations ---------------------------------------------------------------------------

struct ExplanationCase {
    const char *name;
    const char *json;
    // The single sentence chosen for display, whatever else the JSON contains.
    const char *summary;
};

class HerdrAgentExplanationSummaryTest : public testing::TestWithParam<ExplanationCase> {};

TEST_P(HerdrAgentExplanationSummaryTest, Summary)
{
    EXPECT_EQ(HerdrAgentExplanation::decode(commandOutput(0, GetParam().json)).summary(), GetParam().summary);
}

// The sources are tried in order: warning, fallback reason, matched rule, then a general sentence.
// Empty text is passed over for the first two, but a rule with an empty id still counts and gives
// "Matched rule .". The general sentence depends on whether an agent was named. A rule given as a
// plain string has no id member and so is no rule.
INSTANTIATE_TEST_SUITE_P(
    Outputs, HerdrAgentExplanationSummaryTest,
    testing::Values(
        ExplanationCase{"warningFirst",
                        R"({"warning":"stale manifest","fallback_reason":"x","matched_rule":{"id":"r"}})",
                        "stale manifest"},
        ExplanationCase{"emptyWarningGivesFallback", R"({"warning":"","fallback_reason":"no rule matched"})",
                        "no rule matched"},
        ExplanationCase{"emptyFallbackGivesRule", R"({"fallback_reason":"","matched_rule":{"id":"claude-tui"}})",
                        "Matched rule claude-tui."},
        ExplanationCase{"emptyRuleStillARule", R"({"agent":"pi","matched_rule":{"id":""}})", "Matched rule ."},
        ExplanationCase{"ruleAsPlainStringIsNoRule", R"({"agent":"claude","matched_rule":"claude-tui"})",
                        "No detection reason was reported."},
        ExplanationCase{"agentOnly", R"({"agent":"codex"})", "No detection reason was reported."},
        ExplanationCase{"nothing", "{}", "herdr did not identify an agent in this pane."},
        ExplanationCase{"notAnObject", R"("claude")", "herdr did not identify an agent in this pane."}),
    [](const testing::TestParamInfo<ExplanationCase> &info) { return std::string(info.param.name); });

TEST(HerdrAgentExplanationTest, EveryFieldFromItsMember)
{
    // Members the report does not know, such as "score" and "extra", must not disturb the
    // decoding.
    const HerdrAgentExplanation explanation = HerdrAgentExplanation::decode(
        commandOutput(0, R"({"agent":"claude","state":"blocked","matched_rule":{"id":"claude-tui","score":3},)"
                         R"("fallback_reason":"f","warning":"w","manifest_source":"remote","manifest_version":"12",)"
                         R"("remote_update_status":"failed","remote_update_error":"offline","extra":true})"));
    // All nine values differ, so two fields filled from each other's members would be caught.
    EXPECT_EQ(explanation, (HerdrAgentExplanation{"claude", "blocked", "claude-tui", "f", "w", "remote", "12", "failed",
                                                  "offline"}));
    const HerdrAgentExplanation mistyped = HerdrAgentExplanation::decode(
        commandOutput(0, R"({"agent":1,"state":null,"matched_rule":{"id":5},"warning":["w"]})"));
    // A number, a null, a numeric rule id and an array are each treated as absent, leaving a
    // report equal to an empty one.
    EXPECT_EQ(mistyped, HerdrAgentExplanation{});
}

// --- integration lines ----------------------------------------------------------------------

struct LineCase {
    const char *name;
    const char *line;
    // Empty when the line is not a report at all, which is different from a report in the unknown
    // state.
    std::optional<HerdrIntegrationReport> expected;
};

class HerdrIntegrationLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(HerdrIntegrationLineTest, Decodes)
{
    EXPECT_EQ(HerdrDiagnostics::decodeIntegrationLine(GetParam().line), GetParam().expected);
}

// The line is split at its first colon, so "a: b: c" gives agent "a" and detail "b: c". Both parts
// are trimmed, including Unicode spaces such as U+00A0 and U+3000. An empty agent means no report,
// but an empty detail is allowed. The state comes from how the detail begins, with case respected:
// "currently fine" counts as current and "Current" as unknown.
INSTANTIATE_TEST_SUITE_P(
    Lines, HerdrIntegrationLineTest,
    testing::Values(
        LineCase{"current", "claude: current", HerdrIntegrationReport{"claude", State::current, "current"}},
        LineCase{"outdated", "codex: outdated (1.2 < 1.3)",
                 HerdrIntegrationReport{"codex", State::outdated, "outdated (1.2 < 1.3)"}},
        LineCase{"notInstalled", "opencode: not installed",
                 HerdrIntegrationReport{"opencode", State::notInstalled, "not installed"}},
        LineCase{"unknown", "pi: missing hook", HerdrIntegrationReport{"pi", State::unknown, "missing hook"}},
        LineCase{"beginsWithCurrently", "x: currently fine",
                 HerdrIntegrationReport{"x", State::current, "currently fine"}},
        LineCase{"capitalCurrent", "x: Current", HerdrIntegrationReport{"x", State::unknown, "Current"}},
        LineCase{"emptyAgent", " : current", std::nullopt},
        LineCase{"emptyDetail", "x:", HerdrIntegrationReport{"x", State::unknown, ""}},
        LineCase{"secondColonStaysInDetail", "a: b: c", HerdrIntegrationReport{"a", State::unknown, "b: c"}},
        LineCase{"noColon", "claude current", std::nullopt}, LineCase{"empty", "", std::nullopt},
        LineCase{"tabsAndUnicodeSpacesTrimmed", "\t\u00A0claude\u2003:\t current \u3000",
                 HerdrIntegrationReport{"claude", State::current, "current"}}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(HerdrIntegrationReportTest, InstallCommandForAllButCurrent)
{
    // There is nothing to install when the hook is current, so no command is offered.
    EXPECT_EQ((HerdrIntegrationReport{"claude", State::current, "current"}).installCommand(), std::nullopt);
    // An unknown state still gets the command, even though herdr's wording was not recognised.
    EXPECT_EQ((HerdrIntegrationReport{"pi", State::unknown, "missing hook"}).installCommand(),
              "herdr integration install pi");
    EXPECT_EQ((HerdrIntegrationReport{"codex", State::outdated, ""}).installCommand(),
              "herdr integration install codex");
    EXPECT_EQ((HerdrIntegrationReport{"opencode", State::notInstalled, ""}).installCommand(),
              "herdr integration install opencode");
    // The agent's name is the identity; state and detail play no part in it.
    EXPECT_EQ((HerdrIntegrationReport{"pi", State::unknown, ""}).id(), "pi");
}

TEST(HerdrDiagnosticsTest, IntegrationsSplitAtEveryLineBreakAndSortStably)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    // Each entry ends in a different break: CRLF, LF, VT, U+2028, FF, CR, U+0085 and U+2029. CRLF
    // must act as one break, or at least leave no extra report. The line without a colon and the
    // blank line are dropped, so nine reports remain.
    runner->respond(commandOutput(0, "pi: missing hook\r\n"
                                     "codex: outdated (1.2 < 1.3)\n"
                                     "no colon here\n"
                                     "\n"
                                     "opencode: not installed\v"
                                     "claude: current\u2028"
                                     "b: first\f"
                                     "a: x\r"
                                     "b: second\u0085"
                                     "B: capital\u2029"
                                     "\xff: bad byte"));
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    // Sorted by the bytes of the agent's name: capital "B" comes before "a", and U+FFFD, made from
    // the ill-formed byte, comes last. The two "b" reports keep their input order, which an
    // unstable sort would not promise.
    const std::vector<HerdrIntegrationReport> expected{
        {"B", State::unknown, "capital"},
        {"a", State::unknown, "x"},
        {"b", State::unknown, "first"},
        {"b", State::unknown, "second"},
        {"claude", State::current, "current"},
        {"codex", State::outdated, "outdated (1.2 < 1.3)"},
        {"opencode", State::notInstalled, "not installed"},
        {"pi", State::unknown, "missing hook"},
        {"\uFFFD", State::unknown, "bad byte"},
    };
    EXPECT_EQ(diagnostics.integrations(), expected);
}

TEST(HerdrDiagnosticsTest, IntegrationOutputWithoutReportsIsAnEmptyList)
{
    const auto runner = std::make_shared<FakeCommandRunner>();
    const HerdrDiagnostics diagnostics(runner, herdrPath);
    // Covers no output, blank lines, a line with no colon and a line with an empty agent.
    for (const char *output : {"", "\n\n", "nothing to see", " : current"}) {
        runner->respond(commandOutput(0, output));
        // Plain text that would make status or explain fail as malformed is just an empty list
        // here.
        EXPECT_TRUE(diagnostics.integrations().empty()) << output;
    }
}

// --- against the fake herdr tool, through real child processes -------------------------------

class HerdrDiagnosticsFakeHerdrTest : public testing::Test {
protected:
    // Starts real processes, so arguments, exit status and both output streams pass through the
    // operating system.
    std::shared_ptr<ProcessCommandRunner> runner = std::make_shared<ProcessCommandRunner>();
    test::FakeHerdr herdr;
};

TEST_F(HerdrDiagnosticsFakeHerdrTest, ThreeQuestionsAndTheirAnswers)
{
    herdr.setStatusJSON(R"({"client":{"version":"0.8.0","protocol":16},"server":{"version":"0.7.4","protocol":15,)"
                        R"("running":true,"compatible":false},"update":{"restart_needed":true}})");
    herdr.setIntegrations("pi: missing hook\nclaude: current\nnot a report\n\ncodex: outdated (1.2 < 1.3)\n"
                          "opencode: not installed");
    herdr.setExplainJSON(R"({"agent":"claude","matched_rule":{"id":"claude-tui"}})");
    // The fake tool's answers are set before the first question, and the same object then asks all
    // three.
    const HerdrDiagnostics diagnostics(runner, herdr.path());

    const HerdrStatusReport report = diagnostics.status("work");
    EXPECT_EQ(report, statusReport("0.8.0", 16, "0.7.4", 15, true, false, true));
    EXPECT_EQ(report.versionSummary(), "client 0.8.0 \u00B7 server 0.7.4");
    EXPECT_EQ(report.protocolSummary(), "protocol 16 / 15");

    const std::vector<HerdrIntegrationReport> integrations = diagnostics.integrations();
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(integrations.size(), 4u);
    EXPECT_EQ(integrations[0], (HerdrIntegrationReport{"claude", State::current, "current"}));
    EXPECT_EQ(integrations[1], (HerdrIntegrationReport{"codex", State::outdated, "outdated (1.2 < 1.3)"}));
    EXPECT_EQ(integrations[2], (HerdrIntegrationReport{"opencode", State::notInstalled, "not installed"}));
    EXPECT_EQ(integrations[3], (HerdrIntegrationReport{"pi", State::unknown, "missing hook"}));
    EXPECT_EQ(integrations[3].installCommand(), "herdr integration install pi");

    // The pane has a space and quotes in it. It must reach herdr as one unchanged argument, which
    // the recorded calls below confirm; a shell in between would split it.
    EXPECT_EQ(diagnostics.explain("w1 p2 'x'", "default").summary(), "Matched rule claude-tui.");

    // Calls are compared in the order they were made. "work" adds --session, while "default" adds
    // nothing.
    EXPECT_EQ(herdr.calls(), (std::vector<Arguments>{{"--session", "work", "status", "--json"},
                                                     {"integration", "status"},
                                                     {"agent", "explain", "w1 p2 'x'", "--json"}}));
}

TEST_F(HerdrDiagnosticsFakeHerdrTest, HerdrsOwnErrorText)
{
    herdr.setExitStatus(3);
    // The surrounding spaces and the newline are there to be trimmed; the quotes inside must
    // survive.
    herdr.setStandardError("  herdr: no server is running for session \"work\"\n");
    const HerdrDiagnostics diagnostics(runner, herdr.path());
    EXPECT_EQ(failureOf<Failure>([&] { diagnostics.status("work"); }),
              Failure::commandFailed(3, "herdr: no server is running for session \"work\""));
}

TEST_F(HerdrDiagnosticsFakeHerdrTest, GarbageOutput)
{
    // Text that is not JSON, padded with blank lines and spaces that should be gone from the
    // message.
    herdr.setOutput("\n  Segmentation fault (core dumped)  \n");
    const HerdrDiagnostics diagnostics(runner, herdr.path());
    const auto failure = failureOf<Failure>([&] { diagnostics.explain("p1", std::nullopt); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "Unexpected herdr diagnostics output: Segmentation fault (core dumped)");
}

TEST_F(HerdrDiagnosticsFakeHerdrTest, HangingHerdrIsEndedAtTheTimeLimit)
{
    herdr.setHang(true);
    // No grace: this herdr ignores SIGTERM, so SIGKILL follows at once.
    const HerdrDiagnostics diagnostics(std::make_shared<ProcessCommandRunner>(0ms), herdr.path(), 300ms);
    // The error names the limit passed to the constructor, 300 ms, and not the general one. It
    // arrives as a CommandFailure because herdr never gave an answer to judge.
    EXPECT_EQ(failureOf<CommandFailure>([&] { diagnostics.status(std::nullopt); }),
              CommandFailure::timedOut(herdr.path(), 300ms));
}

TEST_F(HerdrDiagnosticsFakeHerdrTest, HerdrThatCannotStart)
{
    // The folder exists and the file does not, so starting it fails with ENOENT.
    const std::string missing = herdr.folder() + "/no-such-herdr";
    const HerdrDiagnostics diagnostics(runner, missing);
    // A path that was given but cannot be run is a launch error, unlike having no path at all,
    // which gives executableNotFound.
    const auto failure = failureOf<CommandFailure>([&] { diagnostics.integrations(); });
    ASSERT_TRUE(failure);
    // The message has to hold the path tried, the system's wording and the error's symbolic name.
    EXPECT_EQ(failure->description(), "Couldn't run " + missing + ": No such file or directory (ENOENT)");
}

} // namespace
} // namespace velquin
