// Prompt reading hot paths.
// - ANSI stripping of 4 MiB of styled terminal text beside a plain copy of the same bytes.
//   Goal: within 4x the copy.
// - The generic, Claude and Codex adapters' parse of a 60-line pane (the pi adapter has its own
//   benchmark). Goal: under 200 microseconds per parse.

#include "HerdrClient/Prompts/ClaudeScreenAdapter.h"
#include "HerdrClient/Prompts/CodexScreenAdapter.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using velquin::PromptClassifier;
using velquin::ScreenAdapter;
using velquin::ScreenAdapterInput;

// 4 x 1,048,576 = 4,194,304 bytes, the exact length of both the dense and the light text.
constexpr std::size_t styledSize = 4u << 20;

// 4 MiB of screen text. Dense: syntax-highlighted diff lines as a coding agent draws them,
// true-colour SGR runs, a bold sign, a hyperlink now and then and some box drawing (a sequence
// every 24 bytes or so). Light: tool output with one coloured word a line.
std::string styledText(bool dense)
{
    const std::string esc = "\x1B";
    // The samples mix two kinds of sequence. Colour runs start with ESC [ and end in m, while the
    // hyperlink starts with ESC ]8;; and ends with ESC and a backslash, so in "\\docs" the
    // backslash closes the sequence and docs is visible text. The third line has no sequence at
    // all.
    const std::vector<std::string> denseLines{
        esc + "[38;2;110;118;129m  42 " + esc + "[0m" + esc + "[1;32m+" + esc + "[0m const total = " + esc +
            "[33m\"invoice\"" + esc + "[0m; " + esc + "[2m// rounded once\u2026" + esc + "[0m\n",
        esc + "[48;2;40;40;40m \u25A1 Tests " + esc + "[0m  " + esc + "[2m\u2612 Scope" + esc + "[0m  \u2714 Submit\n",
        "  plain output line without any styling at all, as most tool output is\n",
        "see " + esc + "]8;;https://example.com/docs" + esc + "\\docs" + esc + "]8;;" + esc + "\\ for the " + esc +
            "[4mrounding rules" + esc + "[24m\n",
        esc + "[2m\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500" + esc + "[0m\n",
    };
    const std::vector<std::string> lightLines{
        "   Compiling billing-service v0.4.2 (/home/dev/projects/billing/crates/service)\n",
        "test invoices::rounding::keeps_cents_when_the_total_is_exact ... " + esc + "[32mok" + esc + "[0m\n",
        "    Finished test profile [unoptimized + debuginfo] target(s) in 14.82s\n",
    };
    const std::vector<std::string> &lines = dense ? denseLines : lightLines;
    std::string text;
    // The loop stops at the first line that reaches styledSize, so it overshoots by less than one
    // line. The sample lines are all shorter than 256 bytes, so the text is built without
    // reallocating; a longer sample would need more room here.
    text.reserve(styledSize + 256);
    for (std::size_t index = 0; text.size() < styledSize; ++index)
        text += lines[index % lines.size()];
    // Cuts the overshoot so that both texts have the same number of bytes. The cut falls wherever
    // the size lands, so the last line may be incomplete.
    text.resize(styledSize);
    return text;
}

