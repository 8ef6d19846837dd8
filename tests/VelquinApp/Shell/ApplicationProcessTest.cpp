#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "VelquinApp/Shell/DisplaySelection.h"
#include "VelquinApp/Shell/SingleInstanceLock.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

// Generous: these wait for a child to do something, they never time it.
constexpr int watchdogMilliseconds = 30'000;

// The application as a person starts it, in a private runtime and configuration folder, drawing
// offscreen unless the case says otherwise.
class ApplicationProcess {
public:
    ApplicationProcess()
    {
        // writeDefaults opens a file in this folder, and std::ofstream does not create missing
        // folders.
        std::filesystem::create_directories(configFolder() / "velquin");
        m_environment = QProcessEnvironment::systemEnvironment();
        // Drops the real desktop's display variables, so a test that removes QT_QPA_PLATFORM is
        // left with no display unless it sets one.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            m_environment.remove(QString::fromLatin1(name));
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_folder.path().string()));
        m_environment.insert("XDG_CONFIG_HOME", QString::fromStdString(configFolder().string()));
        m_environment.insert("HOME", QString::fromStdString(m_folder.path().string()));
        // No desktop services: notifications and Do Not Disturb find nobody and stay quiet.
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velquin-test-bus");
        m_environment.insert("PATH", "/usr/bin:/bin");
    }
    ~ApplicationProcess()
    {
        // Runs before the members are destroyed, so a child left behind by a failed assertion is
        // killed and reaped before its folder object goes away.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(watchdogMilliseconds);
        }
    }

    std::filesystem::path configFolder() const { return m_folder.path() / "config"; }
    // Derived from the XDG_RUNTIME_DIR value set in the constructor; a lock taken here meets the
    // child's only while a test leaves that variable alone.
    std::filesystem::path runtimeFolder() const { return RuntimeFolder::location(m_folder.path().string()); }
    // Changes count only before start, which hands a copy to the process.
    QProcessEnvironment &environment() { return m_environment; }
    void writeDefaults(const std::string &json) { std::ofstream(configFolder() / "velquin/defaults.json") << json; }

    // The ASSERT returns from this function only, not from the calling test; after a failed start
    // the caller's next wait has to catch it.
    void start(const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(m_environment);
        m_process.start(QStringLiteral(VELQUIN_EXECUTABLE_PATH), arguments);
        ASSERT_TRUE(m_process.waitForStarted(watchdogMilliseconds));
    }
    bool waitForExit() { return m_process.waitForFinished(watchdogMilliseconds); }
    QProcess &process() { return m_process; }
    // Reading empties the buffer, so a second call returns only what came since; keep the result
    // when several checks need it.
    std::string standardError() { return m_process.readAllStandardError().toStdString(); }

private:
    test::TemporaryFolder m_folder;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

TEST(ApplicationProcessTest, ASecondInstanceSaysSoAndExitsZero)
{
    ApplicationProcess app;
    // Must be held before the child starts, and stays held to the end of the test, so the child
    // finds the lock taken.
    const std::optional<SingleInstanceLock> first =
        SingleInstanceLock::acquire(RuntimeFolder::ensure(app.runtimeFolder().string()));
    ASSERT_TRUE(first.has_value());

    app.start();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_NE(app.standardError().find("already running"), std::string::npos);
}

// A session whose runtime folder is gone (a logout's clean-up, a stale variable) still starts: the
// app takes our private folder as when the variable is unset, and says so once.
TEST(ApplicationProcessTest, AMissingRuntimeFolderFallsBackToOurPrivateFolderAndSaysSoOnce)
{
    ApplicationProcess app;
    const std::string missing = "/nonexistent-velquin-test/run";
    app.environment().insert("XDG_RUNTIME_DIR", QString::fromStdString(missing));
    // Holding the fallback's lock makes the app stop right after choosing, with no run to clean up.
    const std::optional<SingleInstanceLock> held =
        SingleInstanceLock::acquire(RuntimeFolder::ensure(RuntimeFolder::location(std::nullopt)));
    if (!held)
        GTEST_SKIP() << "a Velquin of this user runs without XDG_RUNTIME_DIR";

    app.start();
    ASSERT_TRUE(app.waitForExit());
    const std::string said = app.standardError();
    EXPECT_EQ(app.process().exitCode(), 0) << said;
    EXPECT_NE(said.find("already running"), std::string::npos) << said;
    const std::size_t notice = said.find("XDG_RUNTIME_DIR \"" + missing + "\" does not exist");
    ASSERT_NE(notice, std::string::npos) << said;
    // notice is the offset of the X in XDG_RUNTIME_DIR, so searching from one past it skips this
    // mention and finds any second one.
    EXPECT_EQ(said.find("XDG_RUNTIME_DIR", notice + 1), std::string::npos) << said;
}

TEST(ApplicationProcessTest, WithoutADisplayItSaysOneSentenceAndExitsOne)
{
    ApplicationProcess app;
    app.environment().remove("QT_QPA_PLATFORM");
    app.start();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 1);
    EXPECT_EQ(app.standardError(), std::string(DisplaySelection::noDisplaySentence) + "\n");
}

TEST(ApplicationProcessTest, AnUnreachableDisplayIsSaidPlainlyNotAQtAbort)
{
    ApplicationProcess app;
    app.environment().remove("QT_QPA_PLATFORM");
    // With DISPLAY set the application tries the X server; the test relies on no server answering
    // at number 4711.
    app.environment().insert("DISPLAY", ":4711");
    app.start();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 1);
    EXPECT_NE(app.standardError().find("cannot open the X display \":4711\""), std::string::npos);
}

// The screen save runs beside a running menu-bar application, writes the screen-saver program's
// files although the extra is off, and a quit signal ends it with status 0.
TEST(ApplicationProcessTest, TheScreenSaveRunsBesideTheAppAndEndsCleanlyOnSigterm)
{
    ApplicationProcess app;
    const std::optional<SingleInstanceLock> running =
        SingleInstanceLock::acquire(RuntimeFolder::ensure(app.runtimeFolder().string()));
    ASSERT_TRUE(running.has_value());
    const std::filesystem::path data = app.configFolder().parent_path() / "data";
    app.environment().insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    app.writeDefaults("{\"setupCompleted\":true}");
    app.start({"--ScreenSave"});
    const std::filesystem::path status = data / "velquin" / "screensaver-status.json";
    // The status file shows that the screen save is up. A SIGTERM sent before the child handles it
    // would end it by the signal, which QProcess reports as CrashExit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(status); }, watchdogMilliseconds))
        << app.standardError();

    app.process().terminate();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.standardError();
}

TEST(ApplicationProcessTest, SigtermQuitsInOrderWithStatusZeroAndClosesTheEventStream)
{
    // Declared before app, so it outlives the child even when an assertion ends the test early.
    test::HerdrStandIn herdr;
    ApplicationProcess app;
    app.writeDefaults("{\"setupCompleted\":true,\"socketPathOverride\":\"" + herdr.socketPath() + "\"}");
    app.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() > 0; }, watchdogMilliseconds))
        << app.standardError();

    app.process().terminate();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.standardError();
    EXPECT_TRUE(QTest::qWaitFor([&] { return herdr.subscriberCount() == 0; }, watchdogMilliseconds));
}

} // namespace
} // namespace velquin
