#pragma once

#include "support/AgentInstall.h"
#include "support/LaunchedProgram.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {

// The scripted model server (tests/agents/model-server.mjs) on 127.0.0.1, for one agent run: it
// answers with `calls` in order, one per tool result the conversation already holds, then with
// `finalText`. Its log, one JSON line per request, stays in `folder`. Ends with the object.
class ScriptedModel {
public:
    struct Call {
        std::string name;
        JSONValue arguments;
        // Responses only: the tool group the agent offers the tool in; Codex offers an MCP
        // server's tools as the group "mcp__<server>". None when empty.
        std::string toolNamespace = {};
        // Answered only after `releaseHeldCalls()`.
        bool held = false;
    };

    // Throws std::runtime_error, with the server's own words, when it does not listen in time.
    ScriptedModel(const AgentInstall &install, const std::filesystem::path &folder, std::vector<Call> calls,
                  std::string finalText);

    int port() const { return m_port; }
    // http://127.0.0.1:<port>
    std::string origin() const;
    const std::string &logPath() const { return m_logPath; }

    // Lets the held calls be answered, those already asked for included.
    void releaseHeldCalls() const;

    // Every request so far, in arrival order: {seq, method, path, reply, toolResults, body}.
    std::vector<JSONValue> requests() const;
    // The tool results of the latest request that carried any ({id, text, error?}); none yet: empty.
    std::vector<JSONValue> toolResults() const;
    // One line per request so far (its path and what the script answered), for a failure message.
    std::string summary() const;
    // Polls until a request carries at least `count` tool results; their list, or nothing.
    std::optional<std::vector<JSONValue>> waitForToolResults(std::size_t count, std::chrono::milliseconds limit) const;

private:
    std::string m_releasePath;
    std::string m_logPath;
    std::string m_errorPath;
    int m_port = 0;
    std::optional<LaunchedProgram> m_server;
};

} // namespace velquin::test
