// herdr diagnostics against a stand-in herdr on a private PATH: the reports of a round, the error
// line of each way herdr can fail, one that never answers, and explanations of single panes.
#include "SettingsSectionsTestSupport.h"

#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsModel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace velquin;
using namespace velquin::sectionstest;

namespace {

using Target = HerdrDiagnosticsModel::Target;

// Answers like herdr from the arguments it gets, and logs each call's arguments as one line.
// `statusOfWork` is what the status of the session "work" runs.
std::string scriptedHerdr(const std::string &log, const std::string &statusOfWork = "exit 0")
{
    // `$*` joins the arguments with single spaces, so each case pattern matches a whole command
    // line and the log holds the very text the tests compare. Logging comes before the case, so
    // calls that end in an error are logged too. The integration output carries an empty line and
    // a line without a colon on purpose: the tests expect two integrations from it.
    return "echo \"$*\" >> '" + log + "'\n" +
           "case \"$*\" in\n"
           "  'status --json') echo '{\"client\":{\"version\":\"0.5.1\",\"protocol\":3},"
           "\"server\":{\"version\":\"0.5.1\",\"protocol\":3,\"running\":true,\"compatible\":true}}' ;;\n"
           "  '--session work status --json') " +
           statusOfWork +
           " ;;\n"
           "  'integration status') printf 'pi: outdated (v2)\\nclaude: current\\n\\nnoise\\n' ;;\n"
           "  'agent explain 7 --json') echo '{\"agent\":\"pi\",\"matched_rule\":{\"id\":\"pi-title\"},"
           "\"manifest_source\":\"builtin\"}' ;;\n"
           "  'agent explain 8 --json') echo 'pane 8 vanished' >&2; exit 1 ;;\n"
           "  *) echo \"unknown command: $*\" >&2; exit 2 ;;\n"
           "esac\n";
}

// A file that does not exist gives an empty list, because getline fails at once on a stream that
// did not open. A herdr that was never called therefore shows up as a plain mismatch.
std::vector<std::string> lines(const std::string &file)
{
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

HerdrDiagnosticsModel::Options optionsFor(const FakeHerdrTool &tool,
                                          std::chrono::milliseconds limit = HerdrDiagnosticsModel::defaultTimeLimit)
{
    HerdrDiagnosticsModel::Options options;
    options.environment = tool.environment();
    options.runner = std::make_shared<ProcessCommandRunner>(std::chrono::milliseconds(200));
    options.timeLimit = limit;
    return options;
}

bool waitForRound(const HerdrDiagnosticsModel &model)
{
    // qWaitFor handles events while it polls, which a blocking wait would not do. It gives up
    // after 20 seconds, so a stuck round fails the caller's assertion instead of hanging the run.
    return QTest::qWaitFor([&] { return !model.isRefreshing(); }, 20000);
}

TEST(HerdrDiagnosticsModelTest, ARoundAsksEachSessionThenTheIntegrations)
{
    test::TemporaryFolder folder("vq-diag");
    const std::string log = folder.file("calls");
    // Session "work" answers with server protocol 4 where the default session answers 3. The check
    // for 4 under "local:work" below thus shows that each answer was filed under its own session.
    FakeHerdrTool herdr(
        scriptedHerdr(log, "echo '{\"client\":{\"protocol\":3},\"server\":{\"protocol\":4,\"running\":true}}'"));
    HerdrDiagnosticsModel model(optionsFor(herdr));
    model.refresh({Target{"local:default", "default"}, Target{"local:work", "work"}});
    // The flag is already set when refresh returns, before any event is handled. Without that, a
    // wait placed right after refresh could end before the round began.
    EXPECT_TRUE(model.isRefreshing());
    // A second Refresh while the round runs starts nothing.
    model.refresh({});
    ASSERT_TRUE(waitForRound(model));

    // The exact list proves the order and also that the second refresh was ignored: its empty
    // target list would have added another "status --json". The session named "default" is asked
    // without `--session`.
    EXPECT_EQ(lines(log),
              (std::vector<std::string>{"status --json", "--session work status --json", "integration status"}));
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_EQ(model.reports().size(), 2u);
    EXPECT_EQ(model.reports().at("local:default").clientVersion, "0.5.1");
    EXPECT_EQ(model.reports().at("local:work").serverProtocol, 4);
    // The script prints pi before claude, and the model lists claude first, so the result does not
    // follow herdr's output order. The empty line and "noise" leave no entry.
    ASSERT_EQ(model.integrations().size(), 2u);
    EXPECT_EQ(model.integrations()[0].agent, "claude");
    EXPECT_EQ(model.integrations()[1].agent, "pi");
}

TEST(HerdrDiagnosticsModelTest, WithoutSessionsTheDefaultOneIsAskedWithoutASessionArgument)
{
    test::TemporaryFolder folder("vq-diag");
    const std::string log = folder.file("calls");
    FakeHerdrTool scripted(scriptedHerdr(log));
    HerdrDiagnosticsModel model(optionsFor(scripted));
    model.refresh({});
    ASSERT_TRUE(waitForRound(model));
    EXPECT_EQ(lines(log), (std::vector<std::string>{"status --json", "integration status"}));
    // With no target given, the answer is still filed under "local:default", the same key a target
    // for the default session uses.
    EXPECT_EQ(model.reports().count("local:default"), 1u);
}

struct FailureCase {
    const char *name;
    // Shell code pasted between `then` and `; else`, so it must not end in a semicolon of its own.
    // An `exit` in it ends the whole script with that status.
    std::string statusOfWork;
    std::string sentence;
    // What herdr printed itself, without surrounding white space; nullopt when it printed nothing.
    std::optional<std::string> output;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class HerdrDiagnosticsFailures : public testing::TestWithParam<FailureCase> {};

// A failing round shows one line and keeps what the last good round found.
TEST_P(HerdrDiagnosticsFailures, ShowOneLineAndKeepTheLastGoodRound)
{
    test::TemporaryFolder folder("vq-diag");
    const std::string log = folder.file("calls");
    // Only the path is made here. The script tests whether the file exists, so the first round
    // takes the `else` branch.
    const std::string switchFile = folder.file("fail");
    // The first round succeeds; once the switch file exists, work's status fails as the case says.
    FakeHerdrTool herdr(scriptedHerdr(log, "if [ -e '" + switchFile + "' ]; then " + GetParam().statusOfWork +
                                               "; else echo '{\"server\":{\"running\":false}}'; fi"));
    HerdrDiagnosticsModel model(optionsFor(herdr));
    const std::vector<Target> targets{Target{"local:default", "default"}, Target{"local:work", "work"}};
    model.refresh(targets);
    ASSERT_TRUE(waitForRound(model));
    ASSERT_EQ(model.reports().size(), 2u);

    // The temporary stream closes at the end of this statement, so the file is there before the
    // next round starts its processes.
    std::ofstream(switchFile) << "1";
    model.refresh(targets);
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_TRUE(waitForRound(model));
    EXPECT_EQ(model.error(), GetParam().sentence);
    EXPECT_EQ(model.errorOutput(), GetParam().output);
    // The default session answers well in the failing round too, yet both reports and the
    // integrations are still those of the first round. `serverRunning` false can only come from
    // there, since none of the failing cases prints it.
    EXPECT_EQ(model.reports().size(), 2u);
    EXPECT_EQ(model.reports().at("local:work").serverRunning, false);
    EXPECT_EQ(model.integrations().size(), 2u);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores. In the first case printf writes two leading spaces, a
// trailing space and a newline, and the expected output has lost them all. The JSON case exits
// with 0, so its text comes from standard output, not standard error.
INSTANTIATE_TEST_SUITE_P(Cases, HerdrDiagnosticsFailures,
                         testing::Values(
                             // herdr's own words (often its usage text) go behind the sentence.
                             FailureCase{"StandardErrorTrimmed",
                                         "printf '  usage: herdr pane report-agent <pane> \\n' >&2; exit 3",
                                         "herdr refused Velquin's status check (exit status 3). Update herdr if it is "
                                         "older than this Velquin, then press Refresh.",
                                         "usage: herdr pane report-agent <pane>"},
                             FailureCase{"SilentNonZeroExit", "exit 4",
                                         "herdr refused Velquin's status check (exit status 4). Update herdr if it is "
                                         "older than this Velquin, then press Refresh.",
                                         std::nullopt},
                             FailureCase{"OutputThatIsNotJSON", "echo ' not json '",
                                         "herdr answered Velquin's status check in a form Velquin cannot read. Update "
                                         "herdr, then press Refresh.",
                                         "not json"}),
                         [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST(HerdrDiagnosticsModelTest, AMissingHerdrSaysSo)
{
    test::TemporaryFolder folder("vq-diag");
    HerdrDiagnosticsModel::Options options;
    // PATH holds only an empty folder and the explicit binary names a file that was never made, so
    // an installed herdr on the test machine cannot answer instead.
    options.environment = SocketPath::Environment{{"PATH", folder.path().string()},
                                                  {"VELQUIN_HERDR_BINARY", folder.file("no-herdr-here")}};
    HerdrDiagnosticsModel model(options);
    model.refresh({});
    ASSERT_TRUE(waitForRound(model));
    EXPECT_EQ(model.error(), "Couldn't find the herdr command. Check that it is installed.");
    EXPECT_TRUE(model.reports().empty());
}

// A herdr that never answers and ignores SIGTERM is ended, reaped, and named in one sentence.
TEST(HerdrDiagnosticsModelTest, AHerdrThatNeverAnswersIsEndedAndReaped)
{
    test::TemporaryFolder folder("vq-diag");
    const std::string pidFile = folder.file("pid");
    // The pid goes to a `.part` file that is then renamed, so a reader finds either no pid file or
    // a complete one. With TERM ignored, the endless loop can only be stopped by a signal that
    // cannot be ignored, such as SIGKILL.
    FakeHerdrTool herdr("echo $$ > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" + pidFile +
                        "'\ntrap '' TERM\nwhile :; do sleep 0.05; done\n");
    HerdrDiagnosticsModel model(optionsFor(herdr, std::chrono::seconds(1)));
    QElapsedTimer timer;
    timer.start();
    model.refresh({});
    // The main thread stays free while herdr hangs.
    EXPECT_TRUE(model.isRefreshing());
    ASSERT_TRUE(waitForRound(model));
    // The bound leaves room for ending the process on a slow machine but stays below the default
    // limit of 20 seconds, so it also shows that the one second passed in was used.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(model.error(), "herdr did not answer within 1 second.");

    std::ifstream in(pidFile);
    pid_t pid = 0;
    in >> pid;
    // The pid stays 0 or becomes 0 if the file is missing or unreadable. Stopping here matters, as
    // kill with pid 0 addresses the test's own process group.
    ASSERT_GT(pid, 0);
    // Gone, not a zombie: nothing answers to the pid any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 only checks for existence and still succeeds on a zombie. The errno check rules out
    // EPERM, which would mean that a process with this pid exists.
    EXPECT_EQ(errno, ESRCH);
}

TEST(HerdrDiagnosticsModelTest, TheSentenceOfTheDefaultLimit)
{
    EXPECT_EQ(HerdrDiagnosticsModel::timedOutSentence(HerdrDiagnosticsModel::defaultTimeLimit),
              "herdr did not answer within 20 seconds.");
}

TEST(HerdrDiagnosticsModelTest, ExplanationsKeepTheLastGoodOneBesideANewError)
{
    test::TemporaryFolder folder("vq-diag");
    const std::string log = folder.file("calls");
    FakeHerdrTool herdr(scriptedHerdr(log));
    HerdrDiagnosticsModel model(optionsFor(herdr));
    // The ref's id, here "local:default/7", is the key under which the model files explanations
    // and errors.
    const AgentRef seven{"local:default", "7"};
    model.explain(seven, "default");
    EXPECT_TRUE(model.isExplaining(seven));
    model.explain(seven, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isExplaining(seven); }, 20000));
    // One line for two calls: asking again about a pane whose explanation is still running starts
    // no second process.
    EXPECT_EQ(lines(log), (std::vector<std::string>{"agent explain 7 --json"}));
    ASSERT_EQ(model.explanations().count(seven.id()), 1u);
    EXPECT_EQ(model.explanations().at(seven.id()).summary(), "Matched rule pi-title.");

    const AgentRef eight{"local:work", "8"};
    // The ref names session "local:work", but the session name passed is "default", so herdr is
    // called without `--session` and the script's "agent explain 8 --json" branch matches. The ref
    // only decides where the result is filed.
    model.explain(eight, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isExplaining(eight); }, 20000));
    EXPECT_EQ(model.explanationErrors().at(eight.id()),
              "herdr refused Velquin's detection explanation (exit status 1). Update herdr if it is older than this "
              "Velquin, then press Explain again.");
    EXPECT_EQ(model.explanationErrorOutputs().at(eight.id()), "pane 8 vanished");
    EXPECT_EQ(model.explanations().count(eight.id()), 0u);
}

TEST(HerdrDiagnosticsModelTest, ADeletedModelDropsTheResultsOfItsRunningRound)
{
    FakeHerdrTool herdr("sleep 0.3\necho '{}'\n");
    // The count covers the whole process, so the test compares against its value before the round
    // instead of against zero.
    const std::size_t before = unfinishedDetachedTasks();
    auto model = std::make_unique<HerdrDiagnosticsModel>(optionsFor(herdr));
    model->refresh({});
    EXPECT_EQ(unfinishedDetachedTasks(), before + 1);
    // The script sleeps for 0.3 seconds before it answers, which keeps the round running while the
    // model is destroyed.
    model.reset();
    // The round finishes on its pool and finds no model to write to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unfinishedDetachedTasks() == before; }, 20000));
    // Runs the deleteLater requests that are still queued, so they take effect inside this test
    // and not during a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
