// One poll round of a session runtime for a session of 200 panes, 20 of them blocked: the snapshot
// reply decoded, the pane store reconciled, attention evaluated, and the interaction and pane
// activity coordinators reconciled. herdr is an in-memory sender that answers
// at once, so the round is the runtime's own main-thread work. Each round's snapshot differs from
// the previous one in one working pane's revision, as a poll after output does; the blocked panes'
// prompts were read before timing starts, so they are not read again. Goal: under 3 milliseconds.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace velquin;

constexpr int paneCount = 200;
constexpr int blockedEvery = 10;

class SteppedClock final : public Clock {
public:
    TimePoint now() const override { return time; }
    TimePoint time = TimePoint(std::chrono::seconds(1'800'000'000));
};

// Answers every request at once: the current snapshot, and one Claude-style approval per read.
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

JSONValue snapshotWithRevision(std::uint64_t revision)
{
    Snapshot snapshot;
    for (int index = 0; index < paneCount; ++index) {
        PaneInfo pane;
        pane.paneID = "p" + std::to_string(index);
        pane.terminalID = "term-" + pane.paneID;
        pane.workspaceID = "ws" + std::to_string(index % 4);
        pane.tabID = "tab" + std::to_string(index % 40);
        pane.agentStatus = index % blockedEvery == 0 ? AgentStatus::blocked
                                                     : (index % 3 == 0 ? AgentStatus::idle : AgentStatus::working);
        pane.revision = index == 1 ? revision : 1;
        pane.agent = index % 2 == 0 ? "claude" : "codex";
        pane.cwd = "/home/dev/projects/service-" + std::to_string(index % 7);
        pane.title = "agent " + pane.paneID;
        snapshot.panes.push_back(pane);
    }
    return JSONValue::object({{"snapshot", snapshot.encode()}});
}

// Runs the round; it finishes without the event loop when herdr answers at once.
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

void BM_PollRound(benchmark::State &state)
{
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "velquin-bench-no-home";
    auto clock = std::make_shared<SteppedClock>();
    auto herdr = std::make_shared<InstantHerdr>();
    SessionRuntime::Services services;
    services.clock = clock;
    services.sleeper = std::make_shared<TimerSleeper>();
    services.requests = herdr;
    services.terminal = std::make_shared<NoTerminal>();
    services.ordwenDirectory = nowhere;
    services.homeDirectory = nowhere;
    SessionDescriptor session{SessionDescriptor::Kind::local("work"), "/nonexistent/herdr.sock", false, true};
    auto client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket("/nonexistent/herdr.sock"),
                                                SessionRuntime::requestTimeoutSeconds);
    SessionRuntime runtime(session, client, services);

    // The first round reads the 20 prompts; the timed rounds find them current.
    JSONValue snapshots[2] = {snapshotWithRevision(2), snapshotWithRevision(3)};
    herdr->snapshot = snapshotWithRevision(1);
    runRound(runtime);
    if (runtime.attention().blockedPaneIDs().size() != paneCount / blockedEvery)
        throw std::logic_error("the session should show 20 blocked panes");

    std::size_t turn = 0;
    for (auto _ : state) {
        clock->time += std::chrono::seconds(1);
        herdr->snapshot = snapshots[turn];
        turn ^= 1;
        runRound(runtime);
        QCoreApplication::processEvents();
    }
    state.counters["blocked"] = static_cast<double>(runtime.attention().blockedPaneIDs().size());
}
BENCHMARK(BM_PollRound)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
