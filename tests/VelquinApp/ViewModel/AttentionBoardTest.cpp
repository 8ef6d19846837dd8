/*
 * Exercises AttentionBoard::build, which sorts the agents of several sessions into needs-you,
 * grace, rest and stale groups. The fixture holds two sessions as plain data plus one flat list of
 * display rows; its build() wraps the sessions in views that point back into the fixture and
 * passes both on with the set of unfolded agents. A test can therefore change a session after
 * SetUp and before build(), and the board reflects the change. Time is a fixed constant, so the
 * ages in the expected texts do not depend on the clock.
 */
#include "VelquinApp/ViewModel/AttentionBoard.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace velquin;
using namespace std::chrono_literals;

namespace {

using Tone = AttentionBoardRow::Tone;

// Fifty 365-day years after the clock's epoch, so subtracting an age such as 90 s stays well
// inside the range.
const TimePoint now = TimePoint{} + std::chrono::hours(24 * 365 * 50);

// A parent is recorded only as the nh_parent token, which is how the tree learns of workers that
// the registry does not list. Without a parent the tokens stay unset rather than becoming an empty
// map.
PaneInfo paneInfo(std::string id, std::optional<std::string> parent = std::nullopt)
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.agent = "claude";
    if (parent)
        info.tokens = std::map<std::string, std::string>{{"nh_parent", *parent}};
    return info;
}

// The pane id is worked into both the tab title and the summary, so an expected text such as "tab
// b1" or "summary of g1" shows which row it came from and that the row's own text was used.
InteractionAttentionDisplayModel displayRow(std::string sessionID, std::string paneID, RollupStatus status)
{
    InteractionAttentionDisplayModel row(InteractionAttentionDisplayModel::Input{
        .paneID = paneID,
        .sessionID = std::move(sessionID),
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = "task",
        .agentName = "claude",
        .modelName = std::nullopt,
        .workspaceLabel = "shop",
        .tabTitle = "tab " + paneID,
        .status = status,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = now,
        .isSelected = false,
    });
    // Set after construction to replace whatever summary the model derived from its input.
    row.summary = "summary of " + paneID;
    return row;
}

// The root pane serves as both the second and the third constructor argument.
AttentionItem item(std::string id, std::string root, AttentionItem::Reason reason, TimePoint since,
                   AttentionItem::Phase phase)
{
    return AttentionItem(std::move(id), root, root, std::move(reason), since, phase);
}

// Owns the data that a SessionView only points to. The session must stay alive and in place for as
// long as a view of it is in use.
struct Session {
    AttentionSnapshot attention;
    std::map<std::string, PaneInfo> panes;
    std::map<std::string, RollupStatus> statuses;

    // The status callback captures this and uses at(), which throws for a pane without an entry.
    // Only workers get statuses in SetUp, so a build that asked for the derived status of a root
    // would fail the test. The prompt and escalation callbacks are left empty, so texts must come
    // from the items or from fallbacks.
    SessionView view(std::string id) const
    {
        return SessionView{.sessionID = std::move(id),
                           .attention = &attention,
                           .panes = &panes,
                           .tabs = nullptr,
                           .derivedStatus = [this](const std::string &pane) { return statuses.at(pane); },
                           .prompt = {},
                           .escalation = {}};
    }
};

// Reduces a group to its row ids in order, so one comparison checks both membership and sorting.
std::vector<std::string> ids(const std::vector<AttentionBoardRow> &rows)
{
    std::vector<std::string> result;
    for (const AttentionBoardRow &row : rows)
        result.push_back(row.id());
    return result;
}