void BM_PlainCopy(benchmark::State &state)
{
    const std::string text = styledText(true);
    for (auto _ : state) {
        // A new string is made and freed in each iteration, so the baseline includes an
        // allocation, as a stripper that returns a new string does too.
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
        // DoNotOptimize lets the buffer's address escape, and this then makes the compiler assume
        // its contents are read. Without the pair the unused copy could be removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// Argument 1: densely styled, 0: lightly styled.
void BM_StripAnsi(benchmark::State &state)
{
    const std::string text = styledText(state.range(0) != 0);
    for (auto _ : state) {
        std::string stripped = PromptClassifier::stripAnsi(text);
        benchmark::DoNotOptimize(stripped.data());
        benchmark::ClobberMemory();
    }
    // Counts the bytes read, not the shorter stripped result, so the rate compares directly with
    // that of BM_PlainCopy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StripAnsi)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The agent's earlier output: `count` lines of tool calls and prose, 120 columns wide.
std::vector<std::string> earlierOutput(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t index = 0; lines.size() < count; ++index) {
        lines.push_back("\u23FA Read src/services/billing/module" + std::to_string(index) +
                        ".ts and checked how the invoices are rounded before they are stored");
        lines.push_back("  \u23BF  Read " + std::to_string(120 + index) + " lines (ctrl+r to expand)");
        lines.push_back("");
    }
    // Rows are added in threes, so the loop can pass count by up to two. For 44 it makes 15 rounds
    // and 45 rows, and one is dropped; for 46 it makes 48 and two are dropped, which leaves a
    // "Read" row last. The loop has reached count by now, so this never pads.
    lines.resize(count);
    return lines;
}

std::string claudeScreen()
{
    // 44 rows of output and the 16 below make the 60-row pane. A row added to the prompt has to be
    // taken off this number.
    std::vector<std::string> lines = earlierOutput(44);
    std::string boxRule;
    for (int index = 0; index < 120; ++index)
        boxRule += "\u2500";
    // Option 2 wraps onto an indented second row, so three options take four rows. The three blank
    // rows at the end keep the prompt off the pane's last row.
    for (const std::string &line : std::vector<std::string>{
             boxRule,
             " Bash command",
             "",
             "   npm run test -- --coverage --testPathPattern=src/checkout",
             "   Run the checkout tests with coverage",
             "",
             " Do you want to proceed?",
             " \u276F 1. Yes",
             "   2. Yes, and don't ask again for npm run test commands in",
             "      /home/dev/projects/shop-frontend",
             "   3. No, and tell Claude what to do differently (esc)",
             "",
             " Esc to cancel \u00B7 Tab to amend",
             "",
             "",
             "",
         })
        lines.push_back(line);
    return joined(lines);
}

std::string codexScreen()
{
    // Here the prompt takes 14 rows, so 46 come before it to reach 60. Option 2 is broken inside
    // the command it quotes, after "codex-", and goes on in the next row with "core`".
    std::vector<std::string> lines = earlierOutput(46);
    for (const std::string &line : std::vector<std::string>{
             "  Would you like to run the following command?",
             "",
             "  Reason: Running the tests needs network access to fetch the test fixtures",
             "",
             "  $ cargo test -p codex-core --test all -- --test-threads=4",
             "",
             "\u203A 1. Yes, proceed (y)",
             "  2. Yes, and don't ask again for commands that start with `cargo test -p codex-",
             "     core` (p)",
             "  3. No, and tell Codex what to do differently (esc)",
             "",
             "  Press enter to confirm or esc to cancel",
             "",
             "",
         })
        lines.push_back(line);
    return joined(lines);
}

// Takes both strings by value and moves them into the input, so a freshly built screen is not
// copied again. With no ANSI text set, these parses work from the plain screen alone.
ScreenAdapterInput paneInput(std::string agent, std::string screen)
{
    return ScreenAdapterInput{
        .paneID = "%12",
        .agentID = std::move(agent),
        .detectionText = std::move(screen),
        .visibleANSIText = std::nullopt,
        .paneRevision = 981,
        .currentTabLabel = std::nullopt,
    };
}

// Shared body of the three parse benchmarks. Callers pass temporaries for the adapter and the
// input; these live until the call returns, and building them falls outside the timed loop.
void runParse(benchmark::State &state, const ScreenAdapter &adapter, const ScreenAdapterInput &input,
              const std::string &expectedProvider)
{
    // One untimed parse confirms that the expected adapter recognised the screen. If it did not,
    // the benchmark reports an error instead of a time for some other path.
    if (adapter.parse(input).evidence.providerID != expectedProvider) {
        state.SkipWithError("the screen is not read as the benchmark expects");
        return;
    }
    for (auto _ : state) {
        // The result is built and destroyed within the iteration, so its clean-up is part of the
        // measured time.
        velquin::PendingInteraction result = adapter.parse(input);
        benchmark::DoNotOptimize(&result);
    }
}

void BM_GenericParse(benchmark::State &state)
{
    // Asking for 60 rows takes exactly 20 rounds, so nothing is cut. The screen is tool output
    // throughout, with no prompt in it.
    runParse(state, velquin::GenericScreenAdapter(), paneInput("opencode", joined(earlierOutput(60))),
             "generic-screen");
}
BENCHMARK(BM_GenericParse)->Unit(benchmark::kMicrosecond);

void BM_ClaudeParse(benchmark::State &state)
{
    runParse(state, velquin::ClaudeScreenAdapter(), paneInput("claude", claudeScreen()), "claude-screen");
}
BENCHMARK(BM_ClaudeParse)->Unit(benchmark::kMicrosecond);

void BM_CodexParse(benchmark::State &state)
{
    runParse(state, velquin::CodexScreenAdapter(), paneInput("codex", codexScreen()), "codex-screen");
}
BENCHMARK(BM_CodexParse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
