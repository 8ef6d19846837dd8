// The overview's read of 200 agents in one session: the attention board and the display snapshot,
// as the overview rebuilds them every second. The runtime has polled once through an in-memory
// herdr (20 blocked panes with their prompts read, orchestrators with workers), so what is timed
// is the model's own work over the runtime's state. Goal: under 2 milliseconds for both.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace velquin;

constexpr int paneCount = 200;

class FixedClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::seconds(1'800'000'000)); }
};

class InstantHerdr final : public RequestSending {
public:
    JSONValue snapshot;

    Task<JSONValue> request(std::string method, JSONValue, std::string) override
    {
        if (method == "session.snapshot")
            co_return snapshot;
        if (method == "pane.read")
            co_return JSONValue::object(
                {{"read", JSONValue::object({{"format", "text"},
                                             {"text", "Bash command\n\n  npm run test\n\nDo you want to proceed?\n"
                                                      "\u276F 1. Yes\n  2. No\n"}})}});
        co_return JSONValue::object({{"ok", true}});
    }
};

class NoTerminal final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override
    {
        co_return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    }
};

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

void runRound(SessionRuntime &runtime)
{
    bool done = false;
    auto driver = [](Task<> round, bool *finished) -> Task<> {
        co_await round;
        *finished = true;
    };
    Task<> running = driver(runtime.pollOnce(), &done);
    while (!done)
        QCoreApplication::processEvents();
}

void BM_BoardAndDisplaySnapshot(benchmark::State &state)
{
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "velquin-bench-no-home";
    auto herdr = std::make_shared<InstantHerdr>();
    herdr->snapshot = snapshot();
    auto clock = std::make_shared<FixedClock>();
    VadozViewModel::Options options;
    options.clock = clock;
    options.registry.runtimeServices.clock = clock;
    options.registry.runtimeServices.sleeper = std::make_shared<TimerSleeper>();
    options.registry.runtimeServices.requests = herdr;
    options.registry.runtimeServices.terminal = std::make_shared<NoTerminal>();
    options.registry.runtimeServices.ordwenDirectory = nowhere;
    options.registry.runtimeServices.homeDirectory = nowhere;
    options.registry.privateFolder = (std::filesystem::temp_directory_path() / "velquin-bench-rt").string();
    VadozViewModel model(std::nullopt, std::move(options));
    const std::string socket = "/nonexistent/herdr.sock";
    model.registry().apply(
        {ResolvedSession{SessionDescriptor{SessionDescriptor::Kind::local("work"), socket, false, true},
                         HerdrEndpoint::unixSocket(socket)}});
    if (model.registry().runtimes().size() != 1)
        throw std::logic_error("the model should watch one session");
    runRound(*model.registry().runtimes().front());
    model.toggleRootExpansion(AgentRef{"local:work", "p4"});

    const TimePoint now = clock->now();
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
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "velquin-bench-no-home";
    auto herdr = std::make_shared<InstantHerdr>();
    herdr->snapshot = snapshot();
    auto clock = std::make_shared<FixedClock>();
    VadozViewModel::Options options;
    options.clock = clock;
    options.registry.runtimeServices.clock = clock;
    options.registry.runtimeServices.sleeper = std::make_shared<TimerSleeper>();
    options.registry.runtimeServices.requests = herdr;
    options.registry.runtimeServices.terminal = std::make_shared<NoTerminal>();
    options.registry.runtimeServices.ordwenDirectory = nowhere;
    options.registry.runtimeServices.homeDirectory = nowhere;
    options.registry.privateFolder = (std::filesystem::temp_directory_path() / "velquin-bench-rt").string();
    VadozViewModel model(std::nullopt, std::move(options));
    const std::string socket = "/nonexistent/herdr.sock";
    model.registry().apply(
        {ResolvedSession{SessionDescriptor{SessionDescriptor::Kind::local("work"), socket, false, true},
                         HerdrEndpoint::unixSocket(socket)}});
    runRound(*model.registry().runtimes().front());
    const TimePoint now = clock->now();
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
