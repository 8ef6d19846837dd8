/*
 * Checks the text helpers behind the board's rows: ages and whole seconds, the summary line of a
 * needs-you agent, and the row of a worker. The number tests feed in limits, NaN and infinities.
 * The text tests build a SessionView over local maps whose callbacks look things up by pane or
 * question id, then run a table of cases against it. Those maps have to outlive the view, which
 * refers to them without owning them.
 */
#include "VelquinApp/ViewModel/BoardRowTexts.h"

#include "ViewModelTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velquin;

namespace {

// "base summary" is a recognisable fallback: when it comes back, no better line was found for the
// agent.
InteractionAttentionDisplayModel base(std::string paneID)
{
    InteractionAttentionDisplayModel row(InteractionAttentionDisplayModel::Input{
        .paneID = std::move(paneID),
        .sessionID = "local:default",
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = "task",
        .agentName = "claude",
        .modelName = std::nullopt,
        .workspaceLabel = "shop",
        .tabTitle = "tab 1",
        .status = RollupStatus::blocked,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = TimePoint{},
        .isSelected = false,
    });
    row.summary = "base summary";
    return row;
}

// The reason and the root are the only inputs that vary, so a difference between two summaries
// comes from these or from what the session holds for them.
AttentionItem item(std::string root, AttentionItem::Reason reason)
{
    return AttentionItem("id-" + root, root, root, std::move(reason), TimePoint{}, AttentionItem::Phase::alerted);
}

// Without a floor the ask is an ordinary one; the money case passes one to get the warning prefix.
NeedsHumanSignal ask(std::string question, std::optional<NeedsHumanSignal::Floor> floor = std::nullopt)
{
    NeedsHumanSignal signal;
    signal.id = "a1";
    signal.q = std::move(question);
    signal.floor = std::move(floor);
    return signal;
}

// The agent may be left out here, which the worker test uses to reach the fallback name.
PaneInfo paneInfo(std::string id, std::optional<std::string> agent = std::nullopt)
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.agent = std::move(agent);
    return info;
}

} // namespace

TEST(BoardRowTexts, AgesInWholeUnits)
{
    // Each unit starts exactly at its boundary and is cut, not rounded: 3599 / 60 is 59.98 and
    // gives 59m, while 3600 gives 1h. Days are the largest unit, so 864000 is 10d. Negative values
    // and NaN become 0s. Values too large for a 64-bit count stop at its maximum, which is
    // 106751991167300 days.
    const std::pair<double, std::string> cases[] = {
        {0, "0s"},
        {59.9, "59s"},
        {60, "1m"},
        {3599, "59m"},
        {3600, "1h"},
        {86399, "23h"},
        {86400, "1d"},
        {864000, "10d"},
        {-5, "0s"},
        {-1e300, "0s"},
        {std::nan(""), "0s"},
        {-std::numeric_limits<double>::infinity(), "0s"},
        {1e300, std::to_string(std::numeric_limits<std::int64_t>::max() / 86400) + "d"},
        {std::numeric_limits<double>::infinity(),
         std::to_string(std::numeric_limits<std::int64_t>::max() / 86400) + "d"},
    };
    for (const auto &[seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(BoardRowTexts::ageText(seconds), text);
    }
}

// Converting a double that does not fit the integer type is undefined in C++, so the limits have
// to be handled before the cast.
TEST(BoardRowTexts, WholeSecondsTruncateTowardZeroAndSaturate)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // Cutting goes toward zero, so -2.7 gives -2 and not -3, and the sign is kept. The last case
    // is 2^63, one more than the largest value. That largest value has no exact double and would
    // itself round up to 2^63, so a bound check has to treat equality as too large.
    const std::pair<double, std::int64_t> cases[] = {
        {45.9, 45},
        {-2.0, -2},
        {-2.7, -2},
        {std::nan(""), 0},
        {1e19, largest},
        {-1e19, smallest},
        {9223372036854775808.0, largest},
    };
    for (const auto &[seconds, whole] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(BoardRowTexts::wholeSeconds(seconds), whole);
    }
    // Times at the ends of the clock's range: a difference, never an overflow.
    EXPECT_GT(BoardRowTexts::secondsBetween(TimePoint::min(), TimePoint::max()), 0.0);
    // The arguments run from earlier to later, so the swapped order gives a negative span, which
    // ageText shows as 0s.
    EXPECT_EQ(BoardRowTexts::ageText(BoardRowTexts::secondsBetween(TimePoint::max(), TimePoint::min())), "0s");
}

