#pragma once

#include "HerdrClient/Protocol/PaneInfo.h"
#include "VelquinApp/Shell/AppDelegate.h"
#include "support/FakeHerdr.h"
#include "support/HerdrStandIn.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbDisplay.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::bench {

// Where the whole-application benchmarks run: a private Xvfb with Qt's xcb platform when Xvfb is
// installed, else the offscreen platform; a private session bus when dbus-daemon is installed (a
// desktop always has one, and without it every D-Bus client would try to start one); and private
// home and XDG folders whose preferences say set-up is done, so nothing of the user's is read or
// written. Build it before the QApplication: it sets the variables Qt reads at start.
class AppBenchEnvironment {
public:
    AppBenchEnvironment();
    ~AppBenchEnvironment();
    AppBenchEnvironment(const AppBenchEnvironment &) = delete;
    AppBenchEnvironment &operator=(const AppBenchEnvironment &) = delete;

    // "xcb on Xvfb :N" or "offscreen", for the benchmark's label.
    const std::string &platform() const { return m_platform; }

    // Dependencies as the real entry point leaves them (production defaults), except the private
    // folders and herdr: the fake herdr tool, whose session listing names the stand-ins.
    AppDelegate::Dependencies dependencies(const test::FakeHerdr &herdr) const;

    // Ends the app as the real entry point does: shut-down, then the stopped loops let finish.
    static void tearDown(std::unique_ptr<AppDelegate> &delegate);

private:
    std::unique_ptr<test::XvfbDisplay> m_display;
    std::unique_ptr<test::PrivateSessionBus> m_bus;
    test::TemporaryFolder m_folder{"velquin-bench"};
    std::string m_platform;
};

// Takes --name=N off the command line, where Google Benchmark would refuse it.
void takeSeconds(int &argc, char **argv, std::string_view name, std::chrono::seconds &value);

// `herdr session list --json` output naming each stand-in as a running local session; the first is
// the default one.
std::string sessionListing(const std::vector<std::string> &names, const std::vector<std::string> &socketPaths);

// How the panes of a benchmark's session.snapshot are laid out.
struct SnapshotLayout {
    std::string idPrefix; // put before every workspace and pane id
    std::vector<std::string> workspaceLabels;
    std::size_t tabsPerWorkspace = 1;
    AgentStatus status = AgentStatus::working;
    // Panes take this many project folders in turn; 0 gives each pane a folder of its own.
    std::size_t sharedFolders = 0;
};

// A session.snapshot body of one agent pane per revision (claude and codex by turns), spread over
// the tabs in turn. `revisions` gives each pane's revision (output moves it).
JSONValue agentSnapshot(const SnapshotLayout &layout, const std::vector<std::uint64_t> &revisions);

// Panes all working in two workspaces ("api", "web") of three tabs, seven folders between them.
JSONValue workingSnapshot(const std::string &sessionName, const std::vector<std::uint64_t> &revisions);

// Waits, running the event loop, until `done` or `limit` passes; returns `done()`.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

} // namespace velquin::bench
