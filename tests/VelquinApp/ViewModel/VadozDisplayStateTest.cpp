// The display state the view model publishes once per turn: only what a shown surface draws is
// built, the card's outside texts arrive bounded and marked, and a failed discovery with nothing
// running says why.
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

std::size_t boardRows(const AttentionBoard &board)
{
    return board.needsYou.size() + board.grace.size() + board.rest.size();
}

} // namespace

TEST(VadozDisplayStateTest, OnlyWhatAShownSurfaceDrawsIsBuilt)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    model.setPresentation(VadozPresentation::compact());
    fixture.settle();
    std::shared_ptr<const VadozDisplayState> state = model.state();
    EXPECT_EQ(state->panel.agentCount, 2);
    EXPECT_EQ(state->pill.needsInputCount, 1);
    EXPECT_TRUE(state->snapshot.items.empty()) << "the pill draws no rows";
    EXPECT_EQ(boardRows(state->overview.board), 0u);

    model.showOverview();
    fixture.settle();
    state = model.state();
    EXPECT_EQ(state->snapshot.items.size(), 2u);
    EXPECT_EQ(boardRows(state->overview.board), 2u);
    EXPECT_EQ(state->card.selected, std::nullopt);

    model.selectPane(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] {
        return model.state()->card.selected == fixture.agent(0, "p1") && model.state()->panel.presentation.isFocused();
    }));
    state = model.state();
    EXPECT_EQ(boardRows(state->overview.board), 0u) << "the board is built only on the overview";
    EXPECT_EQ(state->snapshot.selectedItem->ref, fixture.agent(0, "p1"));
    EXPECT_EQ(state->card.drawn.agent, fixture.agent(0, "p1"));
    EXPECT_EQ(state->card.drawn, model.promptOf(fixture.agent(0, "p1")));
}

TEST(VadozDisplayStateTest, TheCardsFolderIsBoundedAndShowsItsControls)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    PaneInfo working = pane("p1", AgentStatus::working);
    working.cwd = "/srv/\u202Eevil" + std::string(100'000, 'x');
    fixture.round(0, {working});
    model.selectPane(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.state()->card.selected.has_value(); }));
    const std::optional<std::string> &cwd = model.state()->card.cwd;
    ASSERT_TRUE(cwd.has_value());
    EXPECT_NE(cwd->find("⟨U+202E⟩"), std::string::npos) << *cwd;
    EXPECT_EQ(cwd->find("\u202E"), std::string::npos);
    EXPECT_LT(cwd->size(), 2'000u);
}

// A discovery that fails while no session runs is the only thing worth saying; once a session
// runs, its own state speaks.
TEST(VadozDisplayStateTest, AFailedDiscoveryWithNothingRunningSaysWhy)
{
    ModelFixture fixture;
    VadozViewModel::Options options = fixture.options();
    options.makeDirectory = [] {
        return SessionDirectory(std::make_shared<ProcessCommandRunner>(), std::nullopt, std::nullopt);
    };
    VadozViewModel &model = fixture.makeModel(std::nullopt, std::move(options));
    model.start();
    ASSERT_TRUE(spinUntil([&] { return model.state()->pill.problem.has_value(); }));
    EXPECT_EQ(model.state()->pill.problem, "Couldn't find the herdr command. Check that it's installed.");
    model.showOverview();
    ASSERT_TRUE(spinUntil([&] { return model.state()->panel.presentation.isOverview(); }));
    EXPECT_EQ(model.state()->overview.discoveryProblem, model.state()->pill.problem);

    // Problems quote names from settings, ssh and herdr: shown marked, never reordered.
    model.registry().setPinnedSessionRefusal("The pinned session name \"a\u202Eb\" was refused.");
    ASSERT_TRUE(spinUntil([&] { return model.state()->pill.problem.value_or("").starts_with("The pinned"); }));
    EXPECT_EQ(model.state()->pill.problem, "The pinned session name \"a\u27E8U+202E\u27E9b\" was refused.");
}
