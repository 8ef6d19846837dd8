// One reconcile pass of the interaction coordinator for a session of 200 panes, 20 of them blocked
// (every tenth), with a prompt reader that answers at once, so the pass is the coordinator's own
// bookkeeping plus 20 installs. Goal: under 2 milliseconds per pass.
//
// - FirstPass: a fresh coordinator; all 20 blocked panes get a state and a first read.
// - RevisionChangedPass: every blocked pane has a new revision and a new prompt; 20 re-reads.
// - QuietPass: nothing changed; no pane is due, nothing is read.

#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Interaction/InteractionResponding.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace velquin;

// Each benchmark feeds pane lists to a coordinator whose reader finishes without suspending, so a
// whole pass runs on the calling stack and its result can be read straight away, with no event
// loop turned. The pane list's revision is what drives the work: the reader writes it into the
// prompt, so raising it yields both a due pane and a different prompt, and repeating it yields a
// quiet pass. Every pass reports how many panes it read, and the benchmark fails with an error
// when that differs from the number its scenario calls for.
constexpr int paneCount = 200;
constexpr int blockedEvery = 10;
// 200 / 10 = 20. Exact because session() blocks the indexes 0, 10, ... 190; with a pane count that
// is not a multiple of the step, this division would round down and miss the last blocked pane.
constexpr int expectedBlocked = paneCount / blockedEvery;

// Ten panes share a prefix, and the full index keeps names unique: index 37 gives "w3:p37".
std::string paneName(int index)
{
    std::string name("w");
    name.append(std::to_string(index / 10)).append(":p").append(std::to_string(index));
    return name;
}

// A Claude bash approval as the screen adapter reads it; the revision shows in the body so that a
// new revision is a new prompt.
PendingInteraction approval(const std::string &paneID, std::uint64_t revision)
{
    auto option = [](std::string label) {
        return InteractionChoice{.kind = InteractionChoiceKind::option,
                                 .label = std::move(label),
                                 .description = std::nullopt,
                                 .shortcutKeys = {},
                                 .draft = std::nullopt};
    };
    // Only the end of the body and the evidence's pane revision depend on the revision: revision 2
    // ends in "# attempt 2". Title, choices and command stay the same, so successive prompts
    // differ in little else.
    return PendingInteraction{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = "Bash command",
        .header = "Claude wants to run a command",
        .body = "npm run test -- --filter invoices --reporter dot # attempt " + std::to_string(revision),
        .progress = std::nullopt,
        .choices = {option("Yes"), option("Yes, and don't ask again for npm run test commands"),
                    option("No, and tell Claude what to do differently")},
        .steps = {},
        .presentation =
            InteractionPresentation(0, {}, std::nullopt, InteractionMechanism::numberedShortcut, std::nullopt),
        .capabilities = {InteractionCapability::approve, InteractionCapability::deny, InteractionCapability::selectOne},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "claude-screen",
                                        .agentID = "claude",
                                        .paneRevision = static_cast<std::int64_t>(revision),
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = InteractionCommandEvidence{.environment = std::nullopt,
                                                      .reason = "Run the invoice tests",
                                                      .command = "npm run test -- --filter invoices"},
        .userPromptContext = "fix the rounding of invoice totals",
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Answers every read at once (the task is finished when interaction() returns).
class InstantReader final : public InteractionProviding {
public:
    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string>,
                                                       std::optional<std::uint64_t> paneRevision) override
    {
        // A read without a revision gives the prompt of attempt 0, which no pane list here uses,
        // as their revisions start at 1.
        co_return approval(paneID, paneRevision.value_or(0));
    }
};

// The coordinator's constructor takes a responder, but these benchmarks only reconcile. The using
// declaration keeps the base class's other respond overloads visible, which the override would
// otherwise hide.
class UnusedResponder final : public InteractionResponding {
public:
    using InteractionResponding::respond;
    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest, PhaseHandler) override
    {
        // There is no co_return in the body, so this is an ordinary function and the exception
        // reaches the caller at the call itself instead of being held in a task.
        throw std::logic_error("no answers in this benchmark");
    }
};

std::vector<InteractionPaneSnapshot> session(std::uint64_t revision)
{
    std::vector<InteractionPaneSnapshot> panes;
    panes.reserve(paneCount);
    for (int index = 0; index < paneCount; ++index) {
        const bool blocked = index % blockedEvery == 0;
        // Panes that are not blocked keep revision 7 whatever the argument, so between two lists
        // only the 20 blocked panes change. Working are the multiples of 3 that are not blocked:
        // pane 3 is, pane 30 is not.
        panes.push_back(InteractionPaneSnapshot{.paneID = paneName(index),
                                                .agentID = "claude",
                                                .revision = blocked ? revision : std::uint64_t{7},
                                                .isBlocked = blocked,
                                                .isWorking = !blocked && index % 3 == 0});
    }
    return panes;
}

