// Decoding a large session.snapshot reply: parse + Snapshot::decode against the bare parse of the
// same bytes. After the runs it prints decode/parse; the decode step should stay within 1.5x.
// For a steady ratio on a busy machine run with --benchmark_repetitions=20
// --benchmark_enable_random_interleaving=true; the ratio then uses the fastest repetition.

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/Snapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The three sizes must divide evenly: 500 panes make 125 tabs, and those make 25 workspaces. With
// 502 panes the tab count would still be 125, and the last two panes would name a tab, t_125, that
// has no record.
constexpr int paneCount = 500;
constexpr int panesPerTab = 4;
constexpr int tabsPerWorkspace = 5;

// herdr's shape with realistic members: ids, statuses, titles, paths, scroll and tokens.
std::string snapshotText()
{
    using velquin::JSONValue;
    static const char *const statuses[] = {"idle", "working", "blocked", "done", "unknown"};
    static const char *const agents[] = {"claude", "codex", "pi", "opencode"};
    JSONValue::Array panes;
    JSONValue::Array tabs;
    JSONValue::Array workspaces;
    JSONValue::Array agentRecords;
    const int tabCount = paneCount / panesPerTab;
    for (int tab = 0; tab < tabCount; ++tab) {
        const std::string workspaceID = "w_" + std::to_string(tab / tabsPerWorkspace);
        tabs.push_back(JSONValue::object({
            {"tab_id", "t_" + std::to_string(tab)},
            {"workspace_id", workspaceID},
            {"number", tab % tabsPerWorkspace + 1},
            {"label", "tab " + std::to_string(tab)},
            {"focused", tab == 0},
            {"pane_count", panesPerTab},
            {"agent_status", statuses[tab % 5]},
        }));
        // A workspace is recorded when its first tab comes up. Tab 5 adds w_1 with number 2 and
        // active tab t_5; tabs 6 to 9 only refer to it.
        if (tab % tabsPerWorkspace == 0) {
            workspaces.push_back(JSONValue::object({
                {"workspace_id", workspaceID},
                {"number", tab / tabsPerWorkspace + 1},
                {"label", "project-" + std::to_string(tab / tabsPerWorkspace)},
                {"focused", tab == 0},
                {"pane_count", panesPerTab * tabsPerWorkspace},
                {"tab_count", tabsPerWorkspace},
                {"active_tab_id", "t_" + std::to_string(tab)},
                {"agent_status", "working"},
                {"tokens", JSONValue::object({{"project", "project-" + std::to_string(tab / tabsPerWorkspace)}})},
            }));
        }
    }
    for (int pane = 0; pane < paneCount; ++pane) {
        const std::string paneID = "p_" + std::to_string(pane);
        const std::string agent = agents[pane % 4];
        // The literal 20 is panesPerTab * tabsPerWorkspace, which keeps the folder in step with
        // the workspace: pane 47 lies in project-2 and in w_2. Changing either constant means
        // changing this too.
        const std::string cwd = "/home/ana/src/project-" + std::to_string(pane / 20) + "/services/api";
        // Panes are grouped in fours under the first one. Pane 6 names p_4 as its parent, and p_4
        // names itself.
        JSONValue::Object tokens{{"nh_parent", "p_" + std::to_string(pane - pane % 4)}};
        if (pane % 7 == 0)
            tokens.emplace("nh", "v1:ask-" + std::to_string(pane * 7919));
        // Every fourth pane, from pane 3 on, gets three more tokens, so the token objects differ
        // in size from pane to pane.
        if (agent == "opencode") {
            tokens.emplace("opencode_url", "http://127.0.0.1:" + std::to_string(41000 + pane));
            tokens.emplace("opencode_session", "ses_" + std::to_string(pane * 104729));
            tokens.emplace("opencode_model", "anthropic/claude-sonnet-4");
        }
        panes.push_back(JSONValue::object({
            {"pane_id", paneID},
            {"terminal_id", "term_" + std::to_string(pane)},
            {"workspace_id", "w_" + std::to_string(pane / panesPerTab / tabsPerWorkspace)},
            {"tab_id", "t_" + std::to_string(pane / panesPerTab)},
            {"focused", pane == 0},
            {"agent_status", statuses[pane % 5]},
            {"revision", 100000 + pane * 37},
            {"agent", agent},
            {"display_agent", agent == "claude" ? "Claude Code" : agent},
            {"custom_status", "running tests in services/api"},
            {"label", "worker " + std::to_string(pane % 4)},
            {"title", agent + ": refactor request handling in " + paneID},
            {"cwd", cwd},
            {"foreground_cwd", cwd + "/handlers"},
            {"scroll",
             JSONValue::object(
                 {{"offset_from_bottom", pane % 3}, {"max_offset_from_bottom", 2000 + pane}, {"viewport_rows", 48}})},
            {"tokens", JSONValue(std::move(tokens))},
        }));
        // Repeats the pane's ids, status, folder and revision with the same formulas as above, so
        // both records of a pane agree. Pane 10 has revision 100370 in each. A change to one
        // formula belongs in both places.
        agentRecords.push_back(JSONValue::object({
            {"terminal_id", "term_" + std::to_string(pane)},
            {"pane_id", paneID},
            {"tab_id", "t_" + std::to_string(pane / panesPerTab)},
            {"workspace_id", "w_" + std::to_string(pane / panesPerTab / tabsPerWorkspace)},
            {"agent", agent},
            {"agent_status", statuses[pane % 5]},
            {"focused", pane == 0},
            {"cwd", cwd},
            {"revision", 100000 + pane * 37},
        }));
    }
    // The arrays are moved into the reply rather than copied, so they must not be read after this
    // statement.
    return JSONValue::object({
                                 {"version", "0.9.3"},
                                 {"protocol", 2},
                                 {"focused_workspace_id", "w_0"},
                                 {"focused_tab_id", "t_0"},
                                 {"focused_pane_id", "p_0"},
                                 {"workspaces", JSONValue(std::move(workspaces))},
                                 {"tabs", JSONValue(std::move(tabs))},
                                 {"panes", JSONValue(std::move(panes))},
                                 {"agents", JSONValue(std::move(agentRecords))},
                             })
        .serialized();
}

