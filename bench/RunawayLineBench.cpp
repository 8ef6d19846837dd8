// A blocked pane whose question is one line of a megabyte, re-read while its card is open: the CPU
// time of the main thread per re-read (both pane.read requests through HerdrClient, bounding and
// prompt parsing with its fingerprint), against parsing the whole unbounded screen, as every
// re-read did before pane text was bounded. Goal: under 100 ms per re-read.
// Iteration times are main-thread CPU times; real_ms is the wall time of the re-read.

#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "bench/support/ProviderReads.h"
#include "bench/support/QtBenchmarkMain.h"
#include "bench/support/ThreadCPUTime.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velquin;

// Claude's one-question prompt with the question grown to `questionBytes`.
std::string screenWithQuestion(std::size_t questionBytes)
{
    std::string screen =
        " \u2590\u259b\u2588\u2588\u2588\u259c\u258c   Claude Code\n\n\u276f Ask me what you need to know\n";
    for (int line = 0; line < 20; ++line)
        screen += '\n';
    screen += std::string(120, '-') + "\n  Ask \u00b7 Database\n\n  Which database ";
    for (std::size_t filled = 0; filled < questionBytes; filled += 12)
        screen += "should we use";
    screen += "?\n  \u276f 1. PostgreSQL\n       A server of its own\n    2. SQLite\n       Nothing to run\n"
              "    3. Type something else\n\n  \u2191/\u2193 to navigate \u00b7 enter to select \u00b7 esc to cancel\n";
    return screen;
}

void rereadThroughTheProvider(benchmark::State &state)
{
    const std::string reply = bench::paneReadReply(screenWithQuestion(static_cast<std::size_t>(state.range(0))));
    bench::timeReadsThroughTheProvider(state, [&reply](const std::string &) { return reply; });
}

// The parse and fingerprint of the whole screen, as a re-read did them before.
void parseTheWholeScreen(benchmark::State &state)
{
    const std::string screen = screenWithQuestion(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const double cpuStarted = bench::threadCPUSeconds();
        const ScreenAdapterInput input{.paneID = "%3",
                                       .agentID = "claude",
                                       .detectionText = screen,
                                       .visibleANSIText = screen,
                                       .paneRevision = 1,
                                       .currentTabLabel = std::nullopt};
        PendingInteraction read = ScreenAdapterRegistry::standard().parse(input);
        InteractionFingerprint fingerprint = read.fingerprint();
        benchmark::DoNotOptimize(fingerprint);
        state.SetIterationTime(bench::threadCPUSeconds() - cpuStarted);
    }
}

BENCHMARK(rereadThroughTheProvider)
    ->Name("MainThreadPerReread")
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(parseTheWholeScreen)
    ->Name("ParseTheWholeScreen")
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
