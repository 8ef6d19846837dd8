// One full attention evaluation of a session of 200 panes (20 orchestrators with 9 workers each;
// 20 panes blocked, 5 explicit asks, 3 escalations): the pane store reconciles the polled snapshot,
// the agent tree is rebuilt from the store's panes and the attention policy evaluates them.
// Each iteration reconciles a snapshot that differs from the previous one in one pane, as a poll
// after a change does. Goal: under 1 millisecond per evaluation.
//
// "RemoteSession" reads no files; "LocalSession" lets the 5 asks read their details files from a
// temporary home folder, as the local default session does.
//
// "ChainSession" and "CycleSession": 1,000 panes whose "nh_parent" tokens form one long chain
// (pane k names pane k-1) or one cycle (the first also names the last), a few of them blocked.
// Goal: under 5 milliseconds per evaluation.

#include "HerdrClient/State/AgentTree.h"
#include "HerdrClient/State/AttentionPolicy.h"
#include "HerdrClient/State/StateStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace velquin;

constexpr int rootCount = 20;
constexpr int workersPerRoot = 9;

class FixedClock final : public Clock {
public:
    TimePoint now() const override { return time; }
    TimePoint time = TimePoint(std::chrono::seconds(1'800'000'000));
};

std::string paneName(int root, int worker) { return "w" + std::to_string(root) + "-" + std::to_string(worker); }

PaneInfo makePane(const std::string &id, int index, AgentStatus status)
{
    PaneInfo pane;
    pane.paneID = id;
    pane.terminalID = "term-" + id;
    pane.workspaceID = "ws" + std::to_string(index % 4);
    pane.tabID = "tab" + std::to_string(index % 40);
    pane.agentStatus = status;
    pane.revision = static_cast<std::uint64_t>(index);
    pane.agent = "pi";
    pane.cwd = "/home/dev/projects/service-" + std::to_string(index % 7);
    pane.title = "agent " + id;
    return pane;
}

// 20 roots r0..r19, each with 9 workers linked by "nh_parent". Blocked: roots r0..r4 and 15
// workers; asks: roots r5, r6, r7 and workers under r8 and r9.
Snapshot sessionSnapshot()
{
    Snapshot snapshot;
    snapshot.focusedPaneID = "r0";
    for (int number = 0; number < 40; ++number) {
        TabInfo tab;
        tab.tabID = "tab" + std::to_string(number);
        tab.workspaceID = "ws" + std::to_string(number % 4);
        snapshot.tabs.push_back(tab);
    }
    for (int number = 0; number < 4; ++number) {
        WorkspaceInfo workspace;
        workspace.workspaceID = "ws" + std::to_string(number);
        snapshot.workspaces.push_back(workspace);
    }
    int index = 0;
    for (int root = 0; root < rootCount; ++root) {
        PaneInfo orchestrator =
            makePane("r" + std::to_string(root), index++, root < 5 ? AgentStatus::blocked : AgentStatus::working);
        if (root >= 5 && root < 8)
            orchestrator.tokens = std::map<std::string, std::string>{{"nh", "v1:ask" + std::to_string(root)}};
        snapshot.panes.push_back(orchestrator);
        for (int worker = 0; worker < workersPerRoot; ++worker) {
            const bool blocked = root >= 5 && worker == 0;
            PaneInfo pane =
                makePane(paneName(root, worker), index++,
                         blocked ? AgentStatus::blocked : (worker % 3 == 0 ? AgentStatus::idle : AgentStatus::working));
            std::map<std::string, std::string> tokens{{"nh_parent", "r" + std::to_string(root)}};
            if ((root == 8 || root == 9) && worker == 1)
                tokens["nh"] = "v1:ask" + std::to_string(root);
            pane.tokens = tokens;
            snapshot.panes.push_back(pane);
        }
    }
    return snapshot;
}

// 1,000 panes linked in one chain, or in one cycle when `closed`; every 50th pane blocked.
Snapshot linkedSnapshot(bool closed)
{
    constexpr int paneCount = 1000;
    Snapshot snapshot;
    for (int index = 0; index < paneCount; ++index) {
        PaneInfo pane =
            makePane("p" + std::to_string(index), index, index % 50 == 7 ? AgentStatus::blocked : AgentStatus::working);
        if (index > 0)
            pane.tokens = std::map<std::string, std::string>{{"nh_parent", "p" + std::to_string(index - 1)}};
        else if (closed)
            pane.tokens = std::map<std::string, std::string>{{"nh_parent", "p" + std::to_string(paneCount - 1)}};
        snapshot.panes.push_back(pane);
    }
    return snapshot;
}

PiHarnessJournal sessionJournal()
{
    PiHarnessJournal journal;
    for (int root = 10; root < 13; ++root) {
        EscalatedQuestion question;
        question.id = "q" + std::to_string(root);
        question.ownerPaneID = "r" + std::to_string(root);
        question.childPaneID = paneName(root, 2);
        question.question = "Which migration should run first?";
        question.since = TimePoint(std::chrono::seconds(1'799'999'000));
        question.notificationConfirmed = true;
        journal.escalations.push_back(question);
    }
    return journal;
}

class TemporaryHome {
public:
    TemporaryHome()
    {
        std::string pattern = "/tmp/velquin-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        const std::filesystem::path asks = m_path / ".pi/agent/velquin/asks";
        std::filesystem::create_directories(asks);
        for (int root = 5; root < 10; ++root) {
            const std::string id = "ask" + std::to_string(root);
            std::ofstream(asks / (id + ".json"))
                << R"({"v":1,"id":")" << id
                << R"(","kind":"approval","q":"Run the migration on the staging database?","options":["Yes","No"],"rec":0,"since":1799999500000})";
        }
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void evaluateSession(benchmark::State &state, const Snapshot &session, const PiHarnessJournal &journal,
                     bool loadAskDetails)
{
    const TemporaryHome home;
    FixedClock clock;
    StateStore store(clock);
    AttentionPolicy policy(home.path());
    // Two polls that differ in one worker's status, applied in turn.
    Snapshot snapshots[2] = {session, session};
    snapshots[1].panes[3].agentStatus = AgentStatus::idle;
    store.reconcileTransitions(snapshots[1]);

    std::size_t turn = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        clock.time += std::chrono::seconds(1);
        const StateTransitionResult transitions = store.reconcileTransitions(snapshots[turn]);
        turn ^= 1;
        std::vector<PaneInfo> panes;
        panes.reserve(store.panes().size());
        for (const auto &[id, pane] : store.panes())
            panes.push_back(pane);
        const AgentTree tree(panes, "", false);
        const AttentionSnapshot snapshot = policy.evaluate(panes, tree, journal, clock, 30, loadAskDetails);
        items = snapshot.items.size();
        benchmark::DoNotOptimize(transitions);
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["items"] = static_cast<double>(items);
}

void RemoteSession(benchmark::State &state) { evaluateSession(state, sessionSnapshot(), sessionJournal(), false); }

void LocalSession(benchmark::State &state) { evaluateSession(state, sessionSnapshot(), sessionJournal(), true); }

void ChainSession(benchmark::State &state) { evaluateSession(state, linkedSnapshot(false), {}, false); }

void CycleSession(benchmark::State &state) { evaluateSession(state, linkedSnapshot(true), {}, false); }

BENCHMARK(RemoteSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChainSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(CycleSession)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
