#pragma once

#include "support/AgentInstall.h"
#include "support/ScriptedModel.h"
#include "support/TmuxHerdr.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace velquin::test {

// One real coding agent started in a pane of the tmux-backed herdr stand-in, offline: a private
// HOME and configuration in `runFolder`, its model the scripted one on loopback, every outside
// service switched off, and hooks (or an extension, or a plugin) that report its state to the
// stand-in as a person's own set-up would. The agent starts on `prompt` in `runFolder`/project.
class RealAgent {
public:
    enum class Kind { claude, codex, pi, opencode };

    struct Options {
        Kind kind = Kind::claude;
        std::string prompt;
        int columns = 120;
        int rows = 40;
        // Where the agent works; "project" in the run folder when empty. Agents print this path in
        // their prompts, so a test that wants them on one line gives a short one.
        std::filesystem::path project;
        // pi only: Velquin's own extension installed in pi's extensions folder, as the person's
        // set-up would have it.
        bool velquinExtension = false;
        // pi only: the agent folder of a person who has started pi before. When false it is a
        // first start's, and pi plays its full-screen intro over whatever it draws until Escape.
        bool piStartedBefore = true;
        // Codex only: the test MCP server (tests/agents/mcp-server.mjs) configured as "notes",
        // recording each call of its tool as a JSON line in this file. None when empty.
        std::filesystem::path mcpRecord;
    };

    // Writes pi's agent folder `folder` for a run against `model`: its models and settings, with the
    // intro marked as seen when `startedBefore` (pi's "radiusIntroShown"), as a person's would be.
    static void writePiAgentFolder(const std::filesystem::path &folder, const ScriptedModel &model, bool startedBefore);

    // The program's name in the install, the agent name herdr reports.
    static std::string programName(Kind kind);
    static std::string agentName(Kind kind);

    // Throws std::runtime_error when the pane cannot be made.
    RealAgent(const AgentInstall &install, const TmuxHerdr &herdr, const ScriptedModel &model,
              std::filesystem::path runFolder, Options options);

    const TmuxHerdr::Pane &pane() const { return m_pane; }
    const std::filesystem::path &project() const { return m_project; }
    // pi's agent folder (PI_CODING_AGENT_DIR); empty for the other agents.
    const std::filesystem::path &piAgentFolder() const { return m_piAgentFolder; }
    // OpenCode's HTTP server (http://127.0.0.1:<port>); empty for the other agents.
    const std::string &serverURL() const { return m_serverURL; }

    std::string screen() const;
    std::string screenWithEscapes() const;
    // Polls the screen until it contains every one of `texts`. When it does not within `limit`,
    // nothing comes back and `failure` says which text was missing and what the screen showed last.
    bool waitForScreen(const std::vector<std::string> &texts, std::chrono::milliseconds limit,
                       std::string &failure) const;
    // Waits until the agent reads the keys sent to the prompt on its screen now. Codex throws away
    // whatever reached its terminal before it finished putting up a prompt, so that keys typed
    // ahead never answer it; on a loaded machine that can end well after the prompt is drawn. It
    // marks a waiting prompt in its title, "[ . ] Action Required" and "[ ! ] Action Required" by
    // turns each second, and the first turn comes after that: the mark changing proves it done.
    // The other agents read keys as soon as their prompt shows. When the mark does not change within
    // `limit`, false comes back and `failure` says what the title showed.
    bool waitUntilReadingKeys(std::chrono::milliseconds limit, std::string &failure) const;
    // Keeps the screen as `name`.txt (plain) and `name`.ansi.txt (with escapes) in `folder`.
    void keepScreens(const std::filesystem::path &folder, const std::string &name) const;
    // The last `count` lines of the agent's own log, where it keeps one (OpenCode does); empty otherwise.
    std::string ownLogTail(std::size_t count) const;

private:
    void prepareClaude(const ScriptedModel &model);
    void prepareCodex(const ScriptedModel &model);
    // Codex's config.toml section for the test MCP server; empty when the run has none.
    std::string mcpServerSettings() const;
    void preparePi(const ScriptedModel &model);
    void prepareOpenCode(const ScriptedModel &model);
    // A small program in the run folder that reports `$1` as the agent's state to herdr.
    std::string writeReporter(const std::string &source) const;

    const AgentInstall &m_install;
    const TmuxHerdr &m_herdr;
    std::filesystem::path m_folder;
    std::filesystem::path m_home;
    std::filesystem::path m_project;
    Options m_options;
    std::vector<std::string> m_command;
    std::map<std::string, std::string> m_environment;
    std::string m_serverURL;
    std::filesystem::path m_piAgentFolder;
    TmuxHerdr::Pane m_pane;
};

} // namespace velquin::test
