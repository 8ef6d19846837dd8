// Parse and serialize a realistic `session.snapshot` reply with JSONValue and with nlohmann::json,
// and parse it with simdjson's DOM parser too, then print how long ours takes relative to each
// (below 1 means faster).

#include "HerdrClient/Protocol/JSONValue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

using velquin::JSONValue;

// The nested loops multiply out to 10 * 4 = 40 tabs and 40 * 5 = 200 panes. All three must stay at
// least 1, because the array endings below overwrite the comma left by the last element.
constexpr int workspaceCount = 10;
constexpr int tabsPerWorkspace = 4;
constexpr int panesPerTab = 5; // 200 panes

// Prefix and number; also keeps GCC 12 clear of a false -Wrestrict on "literal" + std::string.
std::string numbered(const char *prefix, long long number)
{
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// The text goes out as it stands, with no escaping, so callers pass text that is already valid
// inside a JSON string. The trailing comma lets another member follow, and closeObject later turns
// the last one into the brace.
void appendMember(std::string &out, const char *key, const std::string &text)
{
    out += '"';
    out += key;
    out += "\":\"";
    out += text;
    out += "\",";
}

void appendMember(std::string &out, const char *key, long long number)
{
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(number);
    out += ',';
}

// Has its own name because a bool overload of appendMember would capture string literals: pointer
// to bool is a built-in conversion and beats the one to std::string.
void appendBool(std::string &out, const char *key, bool value)
{
    out += '"';
    out += key;
    out += "\":";
    out += value ? "true," : "false,";
}

// Needs at least one member written before it. On an object just opened it would overwrite the
// opening brace.
void closeObject(std::string &out)
{
    out.back() = '}'; // replaces the trailing comma
}

// Members in the order herdr writes them (its record field order, not sorted).
std::string makeSnapshotReply()
{
    // Parallel to displayAgents: both are read with index % 4, so entries must be added or moved
    // in both.
    static const char *const agents[] = {"claude", "codex", "opencode", "pi"};
    static const char *const displayAgents[] = {"Claude Code", "Codex", "OpenCode", "pi"};
    // "working" stands twice, so index % 5 makes two panes in five working, 80 of the 200.
    static const char *const statuses[] = {"working", "idle", "blocked", "done", "working"};

    std::string out;
    // Saves regrowing the buffer during the appends. The capacity goes along with the returned
    // string, and simdjson looks at the spare room to decide on its padded copy, so this number
    // can affect BM_Parse_simdjson.
    out.reserve(256 * 1024);
    // Opens three objects (the root, result and snapshot) that stay open until the three braces at
    // the very end.
    out += R"({"id":"1","result":{"snapshot":{"version":"0.9.3","protocol":1,)";
    out += R"("focused_workspace_id":"w1","focused_tab_id":"w1:t1","focused_pane_id":"w1:t1:p1",)";

    out += "\"workspaces\":[";
    for (int w = 1; w <= workspaceCount; ++w) {
        out += '{';
        appendMember(out, "workspace_id", numbered("w", w));
        appendMember(out, "number", w);
        appendMember(out, "label", numbered("project-", w));
        appendBool(out, "focused", w == 1);
        appendMember(out, "pane_count", tabsPerWorkspace * panesPerTab);
        appendMember(out, "tab_count", tabsPerWorkspace);
        appendMember(out, "active_tab_id", numbered("w", w) + ":t1");
        appendMember(out, "agent_status", statuses[w % 5]);
        // The nested object comes last and brings the workspace's closing brace with it, so
        // closeObject is not called here: there is no trailing comma to replace.
        out += R"("tokens":{"team":"core"}})";
        out += ',';
    }
    out.back() = ']';
    out += ',';

    out += "\"tabs\":[";
    for (int w = 1; w <= workspaceCount; ++w) {
        for (int t = 1; t <= tabsPerWorkspace; ++t) {
            out += '{';
            appendMember(out, "tab_id", numbered("w", w) + numbered(":t", t));
            appendMember(out, "workspace_id", numbered("w", w));
            appendMember(out, "number", t);
            appendMember(out, "label", numbered("tab ", t));
            // True for the first tab of every workspace, so ten tabs are focused, while just one
            // workspace and one pane are.
            appendBool(out, "focused", t == 1);
            appendMember(out, "pane_count", panesPerTab);
            appendMember(out, "agent_status", statuses[(w + t) % 5]);
            closeObject(out);
            out += ',';
        }
    }
    out.back() = ']';
    out += ',';

    // The agents array repeats the panes' data, so it is filled in the same loop from the same
    // values. It needs a buffer of its own because the panes array is still open in out.
    std::string agentRecords;
    out += "\"panes\":[";
    // Runs from 0 to 199 across all workspaces and tabs. The remainders taken from it vary the
    // records while keeping the document identical from run to run.
    int index = 0;
    for (int w = 1; w <= workspaceCount; ++w) {
        for (int t = 1; t <= tabsPerWorkspace; ++t) {
            for (int p = 1; p <= panesPerTab; ++p, ++index) {
                const std::string workspaceID = numbered("w", w);
                const std::string tabID = workspaceID + numbered(":t", t);
                const std::string paneID = tabID + numbered(":p", p);
                // Panes share 23 folders. As 23 has no common factor with 4 or 5, a folder comes
                // back with another agent and status: pane 0 is claude in project-0, pane 23 is pi
                // there.
                const std::string cwd = numbered("/home/user/src/project-", index % 23);
                const char *agent = agents[index % 4];
                const char *status = statuses[index % 5];
                const long long revision = 1000 + index * 37;

                out += '{';
                appendMember(out, "pane_id", paneID);
                appendMember(out, "terminal_id", numbered("term-", index + 1));
                appendMember(out, "workspace_id", workspaceID);
                appendMember(out, "tab_id", tabID);
                appendBool(out, "focused", index == 0);
                appendMember(out, "agent_status", status);
                appendMember(out, "revision", revision);
                appendMember(out, "agent", agent);
                appendMember(out, "display_agent", displayAgents[index % 4]);
                if (index % 3 == 0)
                    appendMember(out, "custom_status", numbered("Running tests \\u2026 (step ", index) + "/40)");
                appendMember(out, "label", numbered("worker ", p));
                appendMember(out, "title",
                             "\xE2\x9C\xB3 " + std::string(displayAgents[index % 4]) +
                                 " \\u2014 \\\"fix flaky test\\\" in src/lib");
                appendMember(out, "cwd", cwd);
                appendMember(out, "foreground_cwd", cwd + "/packages/core");
                out += R"("scroll":{"offset_from_bottom":0,"max_offset_from_bottom":)";
                out += std::to_string(2000 + index);
                out += R"(,"viewport_rows":48},)";
                // Never empty, since "nh" is written for every pane. That gives closeObject a
                // comma to replace, and the "}," after it closes the pane itself.
                out += "\"tokens\":{";
                appendMember(out, "nh", numbered("v1:ask-", index) + "-7f3a9c");
                // The first pane of a tab is the parent of the others: w2:t3:p4 names w2:t3:p1.
                if (p != 1)
                    appendMember(out, "nh_parent", tabID + ":p1");
                // Remainder 2 is the "opencode" entry of agents, so this condition has to change
                // if that table is reordered.
                if (index % 4 == 2) {
                    appendMember(out, "opencode_url", numbered("http://127.0.0.1:", 41000 + index));
                    appendMember(out, "opencode_session", numbered("ses_", index) + "abcdef0123456789");
                    appendMember(out, "opencode_model", "anthropic/claude-sonnet-4");
                }
                closeObject(out);
                out += "},";

                agentRecords += '{';
                appendMember(agentRecords, "terminal_id", numbered("term-", index + 1));
                appendMember(agentRecords, "pane_id", paneID);
                appendMember(agentRecords, "tab_id", tabID);
                appendMember(agentRecords, "workspace_id", workspaceID);
                appendMember(agentRecords, "agent", agent);
                appendMember(agentRecords, "display_agent", displayAgents[index % 4]);
                appendMember(agentRecords, "agent_status", status);
                appendBool(agentRecords, "focused", index == 0);
                appendMember(agentRecords, "cwd", cwd);
                appendMember(agentRecords, "foreground_cwd", cwd + "/packages/core");
                appendMember(agentRecords, "revision", revision);
                closeObject(agentRecords);
                agentRecords += ',';
            }
        }
    }
    out.back() = ']';
    out += ",\"agents\":[";
    // The comma must be replaced before the append, as the records end the array.
    agentRecords.back() = ']';
    out += agentRecords;
    out += "}}}";
    return out;
}

// Built on the first call, which main makes before any benchmark runs, so building it is not
// timed. Later calls return the same string.
const std::string &snapshotReply()
{
    static const std::string text = makeSnapshotReply();
    return text;
}

// Call after the timing loop, when the iteration count is final. Serializing is also credited with
// the input text's size, not its own output's, so both libraries' rates share one measure.
void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * snapshotReply().size()));
}

