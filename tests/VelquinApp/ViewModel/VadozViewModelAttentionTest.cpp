// The attention list and the display snapshot over sessions with blocked, working, finished and
// idle agents, orchestrators with workers, and an escalated worker question.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

// Row order is kept, so comparing the result with a literal list checks both which rows exist and
// how they are sorted.
std::vector<std::string> idsOf(const std::vector<InteractionAttentionDisplayModel> &items)
{
    std::vector<std::string> ids;
    for (const InteractionAttentionDisplayModel &item : items)
        ids.push_back(item.id());
    return ids;
}

// Gives a pointer into the caller's vector, or null when no row has the ID. The vector must
// outlive the pointer, so callers keep the rows in a named local, and they assert on null before
// they read a field.
const InteractionAttentionDisplayModel *find(const std::vector<InteractionAttentionDisplayModel> &items,
                                             const std::string &id)
{
    for (const InteractionAttentionDisplayModel &item : items) {
        if (item.id() == id)
            return &item;
    }
    return nullptr;
}

} // namespace

TEST(VadozViewModelAttentionTest, RowsOfEverySessionSortByRankThenUrgencyThenID)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    // p6 is built with no third argument value, which is what makes its row fall back to the name
    // "agent" further down.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working), pane("p3", AgentStatus::idle),
                      pane("p4", AgentStatus::working), pane("p6", AgentStatus::working, std::nullopt)});
    // Both sessions now have a blocked pane called p1. Only the session prefix in the row ID keeps
    // "local:a/p1" and "local:b/p1" apart.
    fixture.round(1, {pane("p1", AgentStatus::blocked)});
    // p4 finishes: herdr says idle, the store still holds it as finished and unseen.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working), pane("p3", AgentStatus::idle),
                      pane("p4", AgentStatus::idle), pane("p6", AgentStatus::working, std::nullopt)});

    const std::vector<InteractionAttentionDisplayModel> items = model.attentionItems(fixture.clock->now());
    // Blocked rows come first, then working, finished and idle. Status outweighs the ID: p6 stands
    // before p4 because it still works, and p4 before p3 because it finished while p3 was idle all
    // along. The ID decides between equals, as with p2 and p6.
    EXPECT_EQ(idsOf(items), (std::vector<std::string>{"local:a/p1", "local:b/p1", "local:a/p2", "local:a/p6",
                                                      "local:a/p4", "local:a/p3"}));
    // Stops the test here if rows are missing, because the checks below index into the vector.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].sessionLabel, "a");
    EXPECT_EQ(items[1].sessionLabel, "b");
    EXPECT_EQ(items[0].status, RollupStatus::blocked);
    EXPECT_TRUE(items[0].activeSince.has_value());
    const InteractionAttentionDisplayModel *finished = find(items, "local:a/p4");
    ASSERT_NE(finished, nullptr);
    // The last round reported p4 as idle, so this status can only come from the earlier round in
    // which it was working.
    EXPECT_EQ(finished->status, RollupStatus::done);
    EXPECT_EQ(finished->activeSince, std::nullopt);
    const InteractionAttentionDisplayModel *anonymous = find(items, "local:a/p6");
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->agentName, "agent");

    // A selected blocked pane leads its runtime's order.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p5", AgentStatus::blocked)});
    // The selection must be complete before the snapshot is taken, since it changes both the order
    // and the selected item.
    test::awaitTask(fixture.runtime(0).select("p5"));
    const VadozDisplaySnapshot snapshot = model.displaySnapshot(fixture.clock->now());
    // p5 is first within session a and p1 is first within session b, so these two lead, with the
    // ID deciding between them. The p1 of session a is second in its own session and falls behind
    // both, although its ID sorts before "local:b/p1".
    EXPECT_EQ(idsOf(snapshot.items), (std::vector<std::string>{"local:a/p5", "local:b/p1", "local:a/p1"}));
    ASSERT_TRUE(snapshot.selectedItem.has_value());
    EXPECT_EQ(snapshot.selectedItem->id(), "local:a/p5");
    EXPECT_TRUE(snapshot.selectedItem->isSelected);
    EXPECT_FALSE(snapshot.items[1].isSelected);
}

TEST(VadozViewModelAttentionTest, OneSessionHasNoLabelsAndASelectedAgentWithoutARowHasNoSelectedItem)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::working), pane("p2", AgentStatus::working)});
    // No round contains a pane called "gone", so this selects an agent that has no row.
    test::awaitTask(fixture.runtime(0).select("gone"));
    // Shows that the selection itself is kept. The empty selected item below is therefore due to
    // the absent row and not to a dropped selection.
    ASSERT_EQ(model.selected(), fixture.agent(0, "gone"));
    const VadozDisplaySnapshot snapshot = model.displaySnapshot(fixture.clock->now());
    EXPECT_EQ(idsOf(snapshot.items), (std::vector<std::string>{"local:a/p1", "local:a/p2"}));
    // With two sessions the rows carry "a" and "b"; with one there is nothing to tell apart and
    // the label stays empty.
    EXPECT_EQ(snapshot.items[0].sessionLabel, std::nullopt);
    EXPECT_EQ(snapshot.selectedItem, std::nullopt);
}

