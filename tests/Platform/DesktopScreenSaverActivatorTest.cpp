/*
 * Runs the screen-saver activator against small shell scripts and a private session bus, so that
 * no real screen saver is touched. The fixture writes the scripts into a temporary folder, builds
 * an activator that searches there, and collects the calls, the log lines and the launched command
 * for comparison. Activation tries xdg-screensaver, then xscreensaver-command, then the bus
 * service, and stops at the first that works. A fake service on the bus plays the accepting and
 * the refusing desktop; its Q_OBJECT class is defined in this source, hence the moc include at the
 * end.
 */
#include "Platform/Desktop/DesktopScreenSaverActivator.h"

#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>

#include <csignal>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

namespace velquin {
namespace {

using Outcome = ScreenSaverActivation::Outcome;

// The tools as small scripts on a PATH of their own; each notes how it was called.
class DesktopScreenSaverActivatorTest : public testing::Test {
protected:
    // A tool counts as installed from this call on, so a test decides by calling it, even after
    // the activator was made, what a search can find.
    void tool(const std::string &name, const std::string &body)
    {
        const std::string path = folder.file(name);
        // The arguments are noted before the body runs, so a tool that fails or hangs still leaves
        // its line. The temporary stream closes the script at the end of the statement; Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << folder.file("calls") << "\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
    }

    // Without a bus the activator has the tools alone to ask. The options' callbacks capture the
    // fixture, so the activator must not outlive the test.
    std::unique_ptr<DesktopScreenSaverActivator> make(std::optional<QDBusConnection> bus = std::nullopt)
    {
        DesktopScreenSaverActivator::Options options;
        // The search has to get past a relative entry to reach the folder that holds the tools.
        options.searchPath = "relative:" + folder.path().string();
        options.runner = std::make_shared<ProcessCommandRunner>(std::chrono::milliseconds(200));
        options.bus = bus;
        // This is the limit the hanging tool meets: its log line says 0.4 s, not the 200 ms given
        // to the runner.
        options.timeLimit = std::chrono::milliseconds(400);
        // Nothing is launched: the command is kept for comparison, each call replacing the one
        // before, and the activator is told that the start worked.
        options.launchDetached = [this](const std::vector<std::string> &command) {
            launched = command;
            return true;
        };
        options.log = [this](const std::string &line) { logged.push_back(line); };
        return std::make_unique<DesktopScreenSaverActivator>(std::move(options));
    }

    // One line per tool run, in the order of the runs; empty when no tool ran.
    std::string calls() const { return test::fileContent(folder.file("calls")); }

