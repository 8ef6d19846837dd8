// The app left alone with 10 herdr sessions of 20 working panes each: the real AppDelegate with its
// production dependencies, herdr found on the PATH (the fake tool, listing the sessions) and every
// session served by an in-process herdr stand-in. Events keep flowing and nothing is blocked: every
// second, in every session, two panes (in turn) print output (their revision moves in the snapshot)
// and report their status. With 10 sessions and the vadoz collapsed to its pill the app subscribes
// to no per-pane status, so that traffic reaches it through its polls only, as with herdr itself
// (announce:0). announce:1 adds, per session and second, one announcement of a known agent, which
// does reach the app's subscription: a busier herdr than a real one.
// Goals: under 0.2% of one core and under 80 MB resident (Release, Xvfb).
//
// Timed window: 60 s by default; --idle_seconds=N changes it. Before it the app starts and settles
// (--settle_seconds=N, 5 by default) once every session shows all its panes.
//
// Reported, never asserted:
//   app_cpu_pct       the process's user+sys time (getrusage) less the stand-ins' and the event
//                     feeder's own threads, over the wall time, in percent of one core
//   process_cpu_pct   the same with nothing taken off
//   main_cpu_pct      the main thread alone (CLOCK_THREAD_CPUTIME_ID)
//   standin_cpu_pct   the stand-ins' and the feeder's threads
//   main_wakeups_s    the main thread's voluntary context switches per second
//   rss_mb            VmRSS at the end of the window; rss_anon_mb its anonymous part (the rest is
//                     mapped files: Qt's libraries and fonts); peak_rss_mb VmHWM within the window
//   sessions, panes   what the app shows at the end; snapshots_s the polls it made per second
//   events_s          pushed events per second; delivered_s those a subscription of the app took
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "bench/support/AppBenchEnvironment.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t sessionCount = 10;
constexpr std::size_t panesPerSession = 20;
constexpr std::size_t panesChangedPerSecond = 2;
constexpr auto discoveryLimit = 60s;

std::chrono::seconds idleWindow{60};
std::chrono::seconds settleTime{5};

// --- measuring ---------------------------------------------------------------------------------

std::chrono::nanoseconds toNanoseconds(const timespec &time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::chrono::nanoseconds toNanoseconds(const timeval &time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

std::chrono::nanoseconds processCPU()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return toNanoseconds(usage.ru_utime) + toNanoseconds(usage.ru_stime);
}

std::chrono::nanoseconds threadCPU(clockid_t clock)
{
    timespec spent{};
    ::clock_gettime(clock, &spent);
    return toNanoseconds(spent);
}

// A "Name:   <number> ..." line of a /proc status file.
double statusNumber(const std::string &path, std::string_view name)
{
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stod(line.substr(name.size() + 1));
    return 0;
}

double megabytes(std::string_view name) { return statusNumber("/proc/self/status", name) / 1024.0; }

// Restarts VmHWM from the current resident size, so the peak is the window's own.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double mainThreadWakeups()
{
    return statusNumber("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/status",
                        "voluntary_ctxt_switches");
}

// --- the sessions ------------------------------------------------------------------------------

struct Session {
    std::string name;
    std::unique_ptr<test::HerdrStandIn> standIn = std::make_unique<test::HerdrStandIn>();
    std::vector<std::uint64_t> revisions = std::vector<std::uint64_t>(panesPerSession, 1);

    void publishSnapshot() { standIn->setSnapshot(bench::workingSnapshot(name, revisions)); }
    std::string paneID(std::size_t index) const { return name + "-p" + std::to_string(index); }
};

// Moves output and status on a thread of its own, once a second, as herdr would while agents work.
class EventFeeder {
public:
    EventFeeder(std::vector<Session> &sessions, bool announces) : m_sessions(sessions), m_announces(announces)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~EventFeeder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    std::chrono::nanoseconds cpuTime()
    {
        clockid_t clock{};
        if (::pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0)
            return std::chrono::nanoseconds(0);
        return threadCPU(clock);
    }
    std::size_t pushed() const { return m_pushed; }
    std::size_t delivered() const { return m_delivered; }

private:
    void run()
    {
        std::size_t turn = 0;
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, 1s, [this] { return m_stopping; })) {
            lock.unlock();
            for (Session &session : m_sessions) {
                for (std::size_t step = 0; step < panesChangedPerSecond; ++step) {
                    const std::size_t index = (turn * panesChangedPerSecond + step) % panesPerSession;
                    ++session.revisions[index];
                    push(session, "pane_agent_status_changed",
                         JSONValue::object({{"pane_id", session.paneID(index)},
                                            {"agent_status", "working"},
                                            {"agent", index % 2 == 0 ? "claude" : "codex"}}));
                }
                session.publishSnapshot();
                if (!m_announces)
                    continue;
                const std::size_t announced = (turn * panesChangedPerSecond) % panesPerSession;
                const JSONValue snapshot = session.standIn->snapshot();
                const JSONValue *pane = snapshot.member("panes")->element(static_cast<std::int64_t>(announced));
                push(session, "pane_agent_detected", JSONValue::object({{"pane", *pane}}));
            }
            ++turn;
            lock.lock();
        }
    }

    void push(Session &session, std::string event, JSONValue data)
    {
        m_delivered += session.standIn->pushEvent(std::move(event), std::move(data));
        ++m_pushed;
    }

    std::vector<Session> &m_sessions;
    const bool m_announces;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<std::size_t> m_pushed{0};
    std::atomic<std::size_t> m_delivered{0};
    std::thread m_thread;
};

