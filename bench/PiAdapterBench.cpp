// The pi adapter's parse of a full 60-line pane showing a wizard question (plain and styled
// screen), and of a 60-line pane with no picker, which ends in the generic reading.
// Goal: under 200 microseconds per parse.

#include "HerdrClient/Prompts/PiScreenAdapter.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using velquin::PiScreenAdapter;
using velquin::ScreenAdapterInput;

std::string repeated(const std::string &piece, int count)
{
    std::string result;
    for (int index = 0; index < count; ++index)
        result += piece;
    return result;
}

// Ends each line with a newline, the last one too, so 60 lines become a text with 60 newlines and
// trailing blank lines survive as rows.
std::string joined(const std::vector<std::string> &lines)
{
    std::string result;
    for (const std::string &line : lines) {
        result += line;
        result += '\n';
    }
    return result;
}

// 60 lines of a 120-column pane: the agent's earlier output, its last paragraph, then the picker.
std::vector<std::string> wizardScreen(bool styled)
{
    const std::string esc = "\x1B";
    // Wraps text in an SGR code and a reset when styled, and otherwise returns it unchanged. Both
    // variants of the screen therefore hold the same characters row for row and differ in escape
    // sequences alone.
    const auto style = [&](const std::string &code, const std::string &text) {
        return styled ? esc + "[" + code + "m" + text + esc + "[0m" : text;
    };
    const std::string rule = style("2", repeated("\u2500", 120));
    std::vector<std::string> lines;
    // The row count ends this loop, while index just numbers the modules. Each round adds three
    // rows, so 12 rounds (module0 to module11) give exactly 36. The prose, picker and footer below
    // add 20 more.
    for (int index = 0; lines.size() < 36; ++index) {
        lines.push_back(style("36", " \u25CF") + " Read src/services/billing/module" + std::to_string(index) +
                        ".ts and checked how the invoices are rounded before they are stored");
        lines.push_back("   \u2514 " + std::to_string(120 + index) + " lines");
        lines.push_back("");
    }
    lines.push_back("I read through the billing service and found two places where the rounding happens");
    lines.push_back("twice; before I change anything I need two decisions from you.");
    lines.push_back("");
    lines.push_back(rule);
    // Tests is the one tab with a background colour. In the plain variant that difference is lost
    // and its box looks like the one before Rollout.
    lines.push_back(style("2", " \u2190 ") + style("32", "\u25A0 Scope") + "  " +
                    style("48;2;45;55;72", "\u25A1 Tests") + "  " + style("2", "\u25A1 Rollout") + "  " +
                    style("2", "\u2713 Submit") + style("2", " \u2192"));
    lines.push_back("");
    lines.push_back(style("1", "Testing"));
    lines.push_back("");
    lines.push_back("Which tests should run before the change is merged into the release branch, given");
    lines.push_back("that the integration suite needs the staging database?");
    lines.push_back("");
    // The marker and its space take two columns, as do the two spaces before the other options, so
    // the option numbers line up. Descriptions are indented five columns and carry no number.
    lines.push_back(style("36", "\u276F 1. Unit tests only"));
    lines.push_back("     fast, about a minute");
    lines.push_back("  2. Unit and integration tests");
    lines.push_back("     slower, about 6 minutes, needs the staging database to be reachable from CI");
    lines.push_back("  3. Everything including the end-to-end browser suite (Recommended)");
    lines.push_back("     about 25 minutes");
    lines.push_back("  4. Type something.");
    lines.push_back(rule);
    lines.push_back(style("2", "Enter to select \u00B7 Tab/\u2190\u2192 switch question \u00B7 Esc to cancel"));
    // Rows so far come to 56, so four blank ones fill the pane. Adding rows above uses up this
    // padding, and past 60 the screen would silently grow taller than the pane it stands for.
    while (lines.size() < 60)
        lines.push_back("");
    return lines;
}

// Each row has pieces that a picker also shows, a digit followed by a dot ("1.5 GB") and
// box-drawing characters, but no list of options.
std::vector<std::string> noPickerScreen()
{
    std::vector<std::string> lines;
    for (int index = 0; index < 60; ++index) {
        lines.push_back(" \u25CF Ran npm test -- --filter billing/module" + std::to_string(index) +
                        " \u2500\u2500 1.5 GB used, 12 passed, 0 failed");
    }
    // Replaces the 60th row instead of adding one, so the height stays at 60. The pane now ends in
    // a picker's key hint with no picker above it.
    lines.back() = "Enter to select";
    return lines;
}

void BM_PiParseWizardQuestion(benchmark::State &state)
{
    const PiScreenAdapter adapter;
    const ScreenAdapterInput input{
        .paneID = "w1:t1:p2",
        .agentID = "pi",
        .detectionText = joined(wizardScreen(false)),
        .visibleANSIText = joined(wizardScreen(true)),
        .paneRevision = 42,
        .currentTabLabel = std::nullopt,
    };
    // An untimed parse first checks which adapter's reading came back, so that a change to the
    // screen or the parser cannot leave the benchmark timing another path. After SkipWithError the
    // loop below runs no iterations, so no return is needed.
    if (adapter.parse(input).evidence.providerID != "pi-screen")
        state.SkipWithError("the bench screen is not read as a pi picker");
    // The screens were built before the loop and are not timed. The result is a temporary, so
    // destroying it counts towards each iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(adapter.parse(input));
}
BENCHMARK(BM_PiParseWizardQuestion)->Unit(benchmark::kMicrosecond);

void BM_PiParseNoPicker(benchmark::State &state)
{
    const PiScreenAdapter adapter;
    const ScreenAdapterInput input{
        .paneID = "w1:t1:p2",
        .agentID = "pi",
        .detectionText = joined(noPickerScreen()),
        .visibleANSIText = std::nullopt,
        .paneRevision = 42,
        .currentTabLabel = std::nullopt,
    };
    // The opposite check to the wizard's: the pi adapter itself must hand back a generic reading
    // here, otherwise the fallback would not be what is measured.
    if (adapter.parse(input).evidence.providerID != "generic-screen")
        state.SkipWithError("the bench screen unexpectedly holds a picker");
    for (auto _ : state)
        benchmark::DoNotOptimize(adapter.parse(input));
}
BENCHMARK(BM_PiParseNoPicker)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace. The BENCHMARK lines above
// register their functions during static initialisation, before main runs.
BENCHMARK_MAIN();