// All three benchmarks build their coordinator here, so their timings compare passes under the
// same settings.
std::unique_ptr<InteractionCoordinator> makeCoordinator()
{
    return std::make_unique<InteractionCoordinator>(std::make_shared<InstantReader>(),
                                                    std::make_shared<UnusedResponder>(), 4, true, 8,
                                                    std::chrono::milliseconds(160));
}

// The task is taken by value so that it lives in this coroutine's frame while it is awaited. The
// target of the pointer must outlive the coroutine.
Task<> collect(Task<InteractionReconcileResult> pass, InteractionReconcileResult *out) { *out = co_await pass; }

// One pass; the reader never suspends, so the pass has finished when reconcile() returns.
std::size_t runPass(InteractionCoordinator &coordinator, std::vector<InteractionPaneSnapshot> panes, bool counting)
{
    InteractionReconcileResult result;
    Task<InteractionReconcileResult> pass = coordinator.reconcile(std::move(panes), {}, false, counting);
    // Nothing awaits this task: collect() has already run to its end and filled the result when it
    // returns. The result is declared first, so it is also destroyed after the task that points to
    // it. A reader that suspended would break this, as the count below would be taken before the
    // pass was done.
    Task<> collecting = collect(std::move(pass), &result);
    return result.refreshedPaneIDs.size();
}

// Guards the meaning of the timing: a pass that read 19 panes did less work than the one being
// measured, and is reported as "read 19 panes, expected 20".
void expectReads(benchmark::State &state, std::size_t reads, std::size_t expected)
{
    if (reads != expected)
        state.SkipWithError(("read " + std::to_string(reads) + " panes, expected " + std::to_string(expected)).c_str());
}

void BM_ReconcileFirstPass(benchmark::State &state)
{
    const std::vector<InteractionPaneSnapshot> panes = session(1);
    for (auto _ : state) {
        state.PauseTiming();
        // A coordinator that has already seen these panes would no longer make a first pass, so
        // each iteration needs its own. Building it, copying the input and destroying it all
        // happen while the timer is paused.
        std::unique_ptr<InteractionCoordinator> coordinator = makeCoordinator();
        std::vector<InteractionPaneSnapshot> input = panes;
        state.ResumeTiming();
        const std::size_t reads = runPass(*coordinator, std::move(input), true);
        state.PauseTiming();
        expectReads(state, reads, expectedBlocked);
        coordinator.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReconcileFirstPass)->Unit(benchmark::kMicrosecond);

void BM_ReconcileRevisionChangedPass(benchmark::State &state)
{
    std::unique_ptr<InteractionCoordinator> coordinator = makeCoordinator();
    std::uint64_t revision = 1;
    // An untimed pass at revision 1 gives the blocked panes their states, so that the first timed
    // pass, at revision 2, is already a re-read.
    runPass(*coordinator, session(revision), true);
    for (auto _ : state) {
        state.PauseTiming();
        // Incremented before use, so no iteration repeats a revision; a repeated one would leave
        // nothing to read and fail the count.
        std::vector<InteractionPaneSnapshot> input = session(++revision);
        state.ResumeTiming();
        const std::size_t reads = runPass(*coordinator, std::move(input), true);
        state.PauseTiming();
        expectReads(state, reads, expectedBlocked);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReconcileRevisionChangedPass)->Unit(benchmark::kMicrosecond);

void BM_ReconcileQuietPass(benchmark::State &state)
{
    std::unique_ptr<InteractionCoordinator> coordinator = makeCoordinator();
    const std::vector<InteractionPaneSnapshot> panes = session(1);
    // This pass does the 20 first reads outside the loop. The loop then repeats the same
    // revisions, which leaves no pane due.
    runPass(*coordinator, panes, true);
    for (auto _ : state) {
        // A pass consumes its list, so each iteration needs a copy. Unlike in the other two
        // benchmarks the timer is not paused, so copying 200 pane entries is part of the reported
        // time.
        std::vector<InteractionPaneSnapshot> input = panes;
        const std::size_t reads = runPass(*coordinator, std::move(input), false);
        if (reads != 0)
            state.SkipWithError("a quiet pass read a pane");
    }
}
BENCHMARK(BM_ReconcileQuietPass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