class AttentionBoardTest : public testing::Test {
protected:
    // Session a: an alerted root b1, grace roots g1 (45.9 s ago) and g2 (stamped 2 s ahead), a
    // blocked root k1 with no item, an orchestrator o1 with workers w1 (working), w2 (blocked),
    // w3 (idle) and w4 (not in the store), idle i1, done d1, unknown x1, and two stale questions.
    // Session b: an orchestrator o9 whose worker escalated, alerted as long ago as b1.
    void SetUp() override
    {
        // Only w1 is registered, with the tab label "build". The other workers hang on o1 through
        // their token alone and have no label, so their pane id is shown instead.
        const std::string registry = R"({"entries":[{"kind":"pane","child":"w1","owner":"o1","tabLabel":"build"}]})";
        std::vector<PaneInfo> live = {paneInfo("b1"),       paneInfo("g1"),       paneInfo("g2"),
                                      paneInfo("k1"),       paneInfo("o1"),       paneInfo("w1", "o1"),
                                      paneInfo("w2", "o1"), paneInfo("w3", "o1"), paneInfo("w4", "o1"),
                                      paneInfo("i1"),       paneInfo("d1"),       paneInfo("x1")};
        // The tree is built from every pane, w4 included, while the store below skips w4. That
        // makes o1 count four workers although only three can get a row.
        a.attention.tree = AgentTree(live, registry, true);
        for (const PaneInfo &pane : live) {
            if (pane.paneID != "w4")
                a.panes.emplace(pane.paneID, pane);
        }
        a.statuses = {{"w1", RollupStatus::working}, {"w2", RollupStatus::blocked}, {"w3", RollupStatus::idle}};
        NeedsHumanSignal signal;
        signal.id = "s1";
        signal.q = "Ship it?";
        // The test for outside texts replaces the entry at index 2, so the order matters. The root
        // n1 has no pane and no display row, and no group is expected to show it.
        a.attention.items = {
            item("blocked:g1:1", "g1", AttentionItem::RootBlocked{}, now - 45900ms, AttentionItem::Phase::grace),
            item("blocked:g2:2", "g2", AttentionItem::RootBlocked{}, now + 2s, AttentionItem::Phase::grace),
            item("nh:b1:s1", "b1", AttentionItem::ExplicitAsk{signal}, now - 90s, AttentionItem::Phase::alerted),
            item("blocked:n1:3", "n1", AttentionItem::RootBlocked{}, now - 90s, AttentionItem::Phase::alerted),
        };
        // Separate from the tree: these two give "waiting on 2", while the tree gives o1 a worker
        // count of 4.
        a.attention.activeWorkers = {{"o1", {"w1", "w2"}}};
        // Its owner "gone" is no pane of this session, which leads to the "owner pane gone closed"
        // wording.
        EscalatedQuestion closed;
        closed.id = "q1";
        closed.ownerPaneID = "gone";
        closed.childPaneID = "w3";
        closed.question = "Which DB?";
        // Copies the question text but has a live owner, so the started resolution is what its
        // summary reports.
        EscalatedQuestion unconfirmed = closed;
        unconfirmed.id = "q2";
        unconfirmed.ownerPaneID = "o1";
        unconfirmed.childPaneID = "w1";
        unconfirmed.resolutionStarted = true;
        a.attention.staleEscalations = {closed, unconfirmed};

        // With an empty registry, w9 is tied to o9 by its token only. It is not in the store
        // either, yet it still counts as a worker and is named by its id.
        b.attention.tree = AgentTree({paneInfo("o9"), paneInfo("w9", "o9")}, "", false);
        b.panes = {{"o9", paneInfo("o9")}};
        b.attention.items = {item("escalation:q9", "o9", AttentionItem::Escalation{"q9", "w9"}, now - 90s,
                                  AttentionItem::Phase::alerted)};

        // The attention list, in an order of its own; z1's session has no runtime; b1 twice.
        items = {displayRow("local:a", "x1", RollupStatus::unknown), displayRow("local:a", "i1", RollupStatus::idle),
                 displayRow("local:a", "o1", RollupStatus::working), displayRow("local:a", "d1", RollupStatus::done),
                 displayRow("local:a", "k1", RollupStatus::blocked), displayRow("local:a", "b1", RollupStatus::blocked),
                 displayRow("local:a", "b1", RollupStatus::working), displayRow("local:a", "g1", RollupStatus::blocked),
                 displayRow("local:a", "g2", RollupStatus::blocked), displayRow("ssh:h/b", "o9", RollupStatus::blocked),
                 displayRow("local:z", "z1", RollupStatus::working)};
    }

    // Session b goes in first although its id sorts after a's, so a board that merely kept the
    // runtime order would fail the tie between b1 and o9.
    AttentionBoard build(const std::unordered_set<AgentRef> &expanded)
    {
        const std::vector<SessionView> sessions = {b.view("ssh:h/b"), a.view("local:a")};
        return AttentionBoard::build(
            items, sessions, [&expanded](const AgentRef &ref) { return expanded.contains(ref); }, now);
    }

    // GoogleTest makes a new fixture object for each test, so changes to these members do not leak
    // into another test.
    Session a;
    Session b;
    std::vector<InteractionAttentionDisplayModel> items;
};

} // namespace

