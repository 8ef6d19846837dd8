// The velquin program with the automation switches set: the build with the hooks listens and dumps,
// the same program built without them ignores every switch.
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