    test::TemporaryFolder folder{"velquin-tools"};
    std::vector<std::string> launched;
    std::vector<std::string> logged;
};

// One row of the chain: what is installed and how it behaves, then the calls, result and log lines
// expected from a single activation.
struct ChainCase {
    const char *name;
    std::optional<std::string> xdg; // the script's body; none: not installed
    std::optional<std::string> xscreensaver;
    std::string calls;
    Outcome outcome;
    std::string message;
    std::vector<std::string> logged;
    // A session bus where no program provides the screen-saver service; none when false.
    bool bus = false;
};

// What a bus without the service answers, as the log shows it.
const std::string noSaverOnTheBus = "org.freedesktop.ScreenSaver on the session bus could not reach the screen saver: "
                                    "The name org.freedesktop.ScreenSaver was not provided by any .service files";

class DesktopScreenSaverActivatorChain : public DesktopScreenSaverActivatorTest,
                                         public testing::WithParamInterface<ChainCase> {};

TEST_P(DesktopScreenSaverActivatorChain, TriesEachToolInTurn)
{
    const ChainCase &c = GetParam();
    if (c.xdg)
        tool("xdg-screensaver", *c.xdg);
    if (c.xscreensaver)
        tool("xscreensaver-command", *c.xscreensaver);
    // Declared before the activator, so that the bus is destroyed after it and is still running
    // while the activator uses its connection.
    std::optional<test::PrivateSessionBus> bus;
    if (c.bus)
        bus.emplace();
    auto activator = make(bus ? std::optional<QDBusConnection>(bus->connect(QStringLiteral("client"))) : std::nullopt);
    const ScreenSaverActivation result = test::awaitTask(activator->activate());
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(calls(), c.calls);
    // The whole list is compared, so a row with an empty list also demands that nothing was
    // logged, as when the first tool works.
    EXPECT_EQ(logged, c.logged);
}

// A failing tool is logged with what it wrote to standard error, or with its exit status if it
// wrote nothing: exit 4 in silence gives (exit status 4). The message names what was asked, and
// its advice depends on the tools: with one installed it says to start a screen saver, with none
// to install one. In XdgFailsThenXScreenSaver the second tool succeeds, so the first failure
// reaches the log but not the message.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopScreenSaverActivatorChain,
    testing::Values(ChainCase{"XdgWorks", "exit 0", "exit 0", "activate\n", Outcome::succeeded, "", {}},
                    ChainCase{"XdgFailsThenXScreenSaver",
                              "echo 'no screensaver here' >&2; exit 3",
                              "exit 0",
                              "activate\n-activate\n",
                              Outcome::succeeded,
                              "",
                              {"xdg-screensaver could not reach the screen saver: no screensaver here"}},
                    ChainCase{"OnlyXScreenSaver", std::nullopt, "exit 0", "-activate\n", Outcome::succeeded, "", {}},
                    // One sentence for the person; what the tools said goes to the log.
                    ChainCase{"BothFail",
                              "echo '/usr/bin/xdg-screensaver: 910: xset: not found' >&2; exit 3",
                              "echo 'no xscreensaver daemon is running' >&2; exit 1",
                              "activate\n-activate\n",
                              Outcome::failed,
                              "Velquin could not start a screen saver with xdg-screensaver or xscreensaver-command: "
                              "start xscreensaver (or your desktop's screen saver) and try again.",
                              {"xdg-screensaver could not reach the screen saver: /usr/bin/xdg-screensaver: 910: "
                               "xset: not found",
                               "xscreensaver-command could not reach the screen saver: no xscreensaver daemon is "
                               "running"}},
                    ChainCase{"SilentFailure",
                              "exit 4",
                              std::nullopt,
                              "activate\n",
                              Outcome::failed,
                              "Velquin could not start a screen saver with xdg-screensaver: start xscreensaver (or "
                              "your desktop's screen saver) and try again.",
                              {"xdg-screensaver could not reach the screen saver (exit status 4)."}},
                    ChainCase{"NoTools",
                              std::nullopt,
                              std::nullopt,
                              "",
                              Outcome::failed,
                              "No screen saver was found: install xscreensaver, or xdg-utils for your desktop's own.",
                              {}},
                    // The bus is asked last; with no screen saver there it is named with the tools.
                    ChainCase{"AllThreeFail",
                              "exit 3",
                              "echo 'no xscreensaver daemon is running' >&2; exit 1",
                              "activate\n-activate\n",
                              Outcome::failed,
                              "Velquin could not start a screen saver with xdg-screensaver, xscreensaver-command or "
                              "org.freedesktop.ScreenSaver on the session bus: start xscreensaver (or your desktop's "
                              "screen saver) and try again.",
                              {"xdg-screensaver could not reach the screen saver (exit status 3).",
                               "xscreensaver-command could not reach the screen saver: no xscreensaver daemon is "
                               "running",
                               noSaverOnTheBus},
                              true},
                    ChainCase{"OnlyTheBusAsked",
                              std::nullopt,
                              std::nullopt,
                              "",
                              Outcome::failed,
                              "Velquin could not start a screen saver with org.freedesktop.ScreenSaver on the session "
                              "bus: install xscreensaver, or xdg-utils for your desktop's own.",
                              {noSaverOnTheBus},
                              true}),
    [](const testing::TestParamInfo<ChainCase> &info) { return info.param.name; });

// The script notes its shell's id and then replaces that shell with sleep through exec, so the
// noted id is that of the hanging process itself. The second tool fails at once, which makes the
// overall result a failure that names both tools.
TEST_F(DesktopScreenSaverActivatorTest, AToolThatHangsIsEndedAtTheLimitAndTheNextOneTried)
{
    // The hanging tool notes its process id, then waits far past the limit.
    tool("xdg-screensaver", "echo $$ > " + folder.file("pid") + "; exec sleep 30");
    tool("xscreensaver-command", "exit 1");
    auto activator = make();
    const ScreenSaverActivation result = test::awaitTask(activator->activate());
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.message, "Velquin could not start a screen saver with xdg-screensaver or xscreensaver-command: "
                              "start xscreensaver (or your desktop's screen saver) and try again.");
    ASSERT_FALSE(logged.empty());
    // A timeout is logged in other words than a tool's own failure, with the full path and the
    // limit in seconds: 400 ms reads 0.4 s.
    EXPECT_EQ(logged.front(), "Couldn't run " + folder.file("xdg-screensaver") + ": timed out after 0.4 s.");
    EXPECT_EQ(calls(), "activate\n-activate\n");
    // Ended and reaped: no process of that id is left.
    const std::string pid = test::fileContent(folder.file("pid"));
    ASSERT_FALSE(pid.empty());
    // Signal 0 delivers nothing and just checks that the process exists. A killed but unreaped
    // process would still be found, so a failure here proves the reaping as well.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
}

