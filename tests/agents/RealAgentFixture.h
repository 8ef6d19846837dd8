#pragma once

#include "support/AgentInstall.h"
#include "support/PrivateNetwork.h"
#include "support/RealAgent.h"
#include "support/ScriptedModel.h"
#include "support/TemporaryFolder.h"
#include "support/TmuxHerdr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace velquin::test {

// What every test with a real agent shares: the private network checked before anything starts,
// the install, a herdr stand-in, and an output folder per test that keeps the run (configuration,
// screens, the model's log) after it.
class RealAgentFixture : public testing::Test {
protected:
    // Generous deadlines for a loaded machine; never pauses.
    static constexpr std::chrono::seconds startLimit{45};
    static constexpr std::chrono::seconds settleLimit{20};

    void SetUp() override
    {
        if (const std::optional<std::string> &problem = privateNetworkEntryProblem())
            FAIL() << "real agents run only inside a private network, and it could not be made: " << *problem;
        if (const std::optional<std::string> problem = privateNetworkProblem())
            FAIL() << "the private network is not private: " << *problem;
        if (!TmuxHerdr::tmuxAvailable())
            FAIL() << "tmux is not installed; the test command installs it";
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char &c : name)
            if (c == '/')
                c = '-';
        output = std::filesystem::path(VELQUIN_TEST_ARTEFACTS_DIR) / "agents" / name;
        std::filesystem::remove_all(output);
        std::filesystem::create_directories(output);
        herdr.emplace();
    }

    void TearDown() override
    {
        if (agent) {
            try {
                agent->keepScreens(output, "last-screen");
            } catch (const std::exception &) {
            }
        }
        agent.reset();
        if (herdr) {
            // What reached the panes, for whoever reads a failure.
            std::ofstream sends(output / "herdr-sends.txt");
            for (const TmuxHerdr::LoggedRequest &entry : herdr->requestLog())
                if (entry.method == "pane.send_keys" || entry.method == "pane.send_text")
                    sends << entry.seq << " " << entry.method << " " << entry.params.serialized() << "\n";
        }
        herdr.reset();
        model.reset();
    }

    // Starts the model with `calls` and the agent on `prompt`; fails when either is missing.
    void start(RealAgent::Kind kind, std::vector<ScriptedModel::Call> calls, const std::string &prompt,
               int columns = 120, int rows = 40)
    {
        if (const std::optional<std::string> problem = install.problem(RealAgent::programName(kind)))
            FAIL() << *problem;
        model.emplace(install, output, std::move(calls), "All done.");
        agent.emplace(install, *herdr, *model, output / "run",
                      RealAgent::Options{kind, prompt, columns, rows, shortFolder.path() / "project",
                                         velquinPiExtension, piStartedBefore, mcpRecord});
    }

    // Waits for the agent to draw every one of `texts`, and keeps its screens as `name`.
    void expectScreen(const std::vector<std::string> &texts, const std::string &name,
                      std::chrono::milliseconds limit = startLimit)
    {
        std::string failure;
        const bool shown = agent->waitForScreen(texts, limit, failure);
        agent->keepScreens(output, name);
        ASSERT_TRUE(shown) << failure << "\nthe model's requests:\n"
                           << model->summary() << "the agent's log, last lines:\n"
                           << agent->ownLogTail(25) << "(screens kept in " << output.string() << ")";
    }

    // The pane's agent state as the stand-in has it from the agent's own reports.
    std::string reportedState() const
    {
        const std::optional<JSONValue> pane = herdr->snapshotPane(agent->pane().paneID);
        const JSONValue *status = pane ? pane->member("agent_status") : nullptr;
        return status && status->stringValue() ? *status->stringValue() : std::string();
    }

    AgentInstall install = AgentInstall::located();
    // The agent's project, on a path as short as a person's.
    TemporaryFolder shortFolder{"vq-agent"};
    std::filesystem::path output;
    std::optional<TmuxHerdr> herdr;
    std::optional<ScriptedModel> model;
    std::optional<RealAgent> agent;
    // Set before start(): pi runs with Velquin's extension installed.
    bool velquinPiExtension = false;
    // Set before start(): false gives pi a first start's agent folder, where its intro covers the screen.
    bool piStartedBefore = true;
    // Set before start(): Codex runs with the test MCP server, which records its calls here.
    std::filesystem::path mcpRecord;
};

} // namespace velquin::test
