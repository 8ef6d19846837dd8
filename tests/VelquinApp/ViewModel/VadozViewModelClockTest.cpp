// The open overview asks for a new state every second, for the ages of its rows. Over rows that
// show no age nothing would change, so nothing is built: a board of thousands of idle agents
// costs nothing while it sits open. Rows with ages are built again at the new time.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

class OverviewClockTest : public testing::Test, protected ModelFixture {};

struct ClockCase {
    const char *name;
    std::vector<AgentStatus> statuses;
    bool rebuilt;
};

class OverviewClockCaseTest : public OverviewClockTest, public testing::WithParamInterface<ClockCase> {};

} // namespace

TEST_P(OverviewClockCaseTest, TheClockAloneRebuildsOnlyRowsThatShowAnAge)
{
    const ClockCase &test = GetParam();
    startWatching(1);
    std::vector<PaneInfo> panes;
    for (std::size_t index = 0; index < test.statuses.size(); ++index)
        panes.push_back(pane("p" + std::to_string(index), test.statuses[index]));
    round(0, panes);
    model->setPresentation(VadozPresentation::overview());
    ASSERT_TRUE(spinUntil([&] { return model->state()->overview.board.rootCount == std::int64_t(panes.size()); }));
    settle();

    const std::shared_ptr<const VadozDisplayState> before = model->state();
    QSignalSpy published(model.get(), &VadozModel::changed);
    clock->advance(std::chrono::seconds(61));
    model->refreshClock();
    settle();

    EXPECT_EQ(published.count(), test.rebuilt ? 1 : 0);
    EXPECT_EQ(model->state() != before, test.rebuilt);
    if (test.rebuilt) {
        EXPECT_EQ(model->state()->builtAt, clock->now());
    }

    // A real change is drawn as before, whatever the rows show.
    round(0, {pane("p0", AgentStatus::done)});
    ASSERT_TRUE(spinUntil([&] { return model->state()->overview.board.rootCount == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OverviewClockCaseTest,
    testing::Values(ClockCase{"IdleAgents", {AgentStatus::idle, AgentStatus::idle}, false},
                    ClockCase{"AWorkingAgentShowsItsAge", {AgentStatus::idle, AgentStatus::working}, true}),
    [](const testing::TestParamInfo<ClockCase> &info) { return std::string(info.param.name); });
