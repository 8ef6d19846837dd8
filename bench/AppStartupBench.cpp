// Start-up to the pill shown: from building the AppDelegate to the vadoz panel exposed on the display
// with the pill painted into it, as the real entry point starts the app (production dependencies,
// herdr found on the PATH, one running session of 20 panes). Goal: under 300 ms (Release, Xvfb).
//
// Timed per launch, with the shut-down of the previous launch outside the time. The first launch of
// the process (QApplication built just before, nothing warm yet) is reported on its own, and once
// more counting the QApplication's construction, since a real start pays for both.
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "bench/support/AppBenchEnvironment.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::seconds showLimit{10};

// Notes when a vadoz panel's window is exposed and its pill painted; the time it notes is after
// both events were handled (the paint lands inside the expose's handling on xcb).
class PillShownWatch final : public QObject {
public:
    PillShownWatch() { qApp->installEventFilter(this); }
    ~PillShownWatch() override { qApp->removeEventFilter(this); }

    void reset()
    {
        m_exposed = false;
        m_painted = false;
        m_shownAt.reset();
    }
    const std::optional<SteadyClock::time_point> &shownAt() const { return m_shownAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed() && isPanelWindow(window))
                m_exposed = true;
        } else if (event->type() == QEvent::Paint && qobject_cast<VadozRootView *>(watched)) {
            m_painted = true;
        }
        if (m_exposed && m_painted && !m_noted) {
            m_noted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_noted = false;
                    if (m_exposed && m_painted && !m_shownAt)
                        m_shownAt = SteadyClock::now();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static bool isPanelWindow(const QWindow *window)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<VadozPanel *>(widget) && widget->windowHandle() == window)
                return true;
        return false;
    }

    bool m_exposed = false;
    bool m_painted = false;
    bool m_noted = false;
    std::optional<SteadyClock::time_point> m_shownAt;
};

struct Scene {
    test::HerdrStandIn standIn;
    test::FakeHerdr herdr;
    Scene()
    {
        standIn.setSnapshot(bench::workingSnapshot("default", std::vector<std::uint64_t>(20, 1)));
        herdr.setSessionsJSON(bench::sessionListing({"default"}, {standIn.socketPath()}));
    }
};

bench::AppBenchEnvironment *environment = nullptr;
Scene *scene = nullptr;
PillShownWatch *watch = nullptr;

struct Launch {
    std::optional<double> shownMilliseconds;
    double launchedMilliseconds = 0;
};

// One start of the app up to the pill shown; the app is left running in `delegate`.
Launch launchUntilShown(std::unique_ptr<AppDelegate> &delegate, SteadyClock::time_point start,
                        std::vector<std::pair<std::string, double>> *steps = nullptr)
{
    watch->reset();
    AppDelegate::Dependencies deps = environment->dependencies(scene->herdr);
    deps.trayIcon = QSystemTrayIcon::isSystemTrayAvailable();
    if (steps)
        deps.journal = [steps, start](std::string_view step) {
            steps->emplace_back(step, std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        };
    delegate = std::make_unique<AppDelegate>(AppLaunchMode::normal(), std::move(deps));
    delegate->applicationDidFinishLaunching();
    Launch launch;
    launch.launchedMilliseconds = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    if (bench::spinUntil([] { return watch->shownAt().has_value(); }, showLimit))
        launch.shownMilliseconds = std::chrono::duration<double, std::milli>(*watch->shownAt() - start).count();
    return launch;
}

std::optional<double> firstLaunchMilliseconds;
std::optional<double> firstLaunchWithApplicationMilliseconds;

void BM_StartUpToPillShown(benchmark::State &state)
{
    double launched = 0;
    for (auto _ : state) {
        std::unique_ptr<AppDelegate> delegate;
        const Launch launch = launchUntilShown(delegate, SteadyClock::now());
        bench::AppBenchEnvironment::tearDown(delegate);
        if (!launch.shownMilliseconds) {
            state.SkipWithError("the pill was not shown within 10 s");
            return;
        }
        state.SetIterationTime(*launch.shownMilliseconds / 1000.0);
        launched += launch.launchedMilliseconds;
    }
    state.counters["launched_ms"] = benchmark::Counter(launched, benchmark::Counter::kAvgIterations);
    if (firstLaunchMilliseconds)
        state.counters["first_ms"] = *firstLaunchMilliseconds;
    if (firstLaunchWithApplicationMilliseconds)
        state.counters["first_with_qapp_ms"] = *firstLaunchWithApplicationMilliseconds;
    state.SetLabel(environment->platform());
}
BENCHMARK(BM_StartUpToPillShown)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velquin

int main(int argc, char **argv)
{
    using namespace velquin;
    std::signal(SIGPIPE, SIG_IGN);
    bench::AppBenchEnvironment benchEnvironment;
    environment = &benchEnvironment;

    const SteadyClock::time_point beforeApplication = SteadyClock::now();
    QApplication application(argc, argv);
    const double applicationMilliseconds =
        std::chrono::duration<double, std::milli>(SteadyClock::now() - beforeApplication).count();
    QApplication::setQuitOnLastWindowClosed(false);
    Scene benchScene;
    scene = &benchScene;
    PillShownWatch pillWatch;
    watch = &pillWatch;

    // The first launch of the process, before any benchmark run warms anything.
    {
        const SteadyClock::time_point start = SteadyClock::now();
        std::unique_ptr<AppDelegate> delegate;
        std::vector<std::pair<std::string, double>> steps;
        const Launch launch = launchUntilShown(delegate, start, &steps);
        bench::AppBenchEnvironment::tearDown(delegate);
        // Where the first start spends its time: each step of start-up (then of shut-down), ended
        // that many ms after the start.
        std::cerr << "first launch, steps ended at (ms):";
        for (const auto &[step, milliseconds] : steps)
            std::cerr << " " << step << "=" << milliseconds;
        std::cerr << "\n";
        if (launch.shownMilliseconds) {
            firstLaunchMilliseconds = launch.shownMilliseconds;
            // The scene set up in between is not part of a start.
            firstLaunchWithApplicationMilliseconds = applicationMilliseconds + *launch.shownMilliseconds;
        }
    }

    return bench::runBenchmarks(argc, argv);
}
