// Opening the overview over 1,000 and 5,000 agents: the display snapshot, the surface shown (the
// attention board built and placed), laid out and painted once, all on the main thread. The
// runtime has polled once through an in-memory herdr (every tenth pane blocked with its prompt
// read, orchestrators with workers, every pane in a folder of its own), so what is timed is what
// the person waits for when the panel opens. Goals in Release: under 100 ms at 1,000 agents and
// under 300 ms at 5,000, and under 150 MB resident with the overview open at 5,000.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/Expanded/VadozOverviewSurface.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"
#include "bench/support/InMemoryHerdr.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

using namespace velquin;

// Every tenth pane blocked; panes 5, 15, 25, ... work for the pane before them.
JSONValue snapshot(int paneCount)
{
    Snapshot snapshot;
    for (int index = 0; index < paneCount; ++index) {
        PaneInfo pane;
        pane.paneID = "p" + std::to_string(index);
        pane.terminalID = "term-" + pane.paneID;
        pane.workspaceID = "ws" + std::to_string(index % 40);
        pane.tabID = "tab" + std::to_string(index % 400);
        pane.agentStatus =
            index % 10 == 0 ? AgentStatus::blocked : (index % 3 == 0 ? AgentStatus::idle : AgentStatus::working);
        pane.revision = 1;
        pane.agent = index % 2 == 0 ? "claude" : "codex";
        pane.cwd = "/nonexistent/velquin-bench/agents/task-" + std::to_string(index);
        if (index % 10 == 5)
            pane.tokens = std::map<std::string, std::string>{{"nh_parent", "p" + std::to_string(index - 1)}};
        snapshot.panes.push_back(pane);
    }
    return JSONValue::object({{"snapshot", snapshot.encode()}});
}

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One session of `paneCount` agents, polled once.
struct Watched {
    std::unique_ptr<VadozViewModel> model;

    explicit Watched(int paneCount)
    {
        auto herdr = std::make_shared<bench::InstantHerdr>();
        herdr->snapshot = snapshot(paneCount);
        model = bench::inMemoryModel(herdr);
        bench::runRound(*model->registry().runtimes().front());
        model->toggleRootExpansion(AgentRef{"local:work", "p4"});
        model->setPresentation(VadozPresentation::overview());
    }
};

// The model's display state of the overview, built as at the end of an event-loop turn.
void publish(VadozViewModel &model)
{
    model.refreshClock();
    QCoreApplication::sendPostedEvents();
}

// The panel's card: 520 wide, as tall as a large screen allows.
struct OpenOverview {
    QWidget root;
    VadozOverviewSurface *surface;
    QImage frame{520, 900, QImage::Format_ARGB32_Premultiplied};

    OpenOverview(VadozViewModel &model, ViewTimers &timers)
    {
        root.setAttribute(Qt::WA_DontShowOnScreen);
        root.resize(frame.size());
        auto *stack = new QVBoxLayout(&root);
        stack->setContentsMargins(0, 0, 0, 0);
        publish(model);
        surface = new VadozOverviewSurface(model, model, model, timers, &root);
        stack->addWidget(surface);
        surface->setSnapshot(model.state()->snapshot);
        root.show();
        paint();
    }

    void paint()
    {
        root.layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        root.render(&frame);
    }
};

void BM_OpenOverview(benchmark::State &state)
{
    Watched watched(static_cast<int>(state.range(0)));
    QtViewTimers timers;
    for (auto _ : state) {
        auto open = std::make_unique<OpenOverview>(*watched.model, timers);
        benchmark::DoNotOptimize(open->frame.constBits());
        state.PauseTiming();
        open.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const OpenOverview open(*watched.model, timers);
    state.counters["resident_MB"] = residentMegabytes();
    state.counters["widgets"] = static_cast<double>(open.root.findChildren<QWidget *>().size());
}
BENCHMARK(BM_OpenOverview)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The open overview's once-a-second refresh: a new display snapshot and board, placed and painted.
void BM_OverviewSecondTick(benchmark::State &state)
{
    Watched watched(static_cast<int>(state.range(0)));
    QtViewTimers timers;
    OpenOverview open(*watched.model, timers);
    for (auto _ : state) {
        publish(*watched.model);
        open.surface->setSnapshot(watched.model->state()->snapshot);
        open.paint();
        benchmark::DoNotOptimize(open.frame.constBits());
    }
    state.counters["resident_MB"] = residentMegabytes();
}
BENCHMARK(BM_OverviewSecondTick)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The model's share of a refresh: the display snapshot and the attention board.
void BM_OverviewModelReads(benchmark::State &state)
{
    Watched watched(static_cast<int>(state.range(0)));
    const TimePoint now = watched.model->now();
    for (auto _ : state) {
        const VadozDisplaySnapshot display = watched.model->displaySnapshot(now);
        const AttentionBoard board = watched.model->attentionBoard(now);
        benchmark::DoNotOptimize(display.items.data());
        benchmark::DoNotOptimize(board.rest.data());
    }
}
BENCHMARK(BM_OverviewModelReads)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return velquin::bench::runBenchmarksInQtApplication<QApplication>(argc, argv);
}
