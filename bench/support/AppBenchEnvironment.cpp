/*
 * Lets a benchmark run the whole app apart from the user's desktop, settings and sessions.
 * Constructing the environment changes the process's display and bus variables, so it has to come
 * before the Qt application object, which picks its platform when it is created. The dependencies
 * then point the app at a private folder and a fake herdr, whose replies can be made with the
 * listing and snapshot builders. Waiting runs the Qt event loop, so app work continues meanwhile,
 * and tearing down lets background tasks finish before the next run.
 */
#include "bench/support/AppBenchEnvironment.h"

#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace velquin::bench {

AppBenchEnvironment::AppBenchEnvironment()
{
    // With Xvfb installed the app draws through a real X server of its own. Otherwise DISPLAY is
    // removed and Qt renders offscreen. Both branches overwrite QT_QPA_PLATFORM, so a value set by
    // the caller has no effect.
    if (!test::XvfbDisplay::executablePath().empty()) {
        m_display = std::make_unique<test::XvfbDisplay>();
        ::setenv("DISPLAY", m_display->name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        m_platform = "xcb on Xvfb " + m_display->name();
    } else {
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_platform = "offscreen";
    }
    // Without a daemon the inherited address is removed too, so the app is not handed the address
    // of the user's own session bus.
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_bus = std::make_unique<test::PrivateSessionBus>();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8().constData(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::cerr << "no dbus-daemon: the app runs without a session bus\n";
    }
}

AppBenchEnvironment::~AppBenchEnvironment() = default;

// May be called repeatedly on one environment: each call uses the same folder, so files left by an
// earlier app instance are there for the next one.
AppDelegate::Dependencies AppBenchEnvironment::dependencies(const test::FakeHerdr &herdr) const
{
    const std::filesystem::path &root = m_folder.path();
    AppDelegate::Dependencies deps;
    deps.environment = {{"HOME", root.string()},
                        {"XDG_CONFIG_HOME", (root / "config").string()},
                        {"XDG_DATA_HOME", (root / "data").string()},
                        {"XDG_RUNTIME_DIR", RuntimeFolder::ensure((root / "run").string())}};

    // The path is worked out from deps.environment, which must therefore be filled in first. The
    // file is written only if missing, so preferences saved by an earlier instance survive. The
    // temporary stream closes at the end of its statement, leaving the file complete before the
    // app reads it.
    const std::filesystem::path defaults = JSONFileUserDefaultsStore::standardPath(deps.environment);
    if (!std::filesystem::exists(defaults)) {
        std::filesystem::create_directories(defaults.parent_path());
        std::ofstream(defaults) << "{\"setupCompleted\":true}";
    }

    deps.viewModel.registry.privateFolder = RuntimeFolder::ensure((root / "private").string());
    deps.viewModel.registry.runtimeServices.homeDirectory = root;
    deps.viewModel.registry.runtimeServices.ordwenDirectory = root / ".pi" / "agent" / "ordwen";
    // herdr found on a PATH that holds the fake tool only, as a user's PATH would hold the real one.
    const ExecutableLocator::Environment path{{"PATH", herdr.folder()}};
    const std::string privateFolder = *deps.viewModel.registry.privateFolder;
    // The captures are copies, since the function object outlives this call. The tool is looked up
    // each time the function runs, so the fake herdr's folder must still exist then.
    deps.viewModel.makeDirectory = [path, privateFolder] {
        return SessionDirectory(std::make_shared<ProcessCommandRunner>(), ExecutableLocator::locate("herdr", path),
                                std::nullopt, privateFolder);
    };
    return deps;
}

// The caller's pointer is null afterwards, and a second call returns at once. The app is told to
// terminate while it is still whole, then destroyed, and only then are its detached tasks waited
// for.
void AppBenchEnvironment::tearDown(std::unique_ptr<AppDelegate> &delegate)
{
    if (!delegate)
        return;
    delegate->applicationWillTerminate();
    delegate.reset();
    QElapsedTimer elapsed;
    elapsed.start();
    // Tasks may need the event loop to finish, so events are processed while waiting. After five
    // seconds the wait is given up and the remaining count is printed.
    while (unfinishedDetachedTasks() > 0 && elapsed.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Objects released with deleteLater are not deleted by processEvents when no event loop is
        // running, so their events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (unfinishedDetachedTasks() > 0)
            QThread::msleep(5);
    }
    // Catches objects released during the last round, or when the loop had nothing to wait for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (unfinishedDetachedTasks() > 0)
        std::cerr << unfinishedDetachedTasks() << " tasks still running after shut-down\n";
}

// Both lists are read by the same index, so socketPaths needs at least as many entries as names.
// The first session is the default one, and no names give an empty list.
std::string sessionListing(const std::vector<std::string> &names, const std::vector<std::string> &socketPaths)
{
    JSONValue::Array sessions;
    for (std::size_t index = 0; index < names.size(); ++index)
        sessions.push_back(JSONValue::object(
            {{"name", names[index]}, {"socket_path", socketPaths[index]}, {"running", true}, {"default", index == 0}}));
    return JSONValue::object({{"sessions", JSONValue(std::move(sessions))}}).serialized();
}

// The number of revisions sets the number of panes. Tabs are built first because panes are dealt
// out over them in turn: with two workspaces of three tabs, pane 7 lands on the second tab of the
// first workspace. A layout without tabs works only with no revisions, as the index is taken
// modulo the tab count.
JSONValue agentSnapshot(const SnapshotLayout &layout, const std::vector<std::uint64_t> &revisions)
{
    Snapshot snapshot;
    for (std::size_t workspace = 0; workspace < layout.workspaceLabels.size(); ++workspace) {
        WorkspaceInfo info;
        info.workspaceID = layout.idPrefix + "w" + std::to_string(workspace);
        info.number = static_cast<std::int64_t>(workspace + 1);
        info.label = layout.workspaceLabels[workspace];
        snapshot.workspaces.push_back(info);
        for (std::size_t tab = 0; tab < layout.tabsPerWorkspace; ++tab) {
            TabInfo tabInfo;
            tabInfo.tabID = info.workspaceID + "-t" + std::to_string(tab);
            tabInfo.workspaceID = info.workspaceID;
            tabInfo.number = static_cast<std::int64_t>(tab + 1);
            snapshot.tabs.push_back(tabInfo);
        }
    }
    for (std::size_t index = 0; index < revisions.size(); ++index) {
        PaneInfo pane;
        pane.paneID = layout.idPrefix + "p" + std::to_string(index);
        pane.terminalID = "term-" + pane.paneID;
        const TabInfo &tab = snapshot.tabs[index % snapshot.tabs.size()];
        pane.workspaceID = tab.workspaceID;
        pane.tabID = tab.tabID;
        pane.agentStatus = layout.status;
        pane.revision = revisions[index];
        pane.agent = index % 2 == 0 ? "claude" : "codex";
        // Zero gives every pane a folder of its own. With 7, panes 0, 7 and 14 share project-0.
        const std::size_t folder = layout.sharedFolders == 0 ? index : index % layout.sharedFolders;
        pane.cwd = "/home/dev/projects/project-" + std::to_string(folder);
        pane.title = "agent " + std::to_string(index);
        snapshot.panes.push_back(pane);
    }
    return snapshot.encode();
}

// The session name prefixes the ids, so snapshots of differently named sessions don't share pane
// ids: "work" gives work-p0 and work-w0-t0.
JSONValue workingSnapshot(const std::string &sessionName, const std::vector<std::uint64_t> &revisions)
{
    return agentSnapshot(SnapshotLayout{.idPrefix = sessionName + "-",
                                        .workspaceLabels = {"api", "web"},
                                        .tabsPerWorkspace = 3,
                                        .status = AgentStatus::working,
                                        .sharedFolders = 7},
                         revisions);
}

// Needs a Qt application object. The condition is asked again after the loop ends, so one met just
// at the limit still counts, and it must give the same answer when asked twice.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    // Checked on a short timer rather than after every event, so waiting costs the app nothing.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the timer's context object, so a time limit still pending when the function
    // returns goes away with it.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    check.start(10);
    loop.exec();
    return done();
}

// Removes each matching argument and closes the gap, so a later parser doesn't see a flag it
// doesn't know. With the name "limit", "prog --a --limit=5 --b" becomes "prog --a --b" with argc 3
// and a value of 5 seconds. If the flag is repeated the last one wins; if it is absent, value
// keeps what the caller put there.
void takeSeconds(int &argc, char **argv, std::string_view name, std::chrono::seconds &value)
{
    const std::string prefix = "--" + std::string(name) + "=";
    // Starts at 1 to leave the program name in place. It never passes index, so no argument is
    // overwritten before it has been read.
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.starts_with(prefix))
            value = std::chrono::seconds(std::atoi(argv[index] + prefix.size()));
        else
            argv[kept++] = argv[index];
    }
    argc = kept;
}

} // namespace velquin::bench
