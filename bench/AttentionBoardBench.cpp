// The overview's read of 200 agents in one session: the attention board and the display snapshot,
// as the overview rebuilds them every second. The runtime has polled once through an in-memory
// herdr (20 blocked panes with their prompts read, orchestrators with workers), so what is timed
// is the model's own work over the runtime's state. Goal: under 2 milliseconds for both.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "bench/support/InMemoryHerdr.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace velquin;

constexpr int paneCount = 200;

// Every tenth pane blocked; panes 5, 15, 25, ... work for the pane before them.
JSONValue snapshot()
{
    Snapshot snapshot;
    for (int index = 0; index < paneCount; ++index) {
        PaneInfo pane;
        pane.paneID = "p" + std::to_string(index);
        pane.terminalID = "term-" + pane.paneID;
        pane.workspaceID = "ws" + std::to_string(index % 4);
        pane.tabID = "tab" + std::to_string(index % 40);
        pane.agentStatus =
            index % 10 == 0 ? AgentStatus::blocked : (index % 3 == 0 ? AgentStatus::idle : AgentStatus::working);
        pane.revision = 1;
        pane.agent = index % 2 == 0 ? "claude" : "codex";
        pane.cwd = "/home/dev/projects/service-" + std::to_string(index % 7);
        if (index % 10 == 5)
            pane.tokens = std::map<std::string, std::string>{{"nh_parent", "p" + std::to_string(index - 1)}};
        snapshot.panes.push_back(pane);
    }
    return JSONValue::object({{"snapshot", snapshot.encode()}});
}

void BM_BoardAndDisplaySnapshot(benchmark::State &state)
{
    auto herdr = std::make_shared<bench::InstantHerdr>();
    herdr->snapshot = snapshot();
    const std::unique_ptr<VadozViewModel> owned = bench::inMemoryModel(herdr);
    VadozViewModel &model = *owned;
    const TimePoint now = bench::FixedClock().now();
    bench::runRound(*model.registry().runtimes().front());
    model.toggleRootExpansion(AgentRef{"local:work", "p4"});

    std::size_t rows = 0;
    for (auto _ : state) {
        const AttentionBoard board = model.attentionBoard(now);
        const VadozDisplaySnapshot display = model.displaySnapshot(now);
        rows = board.needsYou.size() + board.grace.size() + board.rest.size();
        benchmark::DoNotOptimize(display.items.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BoardAndDisplaySnapshot)->Unit(benchmark::kMicrosecond);

// 0: the attention list, 1: the board, 2: the display snapshot, 3: the board from a ready list.
void BM_Parts(benchmark::State &state)
{
    auto herdr = std::make_shared<bench::InstantHerdr>();
    herdr->snapshot = snapshot();
    const std::unique_ptr<VadozViewModel> owned = bench::inMemoryModel(herdr);
    VadozViewModel &model = *owned;
    const TimePoint now = bench::FixedClock().now();
    bench::runRound(*model.registry().runtimes().front());
    const int which = static_cast<int>(state.range(0));
    // The board's own work, over an attention list built beforehand.
    const std::vector<InteractionAttentionDisplayModel> items = model.attentionItems(now);
    const std::vector<SessionView> sessions = {SessionView::of(*model.registry().runtimes().front())};
    const auto expanded = [](const AgentRef &) { return false; };
    for (auto _ : state) {
        if (which == 0) {
            const auto items = model.attentionItems(now);
            benchmark::DoNotOptimize(items.data());
        } else if (which == 1) {
            const auto board = model.attentionBoard(now);
            benchmark::DoNotOptimize(board.rest.data());
        } else if (which == 3) {
            const auto board = AttentionBoard::build(items, sessions, expanded, now);
            benchmark::DoNotOptimize(board.rest.data());
        } else {
            const auto display = model.displaySnapshot(now);
            benchmark::DoNotOptimize(display.items.data());
        }
    }
}
BENCHMARK(BM_Parts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
