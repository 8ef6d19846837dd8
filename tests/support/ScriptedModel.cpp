#include "support/ScriptedModel.h"

#include "support/FileContent.h"
#include "support/TmuxHerdr.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace velquin::test {

using namespace std::chrono_literals;

ScriptedModel::ScriptedModel(const AgentInstall &install, const std::filesystem::path &folder, std::vector<Call> calls,
                             std::string finalText)
{
    std::filesystem::create_directories(folder);
    m_releasePath = (folder / "model-release").string();
    std::filesystem::remove(m_releasePath);
    JSONValue::Array scriptedCalls;
    for (Call &call : calls) {
        JSONValue::Object scripted{{"name", call.name}, {"arguments", std::move(call.arguments)}};
        if (!call.toolNamespace.empty())
            scripted.emplace("namespace", call.toolNamespace);
        if (call.held)
            scripted.emplace("heldUntil", m_releasePath);
        scriptedCalls.push_back(JSONValue(std::move(scripted)));
    }
    const std::string scriptPath = (folder / "model-script.json").string();
    std::ofstream(scriptPath) << JSONValue::object(
                                     {{"calls", JSONValue(std::move(scriptedCalls))}, {"final", std::move(finalText)}})
                                     .serialized();
    m_logPath = (folder / "model-requests.jsonl").string();
    m_errorPath = (folder / "model-server.stderr.txt").string();
    const std::string portFile = (folder / "model-port").string();
    std::filesystem::remove(m_logPath);
    std::filesystem::remove(portFile);

    m_server.emplace(std::vector<std::string>{install.node(),
                                              std::string(VELQUIN_TEST_DATA_DIR) + "/agents/model-server.mjs",
                                              "--script", scriptPath, "--log", m_logPath, "--port-file", portFile,
                                              "--parent-pid", std::to_string(::getpid())},
                     LaunchedProgram::environmentWith({{"PATH", install.path()}}),
                     (folder / "model-server.stdout.txt").string(), m_errorPath);
    const bool listening = TmuxHerdr::waitUntil(
        [&] { return std::filesystem::exists(portFile) || m_server->waitForEnd(0ms).has_value(); }, 15s);
    if (!listening || !std::filesystem::exists(portFile))
        throw std::runtime_error("the scripted model server did not start: " + fileContent(m_errorPath));
    m_port = std::stoi(fileContent(portFile));
}

void ScriptedModel::releaseHeldCalls() const { std::ofstream(m_releasePath) << "released\n"; }

std::string ScriptedModel::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<JSONValue> ScriptedModel::requests() const
{
    std::vector<JSONValue> entries;
    const std::string content = fileContent(m_logPath);
    std::size_t start = 0;
    // A line still being written has no newline yet; it is left for the next read.
    for (std::size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
        entries.push_back(JSONValue::parse(std::string_view(content).substr(start, end - start)));
        start = end + 1;
    }
    return entries;
}

std::vector<JSONValue> ScriptedModel::toolResults() const
{
    const std::vector<JSONValue> entries = requests();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (const JSONValue *results = entry->member("toolResults");
            results && results->arrayValue() && !results->arrayValue()->empty())
            return *results->arrayValue();
    return {};
}

std::string ScriptedModel::summary() const
{
    std::string lines;
    try {
        for (const JSONValue &entry : requests()) {
            const JSONValue *path = entry.member("path");
            const JSONValue *reply = entry.member("reply");
            lines += "  " + (path && path->stringValue() ? *path->stringValue() : std::string("?")) + " -> " +
                     (reply ? reply->serialized() : std::string("null")) + "\n";
        }
    } catch (const std::exception &error) {
        lines += std::string("  (the request log could not be read: ") + error.what() + ")\n";
    }
    return lines.empty() ? "  (no request reached the model)\n" : lines;
}

std::optional<std::vector<JSONValue>> ScriptedModel::waitForToolResults(std::size_t count,
                                                                        std::chrono::milliseconds limit) const
{
    std::vector<JSONValue> results;
    const bool reached = TmuxHerdr::waitUntil(
        [&] {
            results = toolResults();
            return results.size() >= count;
        },
        limit);
    return reached ? std::optional(results) : std::nullopt;
}

} // namespace velquin::test
