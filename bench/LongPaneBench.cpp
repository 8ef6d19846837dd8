// A blocked pane with a long history, re-read while its card is open: the CPU time of the main
// thread per read (both pane.read requests through HerdrClient, then everything done with the texts
// until the prompt and its fingerprint are in hand), and the wall time of the read. The pane holds
// Claude's small Bash approval under about 1 MB or 256 KB of short output lines, or with a command
// of that many lines inside it, beside a pane of one screenful. Goal: a long pane's read costs the
// main thread at most about twice a screenful's, and never a stall over 50 ms. CardPerRebuild is what
// the card derives from such a prompt each time the panel's state is rebuilt.
// Iteration times are main-thread CPU times; real_ms is the wall time of the read.

#include "HerdrClient/Prompts/OmittedQuestionStart.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/State/HardFloorClassifier.h"
#include "HerdrClient/Support/Text/BoundedLines.h"
#include "bench/support/ProviderReads.h"
#include "bench/support/QtBenchmarkMain.h"
#include "bench/support/ThreadCPUTime.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velquin;
using text::LineBounds;

std::string rule(std::string_view glyph)
{
    std::string line;
    for (int column = 0; column < 120; ++column)
        line += glyph;
    return line + "\n";
}

// About `bytes` of short lines, each one as a build log prints it.
std::string outputLines(std::size_t bytes, std::string_view indent)
{
    std::string lines;
    for (std::size_t index = 0; lines.size() < bytes; ++index)
        lines += std::string(indent) + "ok " + std::to_string(index) + "\n";
    return lines;
}

std::string approval(std::string_view command)
{
    return rule("\u2500") + " Bash command\n Run the long check\n\n" + rule("\u254c") + std::string(command) +
           rule("\u254c") +
           "\n Do you want to proceed?\n \u276f 1. Yes\n   2. Yes, and don't ask again for make commands in "
           "/tmp/project\n   3. No\n\n tab to amend \u00b7 esc to cancel\n";
}

const std::string banner = " \u2590\u259b\u2588\u2588\u2588\u259c\u258c   Claude Code v2.1.351\n\n"
                           "\u276f Run the long check\n\n\u25cf Running the long check\n";

// Claude's approval below `bytes` of output (or one screenful when 0).
std::string paneWithHistory(std::size_t bytes)
{
    return banner + outputLines(bytes, "  ") + "\n" + approval(" make check\n");
}

// Claude's approval of a command of `bytes` of lines.
std::string paneWithLongCommand(std::size_t bytes)
{
    return banner + "\n" + approval(" make check\n" + outputLines(bytes, " echo "));
}

// The visible read is the last screenful, with its colour codes.
std::string lastScreen(const std::string &pane)
{
    std::size_t start = pane.size();
    for (int line = 0; line < 41 && start > 0; ++line)
        start = pane.rfind('\n', start - 1);
    return "\x1b[0m" + pane.substr(start == std::string::npos ? 0 : start + 1);
}

void readThroughTheProvider(benchmark::State &state, const std::string &pane)
{
    const std::string detectionReply = bench::paneReadReply(pane);
    const std::string visibleReply = bench::paneReadReply(lastScreen(pane));
    bench::timeReadsThroughTheProvider(state, [&](const std::string &request) {
        return request.find("\"detection\"") != std::string::npos ? detectionReply : visibleReply;
    });
    state.counters["pane_kB"] = static_cast<double>(pane.size()) / 1000;
}

// What the card derives from the prompt each time the panel's state is rebuilt: the fingerprint
// that guards a press, the hard-floor check (which words the cut notice) and the omitted start of
// a question.
void derivedForTheCard(benchmark::State &state, const std::string &pane)
{
    const ScreenAdapterInput input{.paneID = "%3",
                                   .agentID = "claude",
                                   .detectionText = text::boundedLines(pane),
                                   .visibleANSIText = lastScreen(pane),
                                   .paneRevision = 1,
                                   .currentTabLabel = std::nullopt};
    PendingInteraction prompt = ScreenAdapterRegistry::standard().parse(input);
    prompt.evidence.cutAbove = pane.size() > LineBounds::paneText().maxTotalBytes;
    for (auto _ : state) {
        const double cpuStarted = bench::threadCPUSeconds();
        InteractionFingerprint fingerprint = prompt.fingerprint();
        std::optional<HardFloorVerdict> verdict = HardFloor::classify(prompt, std::nullopt, "project");
        std::optional<InteractionOmission> omitted = omittedQuestionStart(prompt);
        benchmark::DoNotOptimize(fingerprint);
        benchmark::DoNotOptimize(verdict);
        benchmark::DoNotOptimize(omitted);
        state.SetIterationTime(bench::threadCPUSeconds() - cpuStarted);
    }
}

void historyAbove(benchmark::State &state)
{
    readThroughTheProvider(state, paneWithHistory(static_cast<std::size_t>(state.range(0))));
}

void commandInside(benchmark::State &state)
{
    readThroughTheProvider(state, paneWithLongCommand(static_cast<std::size_t>(state.range(0))));
}

void cardOfHistoryAbove(benchmark::State &state)
{
    derivedForTheCard(state, paneWithHistory(static_cast<std::size_t>(state.range(0))));
}

void cardOfCommandInside(benchmark::State &state)
{
    derivedForTheCard(state, paneWithLongCommand(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(historyAbove)
    ->Name("MainThreadPerRead/HistoryAbove")
    ->Arg(0)
    ->Arg(256 * 1024)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(commandInside)
    ->Name("MainThreadPerRead/CommandInside")
    ->Arg(0)
    ->Arg(256 * 1024)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK(cardOfHistoryAbove)
    ->Name("CardPerRebuild/HistoryAbove")
    ->Arg(0)
    ->Arg(256 * 1024)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(cardOfCommandInside)
    ->Name("CardPerRebuild/CommandInside")
    ->Arg(0)
    ->Arg(256 * 1024)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
