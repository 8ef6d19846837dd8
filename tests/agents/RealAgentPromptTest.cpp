// Each real agent, offline against the scripted model, reaches its own approval prompt in a pane
// of the herdr stand-in, reports itself blocked through the person's hooks, and runs the command
// once it is answered at the terminal. The screens are kept as the reference of what today's
// agents draw. OpenCode's prompt and report are checked by its answer test, which starts it once.

#include "agents/RealAgentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

struct PromptCase {
    std::string name;
    RealAgent::Kind kind;
    ScriptedModel::Call call;
    // Texts the prompt shows once it is fully drawn.
    std::vector<std::string> prompt;
    // The key that accepts it at the terminal.
    std::string acceptKey;
};

void PrintTo(const PromptCase &scenario, std::ostream *out) { *out << scenario.name; }

const std::string marker = "echo velquin-ran > ran.txt";

std::vector<PromptCase> promptCases()
{
    return {
        {"Claude",
         RealAgent::Kind::claude,
         {"Bash", JSONValue::object({{"command", marker}, {"description", "Write the marker file"}})},
         {"Bash command", marker, "Do you want to proceed?", "1. Yes", "4. No", "esc to cancel"},
         "1"},
        {"Codex",
         RealAgent::Kind::codex,
         {"exec_command", JSONValue::object({{"cmd", marker},
                                             {"sandbox_permissions", "require_escalated"},
                                             {"justification", "Write the marker file outside the sandbox?"}})},
         {"Would you like to run the following command?", marker, "(y)", "(p)", "(esc)"},
         "y"},
        {"Pi",
         RealAgent::Kind::pi,
         {"bash", JSONValue::object({{"command", marker}})},
         {"Run this command?", marker, "Allow", "Block", "navigate"},
         "enter"},
    };
}

class RealAgentPrompt : public RealAgentFixture, public testing::WithParamInterface<PromptCase> {};

TEST_P(RealAgentPrompt, ReachesItsApprovalOfflineAndRunsTheCommandOnceAccepted)
{
    const PromptCase &scenario = GetParam();
    start(scenario.kind, {scenario.call}, "Write the marker file");
    if (HasFatalFailure())
        return;
    expectScreen(scenario.prompt, "prompt");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(TmuxHerdr::waitUntil([&] { return reportedState() == "blocked"; }, settleLimit))
        << "the agent's hooks did not report it blocked (state \"" << reportedState() << "\")";
    EXPECT_FALSE(std::filesystem::exists(agent->project() / "ran.txt")) << "the command ran before it was allowed";
    std::string failure;
    ASSERT_TRUE(agent->waitUntilReadingKeys(settleLimit, failure)) << failure;

    herdr->sendKeys(agent->pane().paneID, {scenario.acceptKey});
    const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "answered");
    ASSERT_TRUE(results) << "the model never received the command's result; screen:\n" << agent->screen();
    EXPECT_TRUE(std::filesystem::exists(agent->project() / "ran.txt")) << "the accepted command did not run";
}

INSTANTIATE_TEST_SUITE_P(Offline, RealAgentPrompt, testing::ValuesIn(promptCases()),
                         [](const testing::TestParamInfo<PromptCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin::test
