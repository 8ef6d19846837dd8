// The velquin program with the automation switches set: the build with the hooks listens and dumps,
// the same program built without them ignores every switch.
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

// Generous: these wait for the program to do something, they never time it.
constexpr int watchdogMilliseconds = 30'000;

class UITestHooksProcessTest : public ::testing::Test {
protected:
    UITestHooksProcessTest()
    {
        std::filesystem::create_directories(home.path() / "config/velquin");
        std::ofstream(home.path() / "config/velquin/defaults.json")
            << "{\"setupCompleted\":true,\"socketPathOverride\":\"" << herdr.socketPath() << "\"}";
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        // No desktop services: notifications and Do Not Disturb find nobody and stay quiet.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velquin-test-bus");
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("VELQUIN_PI_UI_HOOKS", "1");
        environment.insert("VELQUIN_PI_UI_HEADLESS", "1");
        environment.insert("VELQUIN_PI_UI_CHANNEL", QString::fromStdString(socketPath().string()));
        environment.insert("VELQUIN_PI_UI_DUMP", QString::fromStdString(dumpPath().string()));
    }
    ~UITestHooksProcessTest() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(watchdogMilliseconds);
        }
    }

    std::filesystem::path socketPath() const { return hooksFolder.path() / "c.sock"; }
    std::filesystem::path dumpPath() const { return hooksFolder.path() / "d.json"; }
    void start(const char *program)
    {
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(program), {});
        ASSERT_TRUE(process.waitForStarted(watchdogMilliseconds));
    }
    // SIGTERM, then the exit status and everything said on standard error.
    std::string quit()
    {
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(watchdogMilliseconds));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardError().toStdString();
    }

    test::HerdrStandIn herdr;
    test::TemporaryFolder home{"vq-home"};
    test::TemporaryFolder hooksFolder{"vq-hooks"};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

#ifdef VELQUIN_WITHOUT_HOOKS_EXECUTABLE_PATH

TEST_F(UITestHooksProcessTest, TheHooksBuildSaysSoListensDumpsAndTidiesUp)
{
    start(VELQUIN_EXECUTABLE_PATH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dumpPath()); }, watchdogMilliseconds));
    ASSERT_TRUE(std::filesystem::is_socket(socketPath()));
    {
        test::UITestChannelDriver driver(socketPath());
        EXPECT_EQ(driver.command("click"), "{\"ok\":true}");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds));

    const std::string said = quit();
    EXPECT_NE(said.find("warning: UI-automation hooks are on"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

// A crowd of drivers holds its connections to the app under a low descriptor limit while the app
// goes on with its own work: it runs herdr to find the session and polls it, with worker threads
// coming and going. Every driver is answered (served, or turned away because the app keeps descriptors for
// that work), none is left hanging, the app lives through it all (GLib and Qt abort when a thread
// finds no descriptor for its wake-up) and serves the next driver, its dump written as before.
TEST_F(UITestHooksProcessTest, UnderALowDescriptorLimitACrowdOfDriversIsAnsweredAndTheAppServesOn)
{
    constexpr rlim_t descriptorLimit = 34;
    constexpr int crowd = 300;
    // The session is found through herdr's listing, not pinned, so herdr runs while the crowd waits.
    test::FakeHerdr herdrTool;
    herdrTool.setSessionsJSON(R"({"sessions":[{"name":"default","running":true,"default":true,"socket_path":")" +
                              herdr.socketPath() + "\"}]}");
    std::ofstream(home.path() / "config/velquin/defaults.json") << "{\"setupCompleted\":true}";
    environment.insert("PATH", QString::fromStdString(herdrTool.folder()) + ":/usr/bin:/bin");
    Snapshot snapshot;
    for (const char *paneID : {"p1", "p2", "p3"}) {
        PaneInfo pane;
        pane.paneID = paneID;
        pane.terminalID = std::string("term-") + paneID;
        pane.workspaceID = "w1";
        pane.tabID = "t1";
        pane.agentStatus = AgentStatus::working;
        pane.revision = 1;
        pane.agent = "claude";
        snapshot.panes.push_back(pane);
    }
    herdr.setSnapshot(snapshot.encode());
    process.setChildProcessModifier([] {
        const rlimit limit{descriptorLimit, descriptorLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    start(VELQUIN_EXECUTABLE_PATH);
    // The crowd comes as soon as the channel listens, while the app is still starting its work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dumpPath()); }, watchdogMilliseconds));

    std::vector<int> clients;
    for (int index = 0; index < crowd; ++index) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client, 0);
        clients.push_back(client);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        const std::string line = "{\"action\":\"click\"}\n";
        ASSERT_EQ(::send(client, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    }
    // Held, while herdr runs again and requests go on.
    const std::size_t runsBefore = herdrTool.calls().size();
    const std::size_t requestsBefore = herdr.receivedRequests().size();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return process.state() != QProcess::Running ||
                   (herdrTool.calls().size() > runsBefore && herdr.subscriberCount() > 0 &&
                    herdr.receivedRequests().size() > requestsBefore + 10);
        },
        watchdogMilliseconds));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();

    std::map<std::string, int> answers;
    for (const int client : clients) {
        const timeval patience{watchdogMilliseconds / 1000, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        char buffer[256];
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        ++answers[count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string("<none>")];
    }
    for (const int client : clients)
        ::close(client);
    const std::set<std::string> expected{"{\"ok\":true}\n", "{\"ok\":false,\"error\":\"too many connections\"}\n",
                                         "{\"ok\":false,\"error\":\"out of file descriptors\"}\n"};
    for (const auto &[answer, count] : answers)
        EXPECT_TRUE(expected.contains(answer)) << count << " drivers got " << answer;
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();

    // Once the crowd has gone the next driver is served and its command still writes the dump.
    std::filesystem::remove(dumpPath());
    QByteArray reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            test::UITestChannelDriver driver(socketPath());
            reply = driver.command("click");
            return reply == "{\"ok\":true}";
        },
        watchdogMilliseconds))
        << reply.toStdString();
    EXPECT_TRUE(std::filesystem::exists(dumpPath()));
    const std::string said = quit();
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
}

TEST_F(UITestHooksProcessTest, TheBuildWithoutTheHooksIgnoresEverySwitch)
{
    start(VELQUIN_WITHOUT_HOOKS_EXECUTABLE_PATH);
    // Watching herdr means start-up is past the place the hooks would have been built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds));
    EXPECT_TRUE(std::filesystem::is_empty(hooksFolder.path()));

    const std::string said = quit();
    EXPECT_EQ(said.find("UI-automation"), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::is_empty(hooksFolder.path()));
}

#endif

} // namespace
} // namespace velquin
