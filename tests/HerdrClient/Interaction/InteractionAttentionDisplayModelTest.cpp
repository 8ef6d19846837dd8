/*
 * Checks the texts derived for an attention row, from its state and summary to elapsed time,
 * freshness and spoken label, and the title the rollup picks for its pill. The tests start from
 * one base input, change the fields in question and compare the result. Times are set relative to
 * one fixed moment that is also passed in as the row's current time, so results don't depend on
 * the real clock.
 */
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/AttentionRollupDisplay.h"

#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace velquin;
using namespace std::chrono_literals;

namespace {

const TimePoint now = TimePoint(std::chrono::seconds(1'800'000'000));

// The base row is blocked, with no pane state and no model, session label or start time, so those
// parts appear only where a test sets them.
InteractionAttentionDisplayModel::Input input(RollupStatus status = RollupStatus::blocked)
{
    return InteractionAttentionDisplayModel::Input{
        .paneID = "p2",
        .sessionID = "s1",
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = "Fix login",
        .agentName = "claude",
        .modelName = std::nullopt,
        .workspaceLabel = "app",
        .tabTitle = "Tab 1",
        .status = status,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = now,
        .isSelected = false,
    };
}

// Kind, progress, title and body are parameters because the expected state text and summary vary
// with them.
PendingInteraction prompt(InteractionKind kind, std::optional<InteractionProgress> progress,
                          std::optional<std::string> title, std::optional<std::string> body)
{
    return PendingInteraction{
        .paneID = "p2",
        .interactionID = std::nullopt,
        .kind = kind,
        .title = std::move(title),
        .header = std::nullopt,
        .body = std::move(body),
        .progress = progress,
        .choices = {},
        .steps = {},
        .presentation = InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::numberedShortcut,
                                                std::nullopt),
        .capabilities = {},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "test",
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

PaneInteractionState state(PaneInteractionPhase phase = PaneInteractionPhase::idle)
{
    PaneInteractionState result{.paneID = "p2"};
    result.phase = phase;
    return result;
}

// The order checked here is a non-empty error, then a stale draft, then a busy phase, then the
// held prompt, and last the rollup status. A row without pane state goes straight to the status.
TEST(InteractionAttentionDisplayModelTest, StateAndSummaryPrecedence)
{
    const auto question = prompt(InteractionKind::question, std::nullopt, "Pick one", "Body");
    auto withError = [](std::optional<std::string> error, PaneInteractionPhase phase) {
        auto result = state(phase);
        result.error = std::move(error);
        return result;
    };
    auto withStaleDraft = [](PaneInteractionPhase phase) {
        auto result = state(phase);
        result.draft.text = "old answer";
        result.draft.state = InteractionDraftState::stale;
        return result;
    };
    // With the responding phase, the expected summary is the sending text and not the prompt's
    // title, so the phase outranks the prompt.
    auto holding = [](PendingInteraction interaction, PaneInteractionPhase phase = PaneInteractionPhase::idle) {
        auto result = state(phase);
        result.interaction = std::move(interaction);
        return result;
    };
    // Carries both an error and a stale draft; the expected boom shows that the error wins.
    auto erroredWithStaleDraft = withStaleDraft(PaneInteractionPhase::idle);
    erroredWithStaleDraft.error = "boom";

    // An error or completion summary of only white space still counts as present and gives an
    // empty summary, while an empty error falls through to the phase. A title is different: when
    // blank it gives way to the body, and a blank body to a fixed sentence. Progress needs a
    // position, so 2 and 5 give Question 2/5, but a total of 5 alone falls back to the title. Line
    // breaks, tabs and repeated spaces become single spaces.
    const struct {
        const char *name;
        RollupStatus status;
        std::optional<PaneInteractionState> state;
        std::optional<std::string> completionSummary;
        std::string stateText;
        std::string summary;
    } cases[] = {
        {"no state, working", RollupStatus::working, std::nullopt, std::nullopt, "working",
         "Agent is working — no input needed."},
        {"no state, blocked", RollupStatus::blocked, std::nullopt, std::nullopt, "needs input",
         "Reading the live prompt…"},
        {"no state, idle", RollupStatus::idle, std::nullopt, std::nullopt, "idle", "No pending interaction."},
        {"no state, unknown", RollupStatus::unknown, std::nullopt, std::nullopt, "unknown", "No pending interaction."},
        {"done without summary", RollupStatus::done, std::nullopt, std::nullopt, "finished",
         "Finished. Jump to review the final output."},
        {"done with summary on lines", RollupStatus::done, std::nullopt, "Fixed the\n  login\tform.\n", "finished",
         "Fixed the login form."},
        {"done with empty summary", RollupStatus::done, std::nullopt, " \n", "finished", ""},
        {"error wins over stale draft", RollupStatus::blocked, erroredWithStaleDraft, std::nullopt, "error", "boom"},
        {"error on lines", RollupStatus::working, withError("send\n  failed", PaneInteractionPhase::settling),
         std::nullopt, "error", "send failed"},
        {"white-space error still wins", RollupStatus::working, withError(" \n ", PaneInteractionPhase::idle),
         std::nullopt, "error", ""},
        {"empty error falls through", RollupStatus::working, withError("", PaneInteractionPhase::reading), std::nullopt,
         "reading", "Reading the live prompt…"},
        {"stale draft over responding", RollupStatus::blocked, withStaleDraft(PaneInteractionPhase::responding),
         std::nullopt, "draft needs review", "The saved draft belongs to an earlier prompt."},
        {"reading", RollupStatus::blocked, state(PaneInteractionPhase::reading), std::nullopt, "reading",
         "Reading the live prompt…"},
        {"responding", RollupStatus::blocked, holding(question, PaneInteractionPhase::responding), std::nullopt,
         "responding", "Revalidating and sending…"},
        {"settling", RollupStatus::blocked, state(PaneInteractionPhase::settling), std::nullopt, "settling",
         "Waiting for the terminal to settle…"},
        {"idle with question", RollupStatus::blocked, holding(question), std::nullopt, "needs input", "Pick one"},
        {"idle with unknown prompt", RollupStatus::blocked,
         holding(prompt(InteractionKind::unknown, std::nullopt, "Something", std::nullopt)), std::nullopt,
         "manual input", "Something"},
        {"progress first", RollupStatus::blocked,
         holding(prompt(InteractionKind::question, InteractionProgress{2, 5, std::nullopt}, "Pick", "Body")),
         std::nullopt, "needs input", "Question 2/5"},
        {"progress that words nothing is skipped", RollupStatus::blocked,
         holding(prompt(InteractionKind::question, InteractionProgress{std::nullopt, 5, std::nullopt}, "Pick", "Body")),
         std::nullopt, "needs input", "Pick"},
        {"blank title gives body", RollupStatus::blocked,
         holding(prompt(InteractionKind::approval, std::nullopt, " \t ", "Run\n  make?")), std::nullopt, "needs input",
         "Run make?"},
        {"all blank", RollupStatus::blocked,
         holding(prompt(InteractionKind::approval, std::nullopt, "  ", std::nullopt)), std::nullopt, "needs input",
         "Prompt is ready for review."},
        {"idle state without prompt follows status", RollupStatus::done, state(), "All done", "finished", "All done"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        auto row = input(entry.status);
        row.state = entry.state;
        row.completionSummary = entry.completionSummary;
        const InteractionAttentionDisplayModel model(row);
        EXPECT_EQ(model.stateText, entry.stateText);
        EXPECT_EQ(model.summary, entry.summary);
    }
}

// Elapsed time is cut down to whole minutes, so 59,999 ms is still under a minute and 3599 s reads
// 59m. From 60 minutes on, hours are split off and zero minutes dropped: 3659 s is 60 whole
// minutes and reads 1h, while 3660 s reads 1h 1m. Hours aren't folded into days, as 25h 1m shows.
TEST(InteractionAttentionDisplayModelTest, ElapsedDurationBoundaries)
{
    // A negative duration puts the start in the future: -3600 s means one hour after now, and the
    // text stays at the under-a-minute form.
    const struct {
        std::chrono::milliseconds activeFor;
        std::string expected;
    } cases[] = {
        {0ms, "<1m elapsed"},
        {59'999ms, "<1m elapsed"},
        {-3600s, "<1m elapsed"},
        {60s, "1m elapsed"},
        {3599s, "59m elapsed"},
        {3600s, "1h elapsed"},
        {3659s, "1h elapsed"},
        {3660s, "1h 1m elapsed"},
        {7200s + 300s, "2h 5m elapsed"},
        {25h + 1min + 30s, "25h 1m elapsed"},
    };
    for (const auto &entry : cases) {
        auto row = input();
        row.activeSince = now - entry.activeFor;
        EXPECT_EQ(InteractionAttentionDisplayModel(row).elapsedText, entry.expected) << entry.activeFor.count();
    }
    EXPECT_EQ(InteractionAttentionDisplayModel(input()).elapsedText, std::nullopt);
}

// A read less than 60 s old is fresh, and so is one dated 10 minutes in the future. Older reads
// give their age in whole units, so 5 min 10 s reads 5m.
TEST(InteractionAttentionDisplayModelTest, FreshnessOfTheLastRead)
{
    const struct {
        std::optional<std::chrono::milliseconds> readAgo;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt}, {0ms, "fresh <1m"},          {59s, "fresh <1m"},  {59'999ms, "fresh <1m"},
        {60s, "read 1m ago"},         {5min + 10s, "read 5m ago"}, {2h, "read 2h ago"}, {-10min, "fresh <1m"},
    };
    for (const auto &entry : cases) {
        auto row = input();
        row.state = state();
        // The first case skips this and covers a pane state without a read time; the check after
        // the loop covers a row without any pane state.
        if (entry.readAgo)
            row.state->lastReadAt = now - *entry.readAgo;
        EXPECT_EQ(InteractionAttentionDisplayModel(row).freshnessText, entry.expected);
    }
    EXPECT_EQ(InteractionAttentionDisplayModel(input()).freshnessText, std::nullopt);
}

// The ID joins session and pane, so s1 and p2 give s1/p2. The title is the workspace label, not
// the task title that the base input also carries.
TEST(InteractionAttentionDisplayModelTest, IdentityAndDerivedNames)
{
    auto row = input();
    row.workspaceLabel = "velquin · fix-login";
    const InteractionAttentionDisplayModel model(row);
    EXPECT_EQ(model.id(), "s1/p2");
    EXPECT_EQ(model.sessionID(), "s1");
    EXPECT_EQ(model.paneID(), "p2");
    EXPECT_EQ(model.ref, (AgentRef{.sessionID = "s1", .paneID = "p2"}));
    EXPECT_EQ(model.title(), "velquin · fix-login");
    EXPECT_EQ(model, InteractionAttentionDisplayModel(row));

    // Selection takes part in equality, so a row that differs only in being selected must compare
    // unequal.
    auto selected = row;
    selected.isSelected = true;
    EXPECT_NE(model, InteractionAttentionDisplayModel(selected));
}

// Unset parts are left out together with their separator, but a part set to an empty string keeps
// its place: an empty tab title and model leave two bare separators, and an empty session label
// leaves the word session with nothing after it.
TEST(InteractionAttentionDisplayModelTest, SpokenLabel)
{
    auto bare = input(RollupStatus::working);

    // The pane state is idle and holds no prompt, so state and summary come from the blocked
    // status. A start 5 minutes back gives 5m elapsed, and a read 10 s back counts as fresh.
    auto full = input(RollupStatus::blocked);
    full.modelName = "gpt-5";
    full.sessionLabel = "devbox";
    full.activeSince = now - 5min;
    full.state = state();
    full.state->lastReadAt = now - 10s;

    auto emptyParts = input(RollupStatus::idle);
    emptyParts.tabTitle = "";
    emptyParts.modelName = "";
    emptyParts.sessionLabel = "";

    const struct {
        const char *name;
        InteractionAttentionDisplayModel::Input row;
        std::string expected;
    } cases[] = {
        {"without session label and model", bare,
         "claude, in app, Tab 1, pane p2, working, Agent is working — no input needed."},
        {"every part", full,
         "claude, in app, Tab 1, gpt-5, session devbox, pane p2, needs input, Reading the live prompt…, "
         "5m elapsed, fresh <1m"},
        {"present but empty parts stay", emptyParts,
         "claude, in app, , , session , pane p2, idle, No pending interaction."},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(InteractionAttentionDisplayModel(entry.row).accessibilityLabel(), entry.expected) << entry.name;
}

// The selected row gives the title only if it is blocked; otherwise the first blocked row in list
// order does. Without a blocked row there is no title, even when the selection matches a working
// row.
TEST(AttentionRollupDisplayTest, PillTitlePrefersTheSelectedBlockedRow)
{
    // The distinct text goes into the workspace label because that is what the pill shows. The
    // session stays s1 for these rows.
    auto row = [](std::string pane, RollupStatus status, std::string title) {
        auto values = input(status);
        values.paneID = std::move(pane);
        values.workspaceLabel = std::move(title);
        return InteractionAttentionDisplayModel(values);
    };
    const std::vector<InteractionAttentionDisplayModel> rows = {
        row("p1", RollupStatus::working, "working one"),
        row("p2", RollupStatus::blocked, "first blocked"),
        row("p3", RollupStatus::blocked, "second blocked"),
    };
    const AgentRef p1{.sessionID = "s1", .paneID = "p1"};
    const AgentRef p3{.sessionID = "s1", .paneID = "p3"};
    // Shares its pane ID with the second blocked row but not the session, so matching on the pane
    // alone would give the wrong title.
    const AgentRef otherSession{.sessionID = "s2", .paneID = "p3"};
    const AgentRef missing{.sessionID = "s1", .paneID = "p9"};
    const struct {
        const char *name;
        std::vector<InteractionAttentionDisplayModel> items;
        std::optional<AgentRef> selected;
        std::optional<std::string> expected;
    } cases[] = {
        {"selected blocked", rows, p3, "second blocked"},
        {"selected working", rows, p1, "first blocked"},
        {"selected in another session", rows, otherSession, "first blocked"},
        {"selected not found", rows, missing, "first blocked"},
        {"nothing selected", rows, std::nullopt, "first blocked"},
        {"no blocked rows", {rows[0]}, p1, std::nullopt},
        {"no rows", {}, std::nullopt, std::nullopt},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(AttentionRollupDisplay::pillTaskTitle(entry.items, entry.selected), entry.expected) << entry.name;
}

} // namespace
