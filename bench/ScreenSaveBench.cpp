// Screen-save publishing: one pass's projection of 200 agents into the status file, and the same
// pass with the file's encoding and atomic write (which the publisher does on its worker thread,
// so the main thread pays the projection alone). Goal in Release: the projection under 1 ms.

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "VelquinApp/ScreenSave/ScreenSaveFileWriters.h"
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using namespace velquin;

// The inputs vary with the index, so the same count and time give the same rows. With 200 rows, 67
// are remote (0, 3, ... 198) and each status value from 0 to 4 occurs 40 times.
std::vector<InteractionAttentionDisplayModel> rows(int count, TimePoint now)
{
    std::vector<InteractionAttentionDisplayModel> result;
    for (int index = 0; index < count; ++index) {
        InteractionAttentionDisplayModel::Input input;
        input.paneID = "p" + std::to_string(index);
        input.sessionID = index % 3 == 0 ? "ssh:build-box/default" : "local:default";
        if (index % 3 == 0)
            input.sessionLabel = "build-box";
        input.isRemote = index % 3 == 0;
        input.taskTitle = "Refactor the session registry and its discovery loop, part " + std::to_string(index);
        input.agentName = index % 2 == 0 ? "claude" : "codex";
        input.modelName = "opus";
        input.workspaceLabel = "velquin";
        input.tabTitle = "tab " + std::to_string(index % 7);
        input.status = static_cast<RollupStatus>(index % 5);
        // Ages spread out by 13 seconds a row: row 0 became active now, row 199 became active 2587
        // seconds ago.
        input.activeSince = now - std::chrono::seconds(index * 13);
        input.now = now;
        result.emplace_back(input);
    }
    return result;
}

void BM_ScreenSaveProjection(benchmark::State &state)
{
    const TimePoint now = std::chrono::system_clock::now();
    // Built once before the loop, so the cost of making the rows stays out of the measured time.
    const std::vector<InteractionAttentionDisplayModel> items = rows(200, now);
    for (auto _ : state) {
        ScreenSaveSnapshot snapshot = screenSaveSnapshot(items, SessionRuntime::Connection::connected, now);
        // Without this the compiler could drop the unused snapshot, and the work that made it.
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ScreenSaveProjection)->Unit(benchmark::kMicrosecond);

void BM_ScreenSaveProjectionAndWrite(benchmark::State &state)
{
    std::string folder = "/tmp/velquin-bench-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and folder then holds the real path.
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const ScreenSaveSnapshotWriter writer{std::filesystem::path(folder) / "velquin" / "screensaver-status.json"};
    const TimePoint now = std::chrono::system_clock::now();
    const std::vector<InteractionAttentionDisplayModel> items = rows(200, now);
    for (auto _ : state)
        writer.write(screenSaveSnapshot(items, SessionRuntime::Connection::connected, now));
    // Runs after the timed loop and takes the written status file away together with its folder.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScreenSaveProjectionAndWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