// The text is built on the first call and kept until the program ends, so the returned reference
// stays valid and both benchmarks read the same bytes. main makes that first call, which keeps the
// building out of the timed runs.
const std::string &fixture()
{
    static const std::string text = snapshotText();
    return text;
}

// The baseline of the ratio: the same parse call as in the other benchmark, with no decoding after
// it.
void BM_ParseSnapshotBytes(benchmark::State &state)
{
    const std::string &text = fixture();
    for (auto _ : state) {
        velquin::JSONValue value = velquin::JSONValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    // Total bytes over all iterations, from which the library reports a throughput beside the
    // time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The fastest repetition is the steadiest estimate on a shared machine.
double fastest(const std::vector<double> &times) { return *std::min_element(times.begin(), times.end()); }

// The statistic's name must stay "min", since RatioReporter looks for exactly that text. The
// library computes such statistics only when a benchmark is repeated; a single run reports just
// its iteration time.
BENCHMARK(BM_ParseSnapshotBytes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_ParseAndDecodeSnapshot(benchmark::State &state)
{
    const std::string &text = fixture();
    for (auto _ : state) {
        // The parse is timed here as well, so this result divided by the baseline shows what
        // decoding adds: 1.0 would mean that decoding costs nothing.
        velquin::Snapshot snapshot = velquin::Snapshot::decode(velquin::JSONValue::parse(text));
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDecodeSnapshot)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// Keeps each benchmark's real time per iteration (the fastest repetition when there are several)
// so the ratio can be printed at the end. Both benchmarks report in the same unit.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Receives both plain runs and the aggregates computed from repetitions. Plain runs are summed
    // for a mean, the "min" aggregate is kept by itself, and other aggregates such as the median
    // are left out so that they don't distort the mean. Failed runs are skipped because they carry
    // no usable time.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // Keyed by the bare function name, without suffixes for options or repetitions, so
            // main can look it up by the name given to BENCHMARK.
            Sample &sample = samples[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) {
                sample.total += run.GetAdjustedRealTime();
                sample.count += 1;
            } else if (run.aggregate_name == "min") {
                sample.fastest = run.GetAdjustedRealTime();
            }
        }
        // The base class still prints the usual table; without this call the console would show no
        // results.
        ConsoleReporter::ReportRuns(runs);
    }

    // Prefers the fastest repetition, then the mean of the plain runs, and returns 0 when there is
    // nothing to go on, as when a filter left the benchmark out. Repetitions of 100, 110 and 90
    // give 90; a single run of 100 gives 100.
    double realTime(const std::string &name) const
    {
        const auto found = samples.find(name);
        if (found == samples.end())
            return 0;
        if (found->second.fastest > 0)
            return found->second.fastest;
        return found->second.count > 0 ? found->second.total / found->second.count : 0;
    }

private:
    struct Sample {
        double total = 0;
        int count = 0;
        double fastest = 0;
    };
    std::map<std::string, Sample> samples;
};

} // namespace

// Initialize takes the library's own flags out of argv first, so whatever remains is unknown and
// ends the program with status 1 before any work is done.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The first call of fixture() happens here, ahead of the timed runs.
    std::printf("snapshot: %d panes, %zu bytes\n", paneCount, fixture().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double parse = reporter.realTime("BM_ParseSnapshotBytes");
    const double decode = reporter.realTime("BM_ParseAndDecodeSnapshot");
    // Both times must be present, which also rules out a division by zero. For example, 400 us for
    // the parse and 560 us for parse and decode print 1.40. The "us" in the text relies on both
    // benchmarks being registered with kMicrosecond.
    if (parse > 0 && decode > 0)
        std::printf("decode/parse = %.2f (parse %.0f us, parse+decode %.0f us; goal <= 1.5)\n", decode / parse, parse,
                    decode);
    return 0;
}