void BM_Parse_JSONValue(benchmark::State &state)
{
    const std::string &text = snapshotReply();
    for (auto _ : state) {
        // The value is destroyed within the iteration, so the time includes freeing the tree as
        // well as building it.
        JSONValue value = JSONValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state);
}

void BM_Parse_nlohmann(benchmark::State &state)
{
    const std::string &text = snapshotReply();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state);
}

// The parser is reused, as simdjson means it to be; the text is the std::string a reply line arrives
// as, so a padded copy is part of the cost when its capacity leaves no room for the padding.
void BM_Parse_simdjson(benchmark::State &state)
{
    const std::string &text = snapshotReply();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        // The element points into the parser's own storage and is valid until the next parse. A
        // parse error is thrown by this conversion.
        simdjson::dom::element value = parser.parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state);
}

void BM_Serialize_JSONValue(benchmark::State &state)
{
    // Parsed outside the loop, so just the writing is timed.
    const JSONValue value = JSONValue::parse(snapshotReply());
    for (auto _ : state) {
        std::string text = value.serialized();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state);
}

void BM_Serialize_nlohmann(benchmark::State &state)
{
    const nlohmann::json value = nlohmann::json::parse(snapshotReply());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state);
}

// The function names become the benchmark names, and main looks the times up by them. After a
// rename the ratio line would silently disappear.
BENCHMARK(BM_Parse_JSONValue);
BENCHMARK(BM_Parse_nlohmann);
BENCHMARK(BM_Parse_simdjson);
BENCHMARK(BM_Serialize_JSONValue);
BENCHMARK(BM_Serialize_nlohmann);