TEST_F(AttentionBoardTest, SortsAgentsIntoNeedsYouGraceRestAndStale)
{
    const AttentionBoard board = build({});

    // Same age in two sessions: the smaller row id first, whatever the runtime order.
    EXPECT_EQ(ids(board.needsYou), (std::vector<std::string>{"local:a/b1", "ssh:h/b/o9"}));
    const AttentionBoardRow &ask = board.needsYou[0];
    // The signal's question replaces the display row's "summary of b1".
    EXPECT_EQ(ask.summary, "Ship it?");
    // Ages are cut to whole units: 90 s is one full minute, hence 1m.
    EXPECT_EQ(ask.meta, "tab b1 \u00B7 1m");
    EXPECT_EQ(ask.stateText, "needs you");
    EXPECT_EQ(ask.tone, Tone::hot);
    EXPECT_EQ(ask.item.status, RollupStatus::blocked); // the first row of the agent wins
    const AttentionBoardRow &escalated = board.needsYou[1];
    // An agent with workers shows "orchestrator" where b1 shows its tab title.
    EXPECT_EQ(escalated.meta, "orchestrator \u00B7 1m");
    EXPECT_EQ(escalated.summary, "Escalated from worker \u201Cw9\u201D: Escalated question");
    EXPECT_EQ(escalated.workerCount, 1);

    ASSERT_EQ(ids(board.grace), (std::vector<std::string>{"local:a/g1", "local:a/g2"}));
    EXPECT_EQ(board.grace[0].summary, "summary of g1 \u00B7 herdr-detected");
    // 45.9 s is cut to 45, not rounded to 46.
    EXPECT_EQ(board.grace[0].meta, "started by hand \u00B7 blocked 45s \u00B7 alerts at 30s if still blocked");
    // A start 2 s in the future keeps its sign here, whereas ageText would show a negative age as
    // 0s.
    EXPECT_EQ(board.grace[1].meta, "started by hand \u00B7 blocked -2s \u00B7 alerts at 30s if still blocked");
    EXPECT_EQ(board.grace[0].stateText, "no sound yet");
    EXPECT_EQ(board.grace[0].tone, Tone::quiet);

    // blocked, working, done, idle, unknown; shown agents and z1 (no runtime) left out.
    EXPECT_EQ(ids(board.rest),
              (std::vector<std::string>{"local:a/k1", "local:a/o1", "local:a/d1", "local:a/i1", "local:a/x1"}));
    // Matched by index with the rest rows above. k1 is blocked but has no attention item, so it
    // stays in this group with a quiet tone.
    const std::vector<std::pair<std::string, Tone>> states = {{"blocked", Tone::quiet},
                                                              {"waiting on 2", Tone::amber},
                                                              {"finished", Tone::green},
                                                              {"idle", Tone::quiet},
                                                              {"unknown", Tone::quiet}};
    for (std::size_t index = 0; index < states.size(); ++index) {
        EXPECT_EQ(board.rest[index].stateText, states[index].first);
        EXPECT_EQ(board.rest[index].tone, states[index].second);
    }
    const AttentionBoardRow &orchestrator = board.rest[1];
    // The trailing arrow appears while the workers are folded away; the unfolded row below has
    // none.
    EXPECT_EQ(orchestrator.summary, "Waiting on 2 workers \u203A");
    EXPECT_EQ(orchestrator.meta, "orchestrator \u00B7 2 workers");
    EXPECT_EQ(orchestrator.workerCount, 4);
    // Counts o1's four folded workers, w4 among them. The worker of o9 is not added, since o9 sits
    // in the needs-you group.
    EXPECT_EQ(board.hiddenWorkers, 4);
    // The list has eleven rows for ten distinct agents, z1 included; the three groups together
    // show nine.
    EXPECT_EQ(board.rootCount, 10);

    ASSERT_EQ(board.stale.size(), 2u);
    // The row id joins the session id and the question id, which keeps equal question ids of two
    // sessions apart.
    EXPECT_EQ(board.stale[0],
              (StaleEscalationRow{.id = "local:a:q1",
                                  .title = "w3",
                                  .summary = "Which DB? \u00B7 unknown / unanswerable \u00B7 owner pane "
                                             "gone closed"}));
    EXPECT_EQ(board.stale[1].title, "build");
    EXPECT_EQ(board.stale[1].summary, "Which DB? \u00B7 unknown / unanswerable \u00B7 Answer delivery unconfirmed");
}

