// The app with its overview open over one herdr session of 1,000 or 5,000 idle agents: the real
// AppDelegate with its production dependencies, herdr found on the PATH (the fake tool, listing
// the session) and the session served by an in-process herdr stand-in. Nothing changes: every pane
// stays idle at the same revision, so the app's polls (one every 0.65 s while the overview shows the
// session) and the overview's once-a-second refresh find nothing new. The work of a round has to
// follow what changed and what is drawn, not the number of panes.
// Goal: under 10% of one core on the main thread at 5,000 agents (Release, Xvfb).
//
// Timed window: 12 s by default; --idle_seconds=N changes it. Before it the app starts, shows every
// pane, opens the overview and settles (--settle_seconds=N, 3 by default).
//
// Reported, never asserted:
//   main_cpu_pct    the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over the wall time, in
//                   percent of one core
//   worst_pause_ms  the longest the main thread went without running a 20 ms heartbeat timer, less
//                   those 20 ms: how long the person waits at worst for the panel to react
//   snapshots_s     the polls the app made per second; panes and rows what it shows at the end
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "bench/support/AppBenchEnvironment.h"
#include "bench/support/QtBenchmarkMain.h"
#include "bench/support/ThreadCPUTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr auto discoveryLimit = 120s;
constexpr auto heartbeat = 20ms;

std::chrono::seconds idleWindow{12};
std::chrono::seconds settleTime{3};

// `paneCount` idle agents at one revision in eight workspaces of five tabs, each pane in a folder
// of its own.
JSONValue idleSnapshot(std::size_t paneCount)
{
    bench::SnapshotLayout layout;
    layout.tabsPerWorkspace = 5;
    layout.status = AgentStatus::idle;
    for (std::size_t workspace = 1; workspace <= 8; ++workspace)
        layout.workspaceLabels.push_back("project " + std::to_string(workspace));
    return bench::agentSnapshot(layout, std::vector<std::uint64_t>(paneCount, 1));
}

// The longest gap between two beats of a timer that should fire every `heartbeat`.
class PauseMeter {
public:
    PauseMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(heartbeat);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_worst = std::max(m_worst, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    double worstMilliseconds() const
    {
        return std::max<double>(0, static_cast<double>(m_worst - static_cast<qint64>(heartbeat.count())));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

bench::AppBenchEnvironment *environment = nullptr;

std::size_t panesShown(const AppDelegate &app)
{
    std::size_t panes = 0;
    for (const SessionRuntime *runtime : app.viewModel()->registry().runtimes())
        if (runtime->connection() == SessionRuntime::Connection::connected)
            panes += runtime->store().panes().size();
    return panes;
}

void BM_OverviewOpenOverIdleAgents(benchmark::State &state)
{
    const auto paneCount = static_cast<std::size_t>(state.range(0));
    test::HerdrStandIn standIn;
    standIn.setSnapshot(idleSnapshot(paneCount));
    test::FakeHerdr herdr;
    herdr.setSessionsJSON(bench::sessionListing({"default"}, {standIn.socketPath()}));

    AppDelegate::Dependencies deps = environment->dependencies(herdr);
    deps.trayIcon = QSystemTrayIcon::isSystemTrayAvailable();
    auto delegate = std::make_unique<AppDelegate>(AppLaunchMode::normal(), std::move(deps));
    delegate->applicationDidFinishLaunching();

    if (!bench::spinUntil([&] { return panesShown(*delegate) == paneCount; }, discoveryLimit))
        std::cerr << "after " << discoveryLimit.count() << " s the app shows " << panesShown(*delegate)
                  << " panes; measuring anyway\n";
    delegate->viewModel()->setPresentation(VadozPresentation::overview());
    bench::spinUntil([] { return false; }, settleTime);

    for (auto _ : state) {
        const std::size_t snapshotsBefore = standIn.receivedRequests("session.snapshot").size();
        PauseMeter pauses;
        const auto mainBefore = bench::threadCPUTime();
        const auto wallBefore = std::chrono::steady_clock::now();

        QEventLoop loop;
        QTimer::singleShot(idleWindow, &loop, &QEventLoop::quit);
        loop.exec();

        const double seconds = Seconds(std::chrono::steady_clock::now() - wallBefore).count();
        state.SetIterationTime(seconds);
        state.counters["main_cpu_pct"] = 100.0 * Seconds(bench::threadCPUTime() - mainBefore).count() / seconds;
        state.counters["worst_pause_ms"] = pauses.worstMilliseconds();
        state.counters["snapshots_s"] =
            static_cast<double>(standIn.receivedRequests("session.snapshot").size() - snapshotsBefore) / seconds;
    }
    state.counters["panes"] = static_cast<double>(panesShown(*delegate));
    state.counters["rows"] = static_cast<double>(delegate->viewModel()->state()->overview.board.rest.size());
    state.SetLabel(environment->platform() +
                   (delegate->viewModel()->presentation().isOverview() ? ", overview open" : ", overview closed"));

    bench::AppBenchEnvironment::tearDown(delegate);
}
BENCHMARK(BM_OverviewOpenOverIdleAgents)
    ->ArgName("agents")
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace velquin

int main(int argc, char **argv)
{
    using namespace velquin;
    std::signal(SIGPIPE, SIG_IGN);
    bench::takeSeconds(argc, argv, "idle_seconds", idleWindow);
    bench::takeSeconds(argc, argv, "settle_seconds", settleTime);
    bench::AppBenchEnvironment benchEnvironment;
    environment = &benchEnvironment;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    return bench::runBenchmarks(argc, argv);
}
