#include "VelquinApp/ViewModel/CardContext.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

InteractionAttentionDisplayModel row(std::string paneID, std::string agentName)
{
    return InteractionAttentionDisplayModel(InteractionAttentionDisplayModel::Input{
        .paneID = std::move(paneID),
        .sessionID = "local:default",
        .sessionLabel = std::nullopt,
        .isRemote = false,
        .taskTitle = "task",
        .agentName = std::move(agentName),
        .modelName = std::nullopt,
        .workspaceLabel = "shop",
        .tabTitle = "tab",
        .status = RollupStatus::working,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = std::nullopt,
        .now = TimePoint{},
        .isSelected = false,
    });
}

PaneInfo paneInfo(std::string id, std::optional<std::string> agent, std::string tabID = "t1")
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.tabID = std::move(tabID);
    info.agent = std::move(agent);
    return info;
}

} // namespace

TEST(CardContext, SubtitleJoinsAgentTabAndOrigin)
{
    const struct {
        std::string agent;
        std::optional<std::string> tab;
        bool orchestrator;
        std::string subtitle;
    } cases[] = {
        {"claude", "2", false, "claude \u00B7 tab 2 \u00B7 started by hand"},
        {"pi", "Tab 1", true, "pi orchestrator \u00B7 Tab 1 \u00B7 w3"},
        {"claude", std::nullopt, false, "claude \u00B7 started by hand"},
        {"claude", "", false, "claude \u00B7 started by hand"},
        {"claude", "table", false, "claude \u00B7 table \u00B7 started by hand"},
        {"claude", "build", false, "claude \u00B7 tab build \u00B7 started by hand"},
        {"claude", "TAB 3", false, "claude \u00B7 TAB 3 \u00B7 started by hand"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.subtitle);
        EXPECT_EQ(CardContext::subtitle(test.agent, test.tab, "w3", test.orchestrator), test.subtitle);
    }
}

TEST(CardContext, CardSubtitleReadsThePaneTabAndWorkers)
{
    const std::vector<PaneInfo> livePanes = {paneInfo("o1", std::nullopt), paneInfo("solo", "claude", "t2"),
                                             paneInfo("pi1", "pi", "missing")};
    PaneInfo worker = paneInfo("w1", "claude");
    worker.tokens = std::map<std::string, std::string>{{"nh_parent", "o1"}};
    std::vector<PaneInfo> treePanes = livePanes;
    treePanes.push_back(worker);
    AttentionSnapshot attention;
    attention.tree = AgentTree(treePanes, "", false);
    std::map<std::string, PaneInfo> panes;
    for (const PaneInfo &pane : treePanes)
        panes.emplace(pane.paneID, pane);
    TabInfo labelled;
    labelled.tabID = "t1";
    labelled.label = "3";
    TabInfo unlabelled;
    unlabelled.tabID = "t2";
    const std::map<std::string, TabInfo> tabs{{"t1", labelled}, {"t2", unlabelled}};
    const SessionView session{.sessionID = "local:default",
                              .attention = &attention,
                              .panes = &panes,
                              .tabs = &tabs,
                              .derivedStatus = {},
                              .prompt = {},
                              .escalation = {}};

    // No agent on the pane: the row's name, lower-cased; one worker makes it an orchestrator.
    EXPECT_EQ(CardContext::cardSubtitle(row("o1", "Codex"), &session), "codex orchestrator \u00B7 tab 3 \u00B7 o1");
    EXPECT_EQ(CardContext::cardSubtitle(row("solo", "Claude"), &session), "claude \u00B7 started by hand");
    EXPECT_EQ(CardContext::cardSubtitle(row("pi1", "pi"), &session), "pi orchestrator \u00B7 pi1");
    // A session without a runtime: the row's agent name as it is.
    EXPECT_EQ(CardContext::cardSubtitle(row("o1", "Codex"), nullptr), "Codex");
}

TEST(CardContext, WorkingFolderShowsHomeAsTilde)
{
    const struct {
        std::optional<std::string> cwd;
        std::optional<std::string> foreground;
        std::optional<std::string> shown;
    } cases[] = {
        {"/Users/ada/src/app", std::nullopt, "~/src/app"}, {"/Users/ada", std::nullopt, "~"},
        {"/Users/adam/x", std::nullopt, "/Users/adam/x"},  {"/tmp/x", std::nullopt, "/tmp/x"},
        {"/Users/ada", "/Users/ada/other", "~/other"},     {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &test : cases) {
        PaneInfo pane;
        pane.cwd = test.cwd;
        pane.foregroundCwd = test.foreground;
        EXPECT_EQ(CardContext::displayCwd(pane, "/Users/ada"), test.shown);
    }
}