// Prints the usual table and remembers each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // A failed run leaves no entry, so printRatio finds no time for it and prints nothing.
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime(); // "_median" etc. for aggregates
        }
        // The base class prints the table, so without this call the results would be recorded but
        // not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RecordingReporter &reporter, const char *what, const char *library, const std::string &ours,
                const std::string &theirs)
{
    // With --benchmark_repetitions the median stands for the benchmark.
    const auto timeOf = [&](const std::string &name) -> std::optional<double> {
        // The median is tried first because the plain name may be recorded as well.
        for (const std::string &key : {name + "_median", name}) {
            if (const auto found = reporter.times.find(key); found != reporter.times.end())
                return found->second;
        }
        return std::nullopt;
    };
    const auto oursTime = timeOf(ours);
    const auto theirsTime = timeOf(theirs);
    // Either side may be missing, for example when a filter ran one benchmark of the pair.
    if (!oursTime || !theirsTime)
        return;
    // With 1.0 for ours and 2.0 for theirs this prints 0.50.
    std::printf("%s ratio (JSONValue / %s): %.2f\n", what, library, *oursTime / *theirsTime);
}

} // namespace

int main(int argc, char **argv)
{
    // Both libraries must read the same document the same way before their speed means anything.
    const JSONValue ours = JSONValue::parse(snapshotReply());
    const nlohmann::json theirs = nlohmann::json::parse(snapshotReply());
    // nlohmann::json sorts object keys, so its dump can't be compared with the original text.
    // Parsing the dump again compares values instead, which passes only if JSONValue's comparison
    // ignores member order.
    if (JSONValue::parse(theirs.dump()) != ours) {
        std::fprintf(stderr, "JSONValue and nlohmann::json disagree on the snapshot document\n");
        return 1;
    }
    // Each step is dereferenced unchecked and relies on makeSnapshotReply writing these members.
    const std::size_t panes = ours.member("result")->member("snapshot")->member("panes")->arrayValue()->size();
    simdjson::dom::parser simdParser;
    // Refers to memory owned by simdParser, which must therefore not parse again before the checks
    // below are done.
    const simdjson::dom::element simdDocument = simdParser.parse(snapshotReply());
    const simdjson::dom::array simdPanes = simdDocument["result"]["snapshot"]["panes"].get_array();
    if (simdPanes.size() != panes || JSONValue::parse(simdjson::minify(simdDocument)) != ours) {
        std::fprintf(stderr, "JSONValue and simdjson disagree on the snapshot document\n");
        return 1;
    }
    std::printf("snapshot reply: %zu bytes, %zu panes\n", snapshotReply().size(), panes);

    // Takes the benchmark flags it knows out of argv, so what remains for the next check is
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The ratios read the reporter's map, which is filled while the benchmarks run, so they have
    // to come after the run.
    printRatio(reporter, "parse", "nlohmann", "BM_Parse_JSONValue", "BM_Parse_nlohmann");
    printRatio(reporter, "parse", "simdjson", "BM_Parse_JSONValue", "BM_Parse_simdjson");
    printRatio(reporter, "serialize", "nlohmann", "BM_Serialize_JSONValue", "BM_Serialize_nlohmann");
    return 0;
}
