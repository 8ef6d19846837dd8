// Outside text made ready for the views: a prompt whose body is one 1 MB line, and one whose
// question and choice carry 10,000 combining marks on a single letter, projected for the prompt
// detail and for the attention row's summary. The texts the views get are bounded, so these stay
// far below a frame. Goal: under 1 millisecond each.
//
// - PromptDetail/*: InteractionDisplayModel of the prompt (title, body, choice rows).
// - RowSummary/*: InteractionAttentionDisplayModel of a blocked row showing that prompt.
// - Field/*: displayText of the bare text as a block.

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Support/Text/DisplayText.h"
#include "bench/support/QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velquin;

// The benchmarks push two extreme texts through three layers: the bare text cleaner, the prompt's
// display model and the attention row's summary. Each text or prompt is built once, before the
// timed loop, so an iteration pays only for the projection. The prompt and row loops also keep the
// size of what came out, and once timing ends they turn a result over their limit into a benchmark
// error, so a fast run that stopped bounding its output does not pass.
constexpr std::size_t megabyte = 1 << 20;

std::string hugeLine()
{
    // Words of mixed scripts so the grapheme walk is not the all-ASCII shortcut.
    std::string line;
    // One unit is 17 bytes in UTF-8, since the accented letter and the four Hebrew letters take
    // two bytes each. The loop stops after 61,681 units at 1,048,577 bytes, the first whole unit
    // past the limit, so no character is cut in half.
    while (line.size() < megabyte)
        line += "d\u00E9ploy \u05E9\u05DC\u05D5\u05DD ";
    return line;
}

std::string stackedMarks()
{
    // The z must stay the last character before the marks: all of them attach to it and form one
    // grapheme of 20,001 bytes, which a limit counted in graphemes alone would let through as a
    // single character.
    std::string text = "Allow z";
    for (int i = 0; i < 10000; ++i)
        text += "\u0301";
    return text + "? (y/n)";
}

// The body goes in three times: as the body, as the first choice's description and as the user
// prompt context, so a huge body loads each of those fields. The second choice stays small and
// fixed.
PendingInteraction prompt(const std::string &title, const std::string &body, const std::string &label)
{
    return PendingInteraction{
        .paneID = "%1",
        .interactionID = std::nullopt,
        .kind = InteractionKind::question,
        .title = title,
        .header = std::nullopt,
        .body = body,
        .progress = std::nullopt,
        .choices = {InteractionChoice{.kind = InteractionChoiceKind::option,
                                      .label = label,
                                      .description = body,
                                      .shortcutKeys = {"1"},
                                      .draft = std::nullopt},
                    InteractionChoice{.kind = InteractionChoiceKind::option,
                                      .label = "No",
                                      .description = std::nullopt,
                                      .shortcutKeys = {"2"},
                                      .draft = std::nullopt}},
        .steps = {},
        .presentation =
            InteractionPresentation(0, {}, std::nullopt, InteractionMechanism::numberedShortcut, std::nullopt),
        .capabilities = {InteractionCapability::selectOne},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "generic-screen",
                                        .agentID = "claude",
                                        .paneRevision = 1,
                                        .confidence = InteractionConfidence::inferred,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = body,
        .safetyState = InteractionSafetyState::fresh,
    };
}

PendingInteraction hugeLinePrompt() { return prompt("Which one?", hugeLine(), "Yes"); }
// Title, body and first label all carry the marks here, while the huge-line prompt keeps its title
// and label short and puts the load in the body alone.
PendingInteraction stackedMarksPrompt() { return prompt(stackedMarks(), stackedMarks(), stackedMarks()); }

void promptDetail(benchmark::State &state, const PendingInteraction &interaction)
{
    std::size_t shown = 0;
    for (auto _ : state) {
        // Built anew in each iteration because the constructor is the work being timed. The next
        // line dereferences body and title and takes the first choice, so a prompt passed in here
        // needs all three.
        const InteractionDisplayModel display(interaction);
        shown = display.body->size() + display.title->size() + display.choices.front().label.size();
        benchmark::DoNotOptimize(shown);
    }
    // The sum covers body, title and first label. A huge line passed through whole would add over
    // 1,048,576 bytes against a limit of 65,536. The check sits after the loop to stay out of the
    // timing and looks at the last iteration, which had the same input as the others.
    if (shown > 64 * 1024)
        state.SkipWithError("the display model kept an unbounded text");
}

void rowSummary(benchmark::State &state, const PendingInteraction &interaction)
{
    // Filled before the loop, so copying the large prompt into the pane state is not timed. The
    // fixed time point keeps the row independent of the wall clock.
    const InteractionAttentionDisplayModel::Input input{
        .paneID = "%1",
        .sessionID = "local",
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = "deploy",
        .agentName = "claude",
        .modelName = std::nullopt,
        .workspaceLabel = "velquin",
        .tabTitle = "Tab 1",
        .status = RollupStatus::blocked,
        .state = PaneInteractionState{.paneID = "%1", .interaction = interaction},
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = TimePoint(),
        .isSelected = false,
    };
    std::size_t shown = 0;
    for (auto _ : state) {
        const InteractionAttentionDisplayModel row(input);
        shown = row.summary.size();
        benchmark::DoNotOptimize(shown);
    }
    // Much tighter than the detail limit because a summary is a short text: 4,096 bytes, which
    // either outside text would exceed if it were kept whole.
    if (shown > 4 * 1024)
        state.SkipWithError("the row kept an unbounded summary");
}

void field(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        // The result is a new string in each iteration; handing its data pointer to the benchmark
        // library keeps the compiler from dropping the call.
        const std::string shown = text::displayText(text);
        benchmark::DoNotOptimize(shown.data());
    }
}

// The temporary prompt or text lives until the called function returns, so the reference it takes
// stays valid for the whole loop.
void BM_PromptDetail_HugeLine(benchmark::State &state) { promptDetail(state, hugeLinePrompt()); }
void BM_PromptDetail_StackedMarks(benchmark::State &state) { promptDetail(state, stackedMarksPrompt()); }
void BM_RowSummary_HugeLine(benchmark::State &state) { rowSummary(state, hugeLinePrompt()); }
void BM_RowSummary_StackedMarks(benchmark::State &state) { rowSummary(state, stackedMarksPrompt()); }
void BM_Field_HugeLine(benchmark::State &state) { field(state, hugeLine()); }
void BM_Field_StackedMarks(benchmark::State &state) { field(state, stackedMarks()); }

BENCHMARK(BM_PromptDetail_HugeLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PromptDetail_StackedMarks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowSummary_HugeLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowSummary_StackedMarks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Field_HugeLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Field_StackedMarks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