bench::AppBenchEnvironment *environment = nullptr;

struct Seen {
    std::size_t sessions = 0;
    std::size_t connected = 0;
    std::size_t panes = 0;
};

Seen seenBy(const AppDelegate &app)
{
    Seen seen;
    for (const SessionRuntime *runtime : app.viewModel()->registry().runtimes()) {
        ++seen.sessions;
        if (runtime->connection() == SessionRuntime::Connection::connected)
            ++seen.connected;
        seen.panes += runtime->store().panes().size();
    }
    return seen;
}

std::size_t snapshotRequests(const std::vector<Session> &sessions)
{
    std::size_t count = 0;
    for (const Session &session : sessions)
        count += session.standIn->receivedRequests("session.snapshot").size();
    return count;
}

std::chrono::nanoseconds standInCPU(const std::vector<Session> &sessions, EventFeeder &feeder)
{
    std::chrono::nanoseconds total = feeder.cpuTime();
    for (const Session &session : sessions)
        total += session.standIn->threadCPUTime();
    return total;
}

void BM_AppIdleWithTenSessions(benchmark::State &state)
{
    std::vector<Session> sessions(sessionCount);
    std::vector<std::string> names;
    std::vector<std::string> sockets;
    for (std::size_t index = 0; index < sessionCount; ++index) {
        sessions[index].name = index == 0 ? "default" : "work" + std::to_string(index);
        sessions[index].publishSnapshot();
        names.push_back(sessions[index].name);
        sockets.push_back(sessions[index].standIn->socketPath());
    }
    test::FakeHerdr herdr;
    herdr.setSessionsJSON(bench::sessionListing(names, sockets));

    AppDelegate::Dependencies deps = environment->dependencies(herdr);
    deps.trayIcon = QSystemTrayIcon::isSystemTrayAvailable();
    auto delegate = std::make_unique<AppDelegate>(AppLaunchMode::normal(), std::move(deps));
    delegate->applicationDidFinishLaunching();
    EventFeeder feeder(sessions, state.range(0) != 0);

    const bool discovered = bench::spinUntil(
        [&] {
            const Seen seen = seenBy(*delegate);
            return seen.connected == sessionCount && seen.panes == sessionCount * panesPerSession;
        },
        discoveryLimit);
    if (!discovered) {
        const Seen seen = seenBy(*delegate);
        std::cerr << "after " << discoveryLimit.count() << " s the app shows " << seen.sessions << " sessions ("
                  << seen.connected << " connected) and " << seen.panes << " panes; measuring anyway\n";
    }
    bench::spinUntil([] { return false; }, settleTime);

    for (auto _ : state) {
        const std::size_t snapshotsBefore = snapshotRequests(sessions);
        const std::size_t pushedBefore = feeder.pushed();
        const std::size_t deliveredBefore = feeder.delivered();
        const double wakeupsBefore = mainThreadWakeups();
        const auto standInBefore = standInCPU(sessions, feeder);
        const auto mainBefore = threadCPU(CLOCK_THREAD_CPUTIME_ID);
        const auto processBefore = processCPU();
        resetPeakResident();
        const auto wallBefore = std::chrono::steady_clock::now();

        QEventLoop loop;
        QTimer::singleShot(idleWindow, &loop, &QEventLoop::quit);
        loop.exec();

        const auto wall = std::chrono::steady_clock::now() - wallBefore;
        const auto process = processCPU() - processBefore;
        const auto main = threadCPU(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
        const auto standIn = standInCPU(sessions, feeder) - standInBefore;
        const double seconds = Seconds(wall).count();
        const auto percent = [seconds](std::chrono::nanoseconds spent) {
            return 100.0 * Seconds(spent).count() / seconds;
        };
        state.SetIterationTime(seconds);
        state.counters["app_cpu_pct"] = percent(process - standIn);
        state.counters["process_cpu_pct"] = percent(process);
        state.counters["main_cpu_pct"] = percent(main);
        state.counters["standin_cpu_pct"] = percent(standIn);
        state.counters["main_wakeups_s"] = (mainThreadWakeups() - wakeupsBefore) / seconds;
        state.counters["snapshots_s"] = static_cast<double>(snapshotRequests(sessions) - snapshotsBefore) / seconds;
        state.counters["events_s"] = static_cast<double>(feeder.pushed() - pushedBefore) / seconds;
        state.counters["delivered_s"] = static_cast<double>(feeder.delivered() - deliveredBefore) / seconds;
    }
    state.counters["rss_mb"] = megabytes("VmRSS");
    state.counters["rss_anon_mb"] = megabytes("RssAnon");
    state.counters["peak_rss_mb"] = megabytes("VmHWM");
    const Seen seen = seenBy(*delegate);
    state.counters["sessions"] = static_cast<double>(seen.sessions);
    state.counters["panes"] = static_cast<double>(seen.panes);
    state.SetLabel(environment->platform());

    bench::AppBenchEnvironment::tearDown(delegate);
}
BENCHMARK(BM_AppIdleWithTenSessions)
    ->ArgName("announce")
    ->Arg(0)
    ->Arg(1)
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