// The probe walks the tools in the same order as activation but with asking arguments: status for
// the first and -time for the second. The first one fails here, so the answer has to come from the
// second.
TEST_F(DesktopScreenSaverActivatorTest, ProbeAsksTheSameToolsWithoutStartingAnything)
{
    tool("xdg-screensaver", "exit 1");
    tool("xscreensaver-command", "exit 0");
    auto activator = make();
    const ScreenSaverActivation found = test::awaitTask(activator->probe());
    EXPECT_EQ(found.outcome, Outcome::succeeded);
    EXPECT_EQ(found.answeredBy, "xscreensaver-command") << "the check says what answered";
    EXPECT_EQ(calls(), "status\n-time\n");
}

// The same activator is asked three times while programs are added, so each call has to search
// anew. With no program there is nothing to open; xscreensaver-demo is taken while it is alone,
// and xscreensaver-settings goes before it once both are there.
TEST_F(DesktopScreenSaverActivatorTest, SettingsOpenXScreenSaversOwnProgram)
{
    auto activator = make();
    EXPECT_FALSE(activator->openSettings());
    tool("xscreensaver-demo", "exit 0");
    EXPECT_TRUE(activator->openSettings());
    EXPECT_EQ(launched, std::vector<std::string>{folder.file("xscreensaver-demo")});
    tool("xscreensaver-settings", "exit 0");
    EXPECT_TRUE(activator->openSettings());
    EXPECT_EQ(launched, std::vector<std::string>{folder.file("xscreensaver-settings")});
}

// A screen saver on the bus that accepts, or refuses as a locked-down bus policy would.
class FakeScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Switched by the test between two activations; the service stays registered throughout.
    bool refuse = false;
    int activations = 0;

public slots:
    // The slot's name and argument form the D-Bus method that callers use, so they must stay as
    // the interface spells them.
    bool SetActive(bool active)
    {
        if (refuse) {
            // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so the caller
            // sees AccessDenied and not false.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
            return false;
        }
        // Counts just the requests to switch on; a call with false would be accepted without being
        // counted.
        if (active)
            ++activations;
        return true;
    }
};

// With xdg-screensaver failing and xscreensaver-command not installed, the chain reaches the bus.
// The service and the activator have a connection each, as two separate programs would.
TEST_F(DesktopScreenSaverActivatorTest, TheBusIsTheLastResortAndItsRefusalIsDenied)
{
    test::PrivateSessionBus bus;
    QDBusConnection service = bus.connect(QStringLiteral("saver"));
    FakeScreenSaver saver;
    // Both the name and the object have to be registered before the activator asks: the name
    // routes the call to this connection, and the exported slots make SetActive callable on the
    // path.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
    tool("xdg-screensaver", "exit 1");
    auto activator = make(bus.connect(QStringLiteral("client")));

    EXPECT_EQ(test::awaitTask(activator->activate()),
              ScreenSaverActivation::success("the desktop's screen-saver service"));
    EXPECT_EQ(saver.activations, 1);

    // The second activation runs the whole chain again, the failing tool included. An AccessDenied
    // answer gives denied with a message of its own, whereas a bus without the service gives the
    // plain failure seen in the chain's table.
    saver.refuse = true;
    const ScreenSaverActivation refused = test::awaitTask(activator->activate());
    EXPECT_EQ(refused.outcome, Outcome::denied);
    EXPECT_EQ(refused.message, "The desktop refused to let Velquin control the screen saver.");
}

} // namespace
} // namespace velquin

#include "DesktopScreenSaverActivatorTest.moc"
