#include "VelquinApp/AskDetail/IdlePromptShelfState.h"
#include "VelquinApp/AskDetail/RecentOutputPreviewState.h"
#include "VelquinApp/AskDetail/WorkingAgentShelfState.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

PaneActivityState activity()
{
    PaneActivityState state;
    state.paneID = "p1";
    return state;
}

TEST(IdlePromptShelfState, SendingErrorAndHelp)
{
    struct Case {
        const char *name;
        std::optional<PaneActivityState> activity;
        bool canSend;
        std::optional<std::string> label;
        IdlePromptShelfState expected;
    };
    PaneActivityState sending = activity();
    sending.promptPhase = PanePromptPhase::sending;
    PaneActivityState refused = activity();
    refused.promptError = "This agent is no longer idle. Nothing was sent.";
    const Case cases[] = {
        {"no record", std::nullopt, false, std::nullopt, {true, false, "Send new task", false, std::nullopt}},
        {"ready with a shortcut",
         activity(),
         true,
         "Ctrl+\u21A9",
         {true, true, "Send new task (Ctrl+\u21A9)", false, std::nullopt}},
        {"sending", sending, false, std::nullopt, {false, false, "Send new task", true, std::nullopt}},
        {"refused",
         refused,
         true,
         std::nullopt,
         {true, true, "Send new task", false, "This agent is no longer idle. Nothing was sent."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idlePromptShelfState({c.activity, c.canSend, c.label}), c.expected);
    }
}

TEST(WorkingAgentShelfState, FollowsTheInterruptAndNamesTheAgent)
{
    const WorkingAgentShelfState state = workingAgentShelfState({.agentName = "claude",
                                                                 .workspaceLabel = "velquin",
                                                                 .isInterrupting = true,
                                                                 .canInterrupt = false,
                                                                 .interruptError = std::nullopt});
    EXPECT_TRUE(state.showsProgress);
    EXPECT_FALSE(state.interruptEnabled);
    EXPECT_FALSE(state.error);
    EXPECT_EQ(state.confirmTitle, "Interrupt this agent?");
    EXPECT_EQ(state.confirmMessage, "This sends Escape once to claude in velquin. It may stop the current command or "
                                    "response, but it does not terminate the Herdr session or terminal.");

    const WorkingAgentShelfState failed =
        workingAgentShelfState({.agentName = "a",
                                .workspaceLabel = "w",
                                .isInterrupting = false,
                                .canInterrupt = true,
                                .interruptError = "This session isn't connected. Nothing was sent."});
    EXPECT_FALSE(failed.showsProgress);
    EXPECT_TRUE(failed.interruptEnabled);
    EXPECT_EQ(failed.error, "This session isn't connected. Nothing was sent.");
}

TEST(RecentOutputPreviewState, HeaderBodyAndErrorThroughAWorkingPanesLife)
{
    using Body = RecentOutputPreviewState::Body;
    const TimePoint readAt{std::chrono::seconds(100)};
    struct Case {
        const char *name;
        std::function<void(PaneActivityState &)> change;
        std::optional<std::string> accessory;
        bool spinner;
        Body body;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"nothing read yet", [](PaneActivityState &) {}, std::nullopt, false, Body::empty, std::nullopt},
        {"first read", [](PaneActivityState &s) { s.outputPhase = PaneOutputPhase::reading; }, "Reading\u2026", true,
         Body::reading, std::nullopt},
        {"output read",
         [&](PaneActivityState &s) {
             s.recentOutput = "$ make\nok";
             s.outputReadAt = readAt;
         },
         "recent", false, Body::output, std::nullopt},
        {"empty output read",
         [&](PaneActivityState &s) {
             s.recentOutput = "";
             s.outputReadAt = readAt;
         },
         "recent", false, Body::empty, std::nullopt},
        {"empty output, re-read in flight",
         [&](PaneActivityState &s) {
             s.recentOutput = "";
             s.outputReadAt = readAt;
             s.outputPhase = PaneOutputPhase::reading;
         },
         "Refreshing\u2026", true, Body::reading, std::nullopt},
        {"re-read over output",
         [&](PaneActivityState &s) {
             s.recentOutput = "ok";
             s.outputReadAt = readAt;
             s.outputPhase = PaneOutputPhase::reading;
         },
         "Refreshing\u2026", true, Body::output, std::nullopt},
        {"first read failed", [](PaneActivityState &s) { s.outputError = "pane gone"; }, std::nullopt, false,
         Body::empty, "pane gone"},
        {"re-read failed",
         [&](PaneActivityState &s) {
             s.recentOutput = "ok";
             s.outputReadAt = readAt;
             s.outputError = "pane gone";
         },
         "recent", false, Body::output, "pane gone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneActivityState state = activity();
        c.change(state);
        const RecentOutputPreviewState preview = recentOutputPreviewState(state);
        EXPECT_EQ(preview.accessoryText, c.accessory);
        EXPECT_EQ(preview.accessorySpinner, c.spinner);
        EXPECT_EQ(preview.body, c.body);
        EXPECT_EQ(preview.error, c.error);
    }
    const RecentOutputPreviewState none = recentOutputPreviewState(std::nullopt);
    EXPECT_FALSE(none.accessoryText);
    EXPECT_EQ(none.body, Body::empty);
}

} // namespace
} // namespace velquin