TEST_F(AttentionBoardTest, AnUnfoldedOrchestratorListsItsWorkersInPaneOrder)
{
    // Unfolds b1 as well, to show that this has no effect on a needs-you row.
    const AttentionBoard board = build({AgentRef{"local:a", "o1"}, AgentRef{"local:a", "b1"}});

    // w4 is not in the store and gets no row; a needs-you agent never unfolds.
    EXPECT_EQ(ids(board.rest), (std::vector<std::string>{"local:a/k1", "local:a/o1", "local:a/w1", "local:a/w2",
                                                         "local:a/w3", "local:a/d1", "local:a/i1", "local:a/x1"}));
    EXPECT_EQ(board.rest[1].summary, "Waiting on 2 workers");
    // Drops to 0 even though w4 has no row, because nothing is folded any more.
    EXPECT_EQ(board.hiddenWorkers, 0);
    // A worker row carries its tab label in the workspace field.
    EXPECT_EQ(board.rest[2].item.workspaceLabel, "build");
    EXPECT_EQ(board.rest[2].summary, "Working");
    // w2 is blocked, but its question goes to o1 and not to the user.
    EXPECT_EQ(board.rest[3].stateText, "asks parent");
    EXPECT_EQ(board.rest[4].summary, "Finished");
    // Indexes 2 to 4 are w1, w2 and w3, directly below their orchestrator at index 1.
    for (std::size_t index = 2; index <= 4; ++index) {
        EXPECT_TRUE(board.rest[index].isChild);
        EXPECT_FALSE(board.rest[index].isAnswerable);
    }
    EXPECT_EQ(ids(board.needsYou).size(), 2u);
}

TEST_F(AttentionBoardTest, OneWaitingWorkerAndNoRuntimes)
{
    // w2 keeps its blocked status, so the count of 1 shows that the text follows activeWorkers and
    // not the statuses.
    a.attention.activeWorkers = {{"o1", {"w1"}}};
    const AttentionBoard board = build({});
    EXPECT_EQ(board.rest[1].summary, "Waiting on 1 worker \u203A");
    EXPECT_EQ(board.rest[1].stateText, "waiting on 1");

    // The unfold predicate is empty too, so a build without rows has to finish without relying on
    // it.
    const AttentionBoard empty = AttentionBoard::build({}, {}, {}, now);
    EXPECT_TRUE(empty.needsYou.empty() && empty.grace.empty() && empty.rest.empty() && empty.stale.empty());
    EXPECT_EQ(empty.hiddenWorkers, 0);
    EXPECT_EQ(empty.rootCount, 0);
}

// Asks, prompt titles, tab labels and escalated questions come from agents and files: the board shows
// their controls as markers and bounds them before any view lays them out.
TEST_F(AttentionBoardTest, OutsideTextsAreMarkedAndBounded)
{
    // U+202E is the right-to-left override, which would make a view draw the text after it
    // reversed. The escape takes exactly four hex digits, so "ti" remains ordinary text.
    const std::string reversed = "Ship \u202Eti";
    const std::string endless(200'000, 'x');
    // Keeps the id, root and age of the original item, so b1 is still the first needs-you row.
    a.attention.items[2] = item("nh:b1:s1", "b1", AttentionItem::ExplicitAsk{[&] {
                                    NeedsHumanSignal signal;
                                    signal.id = "s1";
                                    signal.q = reversed + "\n" + endless;
                                    return signal;
                                }()},
                                now - 90s, AttentionItem::Phase::alerted);
    a.attention.staleEscalations[0].question = endless;
    // This id has no tab label in the registry, so the title falls back to the id itself, which
    // must be marked as well.
    a.attention.staleEscalations[1].childPaneID = "w\u2066x";
    // The owner of the first is closed, and its id, from the journal too, shows in the summary.
    a.attention.staleEscalations[0].ownerPaneID = "gone\u202E" + std::string(1'000'000, 'g');

    const AttentionBoard board = build({});

    ASSERT_FALSE(board.needsYou.empty());
    const std::string &summary = board.needsYou[0].summary;
    EXPECT_TRUE(summary.starts_with("Ship \u27E8U+202E\u27E9ti")) << summary;
    // size() counts bytes, and each bracket of a marker takes three of them in UTF-8. The limit is
    // a loose ceiling, far below the 200,000 characters put in.
    EXPECT_LT(summary.size(), 2'000u);
    ASSERT_EQ(board.stale.size(), 2u);
    EXPECT_LT(board.stale[0].summary.size(), 2'000u);
    // The "g" after the marker shows that the start of the long id survives the cut.
    EXPECT_NE(board.stale[0].summary.find("owner pane gone\u27E8U+202E\u27E9g"), std::string::npos)
        << board.stale[0].summary.substr(0, 200);
    EXPECT_EQ(board.stale[1].title, "w\u27E8U+2066\u27E9x");
}