TEST(BoardRowTexts, NeedsYouSummaryPicksTheRightLine)
{
    // The callbacks below capture these maps by reference, so entries added after the session is
    // built are still found.
    std::map<std::string, std::optional<PendingInteraction>> prompts;
    std::map<std::string, EscalatedQuestion> escalations;
    std::map<std::string, PaneInfo> panes;
    const std::string registry = R"({"entries":[{"kind":"pane","child":"w1","owner":"o1","tabLabel":"build"}]})";
    AttentionSnapshot attention;
    // The pane store stays empty in this test, so the label "build" for w1 can only come through
    // the tree and its registry.
    attention.tree = AgentTree({paneInfo("o1"), paneInfo("w1"), paneInfo("w2")}, registry, true);
    const SessionView session{
        .sessionID = "local:default",
        .attention = &attention,
        .panes = &panes,
        .tabs = nullptr,
        .derivedStatus = {},
        .prompt = [&prompts](const std::string &paneID) -> std::optional<PendingInteraction> {
            // The stored value is itself optional, so a missing key and an empty entry look the
            // same to the caller.
            const auto found = prompts.find(paneID);
            return found == prompts.end() ? std::nullopt : found->second;
        },
        .escalation = [&escalations](const std::string &id) -> std::optional<EscalatedQuestion> {
            const auto found = escalations.find(id);
            return found == escalations.end() ? std::nullopt : std::optional<EscalatedQuestion>(found->second);
        },
    };
    // The keys are root pane ids: an item whose root is "titled" finds this prompt, while "p1"
    // finds none.
    prompts["titled"] = test::prompt(InteractionKind::question, "Pick a runner", {test::choice("A")});
    prompts["untitled"] = test::prompt(InteractionKind::question, "", {test::choice("A")});
    EscalatedQuestion which;
    which.id = "q1";
    which.question = "Which database?";
    escalations["q1"] = which;
    // Differs from q1 only in id and question, so the warning mark expected for q2 follows from
    // the wording of the question.
    EscalatedQuestion risky = which;
    risky.id = "q2";
    risky.question = "Run DROP TABLE orders on the production database?";
    escalations["q2"] = risky;

    const NeedsHumanSignal::Floor money{.isFloor = true,
                                        .category = HardFloorVerdict::Category::money,
                                        .target = "charge",
                                        .reason = "live charge",
                                        .command = std::nullopt};
    using Ask = AttentionItem::ExplicitAsk;
    using Escalation = AttentionItem::Escalation;
    using Blocked = AttentionItem::RootBlocked;
    // An ask uses its question first, then the prompt's title, then the base summary. A blocked
    // root takes the title of an existing prompt even when it is empty, and uses the base summary
    // only without a prompt. An unknown question id such as q9 still names the worker but ends in
    // the generic "Escalated question".
    const struct {
        const char *name;
        AttentionItem item;
        std::string summary; // a prefix when `prefixOnly`
        bool prefixOnly = false;
    } cases[] = {
        {"explicit ask", item("p1", Ask{ask("Deploy now?")}), "Deploy now?"},
        {"ask with an empty question and no prompt", item("p1", Ask{ask("")}), "base summary"},
        {"ask with an empty question shows the prompt's title", item("titled", Ask{ask("")}), "Pick a runner"},
        {"money ask shows the floor", item("p1", Ask{ask("Pay the invoice?", money)}), "\u26A0 Money \u00B7 ", true},
        {"plainly blocked root with a titled prompt", item("titled", Blocked{}), "Pick a runner"},
        {"an empty title counts", item("untitled", Blocked{}), ""},
        {"plainly blocked root without a prompt", item("p1", Blocked{}), "base summary"},
        {"escalation with a tab label", item("o1", Escalation{"q1", "w1"}),
         "Escalated from worker \u201C"
         "build"
         "\u201D: Which database?"},
        {"escalation record gone", item("o1", Escalation{"q9", "w2"}),
         "Escalated from worker \u201C"
         "w2"
         "\u201D: Escalated question"},
        {"high-risk escalation", item("o1", Escalation{"q2", "w1"}), "\u26A0 ", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const std::string summary = BoardRowTexts::needsYouSummary(test.item, session, base(test.item.rootPaneID()));
        // For the warning cases only the start is fixed, so the wording after it can change
        // without breaking the test.
        if (test.prefixOnly)
            EXPECT_TRUE(summary.starts_with(test.summary)) << summary;
        else
            EXPECT_EQ(summary, test.summary);
    }
}

TEST(BoardRowTexts, WorkerRowsSayWhetherTheWorkerAsksItsOrchestrator)
{
    std::map<std::string, PaneInfo> panes;
    std::map<std::string, RollupStatus> statuses;
    // Fills the store and the statuses together, because the status callback throws for a pane
    // that has no entry.
    const auto add = [&](std::string id, RollupStatus status, std::optional<std::map<std::string, std::string>> tokens,
                         std::optional<std::string> agent = "claude") {
        PaneInfo info = paneInfo(id, std::move(agent));
        info.tokens = std::move(tokens);
        panes[id] = info;
        statuses[id] = status;
    };
    // The nh token marks an open ask. It outweighs the status: this worker is "working" and is
    // still shown as asking its parent. An empty token map does not count as an ask.
    const std::map<std::string, std::string> asking{{"nh", "v1:a1"}};
    add("blocked", RollupStatus::blocked, std::nullopt);
    add("asking", RollupStatus::working, asking);
    add("working", RollupStatus::working, std::nullopt);
    add("emptyTokens", RollupStatus::working, std::map<std::string, std::string>{});
    add("idle", RollupStatus::idle, std::nullopt);
    add("done", RollupStatus::done, std::nullopt, std::nullopt);
    // Left at its default, so no worker has a tab label and each row falls back to the pane id.
    AttentionSnapshot attention;
    const SessionView session{.sessionID = "local:default",
                              .attention = &attention,
                              .panes = &panes,
                              .tabs = nullptr,
                              .derivedStatus = [&statuses](const std::string &id) { return statuses.at(id); },
                              .prompt = {},
                              .escalation = {}};
    using Tone = AttentionBoardRow::Tone;
    // Idle and done read the same for a worker, since both give "Finished" in green.
    const struct {
        std::string pane;
        std::string summary;
        std::string stateText;
        Tone tone;
    } cases[] = {
        {"blocked", "Asks its orchestrator \u00B7 not shown to you", "asks parent", Tone::quiet},
        {"asking", "Asks its orchestrator \u00B7 not shown to you", "asks parent", Tone::quiet},
        {"working", "Working", "working", Tone::amber},
        {"emptyTokens", "Working", "working", Tone::amber},
        {"idle", "Finished", "finished", Tone::green},
        {"done", "Finished", "finished", Tone::green},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.pane);
        // The result is optional because a worker may be absent from the pane store; the check
        // below stops the test before an empty one is read.
        const std::optional<AttentionBoardRow> row = BoardRowTexts::childRow(test.pane, session, TimePoint{});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->summary, test.summary);
        EXPECT_EQ(row->stateText, test.stateText);
        EXPECT_EQ(row->tone, test.tone);
        EXPECT_TRUE(row->isChild);
        EXPECT_FALSE(row->isAnswerable);
        EXPECT_EQ(row->meta, std::nullopt);
        EXPECT_EQ(row->item.workspaceLabel, test.pane); // no tab label: the pane id
    }
    // "done" was added without an agent, so the generic name "agent" takes its place.
    EXPECT_EQ(BoardRowTexts::childRow("done", session, TimePoint{})->item.agentName, "agent");
    // "gone" has no status either, and at() would throw for it, so the pane lookup has to give up
    // before the status is asked for.
    EXPECT_FALSE(BoardRowTexts::childRow("gone", session, TimePoint{}));
}