TEST(VadozViewModelAttentionTest, ABlockedRootInItsGraceIsBlockedInTheListButNeedsNobodyYet)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    // The list shows the pane's status from the first round on, while the needs-you list still
    // leaves the agent out. The two answers differ on purpose during the grace.
    EXPECT_EQ(model.attentionItems(fixture.clock->now()).front().status, RollupStatus::blocked);
    EXPECT_TRUE(model.needsYouRefs().empty());

    // b's pane blocks later but both alert in the same round: oldest first.
    fixture.clock->advance(std::chrono::seconds(5));
    fixture.round(1, {pane("p1", AgentStatus::blocked)});
    // Session a has now been blocked for 45 s and session b for 40 s, and neither has been polled
    // since its block was first seen.
    fixture.clock->advance(std::chrono::seconds(40));
    // Session b is polled first, so the order of the polls alone would put it ahead. The expected
    // order has a first because its block is older.
    fixture.round(1, {pane("p1", AgentStatus::blocked)});
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    EXPECT_EQ(model.needsYouRefs(), (std::vector<AgentRef>{fixture.agent(0, "p1"), fixture.agent(1, "p1")}));
}

TEST(VadozViewModelAttentionTest, AnOrchestratorWithBusyWorkersShowsAsWorkingAndItsEscalationNamesIt)
{
    ModelFixture fixture;
    test::HerdrStandIn standIn;
    // The folder has to exist before the file is opened, since an output stream creates files but
    // not directories.
    const auto questions = fixture.folder.path() / "ordwen" / "questions";
    std::filesystem::create_directories(questions);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the model starts. The second record repeats the question ID and marks the first one
    // as escalated.
    std::ofstream(questions / "questions.jsonl")
        << R"({"questionId":"q1","owner":{"paneId":"orch"},"child":{"paneId":"w9"},"origin":{"paneId":"orch"},)"
        << R"("questions":[{"question":"Deploy?","options":[{"label":"Ship"},{"label":"Wait"}]}]})"
        << "\n"
        << R"({"questionId":"q1","type":"escalated"})"
        << "\n";
    // Both orchestrators report idle themselves. Whatever else their rows show must come from
    // their workers or from the question file.
    standIn.setSnapshot(
        snapshotOf({pane("lead", AgentStatus::idle, "pi"), worker("w1", AgentStatus::working, "lead"),
                    pane("orch", AgentStatus::idle, "pi"), worker("w9", AgentStatus::working, "orch")}));
    const ResolvedSession session{SessionDescriptor::localDefault(standIn.socketPath()),
                                  HerdrEndpoint::unixSocket(standIn.socketPath())};
    VadozViewModel &model = fixture.makeModel(session, fixture.options());
    model.start();
    // The size is tested first so that front() is not called on an empty list. Waiting for the
    // connection and a pending sleep lets the start-up work get done before the test polls by
    // hand.
    ASSERT_TRUE(spinUntil([&] {
        return model.registry().runtimes().size() == 1 &&
               model.registry().runtimes().front()->connection() == SessionRuntime::Connection::connected &&
               fixture.sleeper->pendingCount() >= 1;
    }));
    SessionRuntime &runtime = *model.registry().runtimes().front();
    test::awaitTask(runtime.pollOnce());

    const std::vector<InteractionAttentionDisplayModel> items = model.attentionItems(fixture.clock->now());
    // Workers have no rows of their own; each orchestrator has one.
    EXPECT_EQ(idsOf(items), (std::vector<std::string>{"local:default/orch", "local:default/lead"}));
    const InteractionAttentionDisplayModel *lead = find(items, "local:default/lead");
    ASSERT_NE(lead, nullptr);
    // lead itself is idle; its working worker w1 lifts the row to working.
    EXPECT_EQ(lead->status, RollupStatus::working);
    const InteractionAttentionDisplayModel *orch = find(items, "local:default/orch");
    ASSERT_NE(orch, nullptr);
    // w9 reports working just like w1, so the escalated question is what makes this row blocked.
    EXPECT_EQ(orch->status, RollupStatus::blocked);
    // The reference names the orchestrator and not w9, and the clock was not moved, so an
    // escalation is listed without a grace. The inner parentheses keep the macro from splitting
    // its arguments at the comma inside the braces.
    EXPECT_EQ(model.needsYouRefs(), std::vector<AgentRef>{(AgentRef{"local:default", "orch"})});
}

TEST(VadozViewModelAttentionTest, AnAskReadWithoutItsDetailsIsAgedFromWhenItWasFirstSeen)
{
    // Session "a" is not the default one, so its asks are read from their tokens alone: no time of
    // their own. p2 blocks first; p1 asks 90 s later, yet still leads, as an ask without a time does.
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    model.setPresentation(VadozPresentation::overview());
    PaneInfo asking = pane("p1", AgentStatus::idle, "pi");
    // The pane reports idle, so the token is the only sign that it is asking.
    asking.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
    fixture.round(0, {pane("p2", AgentStatus::blocked)});
    fixture.clock->advance(std::chrono::seconds(90));
    fixture.round(0, {asking, pane("p2", AgentStatus::blocked)});

    // At this point p2 has been blocked for 90 s + 300 s = 390 s, and the ask of p1 was first seen
    // 300 s ago.
    fixture.clock->advance(std::chrono::minutes(5));
    fixture.round(0, {asking, pane("p2", AgentStatus::blocked)});
    model.refreshClock();
    // The state is built later than the request. The fixture's clock stands still, so equal times
    // mean that the state for this moment has arrived.
    ASSERT_TRUE(spinUntil([&] { return model.state()->builtAt == fixture.clock->now(); }));

    const AttentionBoard &board = model.state()->overview.board;
    ASSERT_EQ(board.needsYou.size(), 2u);
    EXPECT_EQ(board.needsYou[0].id(), "local:a/p1");
    EXPECT_EQ(board.needsYou[0].meta, "Tab \u00B7 5m");
    EXPECT_EQ(board.needsYou[1].id(), "local:a/p2");
    // 390 s is six and a half minutes, and the age is cut to whole minutes.
    EXPECT_EQ(board.needsYou[1].meta, "Tab \u00B7 6m");
}

TEST(VadozViewModelAttentionTest, RepositoryTitleArrivesAfterTheWalkWithAChange)
{
    test::TemporaryFolder folder("vq-vm-git");
    // An empty .git folder is enough to mark "shop" as the repository, while the pane works one
    // level below it in "src".
    std::filesystem::create_directories(folder.path() / "shop" / ".git");
    std::filesystem::create_directories(folder.path() / "shop" / "src");
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    PaneInfo info = pane("p1", AgentStatus::working);
    info.cwd = (folder.path() / "shop" / "src").string();
    fixture.round(0, {info});
    // Delivers what the round left queued before the spy exists. Otherwise a leftover change could
    // end the wait below before the walk has answered.
    test::processPendingEvents();
    QSignalSpy changes(&model, &VadozViewModel::changed);

    // Drawn at once with the plain title; the walk runs off the main thread.
    const std::vector<InteractionAttentionDisplayModel> first = model.attentionItems(fixture.clock->now());
    ASSERT_NE(find(first, "local:a/p1"), nullptr);
    EXPECT_EQ(find(first, "local:a/p1")->workspaceLabel, "src");

    // Waiting runs the event loop for up to 5 s, which lets the answer from the other thread reach
    // the model.
    ASSERT_TRUE(changes.wait(5000));
    // The rows are asked for again because those in the first list keep the title they were drawn
    // with.
    const std::vector<InteractionAttentionDisplayModel> redrawn = model.attentionItems(fixture.clock->now());
    ASSERT_NE(find(redrawn, "local:a/p1"), nullptr);
    EXPECT_EQ(find(redrawn, "local:a/p1")->workspaceLabel, "shop");
}

// Hundreds of panes in folders of their own: every folder is walked after one drawing of the rows,
// and the answers are drawn together rather than each with a rebuild of every row.
TEST(VadozViewModelAttentionTest, ManyRepositoryAnswersAreDrawnTogether)
{
    // Far above the limit of four changes checked at the end, so one change per pane could not
    // pass unnoticed.
    constexpr std::size_t paneCount = 300;
    test::TemporaryFolder folder("vq-vm-gits");
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    std::vector<PaneInfo> panes;
    for (std::size_t index = 0; index < paneCount; ++index) {
        const std::filesystem::path repository = folder.path() / ("repo" + std::to_string(index));
        std::filesystem::create_directories(repository / ".git");
        PaneInfo info = pane("p" + std::to_string(index), AgentStatus::working);
        info.cwd = repository.string();
        panes.push_back(info);
    }
    // Made before the round, so the round's own changes count towards the limit as well.
    QSignalSpy changes(&model, &VadozViewModel::changed);
    fixture.round(0, panes);

    const auto resolved = [&] {
        std::size_t named = 0;
        for (const InteractionAttentionDisplayModel &item : model.attentionItems(fixture.clock->now()))
            named += item.workspaceLabel.starts_with("repo") ? 1 : 0;
        return named;
    };
    ASSERT_TRUE(spinUntil([&] { return resolved() == paneCount; }));
    // The round's own changes and the answers' few, not one per answer.
    EXPECT_LE(changes.count(), 4);
}
