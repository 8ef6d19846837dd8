#include "support/RealAgent.h"

#include "support/FileContent.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquin::test {

namespace {

const std::string agentsFolder = std::string(VELQUIN_TEST_DATA_DIR) + "/agents";
// Claude keeps the last 20 characters of a key the person approved.
const std::string claudeKey = "sk-ant-api03-scripted-model-key-0123456789abcdefghij";

void writeFile(const std::filesystem::path &path, const std::string &content, std::filesystem::perms mode = {})
{
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            throw std::runtime_error("cannot write " + path.string());
    }
    if (mode != std::filesystem::perms{})
        std::filesystem::permissions(path, mode, std::filesystem::perm_options::replace);
}

std::string quoted(const std::string &text) { return JSONValue(text).serialized(); }

// A port on loopback nobody listens on now. The network is the test program's own, so only its
// own processes could take it before the agent does.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!bound)
        throw std::runtime_error("no free port on loopback");
    return ntohs(address.sin_port);
}

// Claude's and Codex's hook settings: each event runs the reporter with the state it means.
JSONValue hookSettings(const std::string &reporter, bool claude)
{
    const bool withMatchers = true;
    const auto hook = [&](const std::string &state, const std::optional<std::string> &matcher = std::nullopt) {
        JSONValue::Object group{
            {"hooks",
             JSONValue::array({JSONValue::object({{"type", "command"}, {"command", reporter + " " + state}})})}};
        if (withMatchers && matcher)
            group.emplace("matcher", *matcher);
        return JSONValue::array({JSONValue(std::move(group))});
    };
    JSONValue::Object events{
        {"SessionStart", hook("idle")},        {"UserPromptSubmit", hook("working")},
        {"PreToolUse", hook("working", "*")},  {"PermissionRequest", hook("blocked", "*")},
        {"PostToolUse", hook("working", "*")}, {"Stop", hook("idle")},
    };
    // Claude ends its turn without a Stop when the person declines; it waits for them again.
    if (claude)
        events.emplace("PermissionDenied", hook("idle", "*"));
    return JSONValue(std::move(events));
}

} // namespace

std::string RealAgent::programName(Kind kind)
{
    switch (kind) {
    case Kind::claude: return "claude";
    case Kind::codex: return "codex";
    case Kind::pi: return "pi";
    case Kind::opencode: return "opencode";
    }
    return "";
}

std::string RealAgent::agentName(Kind kind) { return programName(kind); }

RealAgent::RealAgent(const AgentInstall &install, const TmuxHerdr &herdr, const ScriptedModel &model,
                     std::filesystem::path runFolder, Options options)
    : m_install(install), m_herdr(herdr), m_folder(std::move(runFolder)), m_options(std::move(options))
{
    std::filesystem::remove_all(m_folder / "home");
    std::filesystem::remove_all(m_folder / "project");
    std::filesystem::remove_all(m_folder / "tmp");
    m_home = m_folder / "home";
    m_project = m_options.project.empty() ? m_folder / "project" : m_options.project;
    for (const std::filesystem::path &folder : {m_home, m_project, m_folder / "tmp"})
        std::filesystem::create_directories(folder);
    m_environment = {
        {"HOME", m_home.string()},
        {"PATH", m_install.path()},
        {"TERM", "xterm-256color"},
        {"TMPDIR", (m_folder / "tmp").string()},
        {"LANG", "C.UTF-8"},
        // The agents' own folders, never the person's.
        {"XDG_CONFIG_HOME", (m_home / ".config").string()},
        {"XDG_DATA_HOME", (m_home / ".local/share").string()},
        {"XDG_CACHE_HOME", (m_home / ".cache").string()},
        {"XDG_STATE_HOME", (m_home / ".local/state").string()},
        // Nothing of the test program's sanitizers is meant for the agents.
        {"ASAN_OPTIONS", ""},
        {"UBSAN_OPTIONS", ""},
        {"LD_PRELOAD", ""},
    };
    switch (m_options.kind) {
    case Kind::claude: prepareClaude(model); break;
    case Kind::codex: prepareCodex(model); break;
    case Kind::pi: preparePi(model); break;
    case Kind::opencode: prepareOpenCode(model); break;
    }
    // The run's own environment, written down for whoever reads the test's output.
    std::string described;
    for (const auto &[name, value] : m_environment)
        described += name + "=" + value + "\n";
    for (const std::string &part : m_command)
        described += "argv: " + part + "\n";
    writeFile(m_folder / "launch.txt", described);
    m_pane = m_herdr.createPane(m_command, m_environment, agentName(m_options.kind), m_project.string(),
                                std::pair(m_options.columns, m_options.rows));
}

std::string RealAgent::writeReporter(const std::string &source) const
{
    const std::filesystem::path path = m_folder / "report-state";
    // Codex asks its questions inside a tool call, which no hook names as a wait; the call's own
    // input does, so the person's hook reads it.
    const std::string questionWait = m_options.kind == Kind::codex
                                         ? "input=$(cat)\n"
                                           "case \"$input\" in\n"
                                           "  *PreToolUse*request_user_input* | *request_user_input*PreToolUse*) "
                                           "state=blocked ;;\n"
                                           "esac\n"
                                         : "";
    writeFile(path,
              "#!/bin/sh\n"
              "# Reports the agent's state to herdr, as a person's hook would.\n"
              "state=\"$1\"\n" +
                  questionWait + "exec \"$HERDR_BIN_PATH\" pane report-agent \"$HERDR_PANE_ID\" --source " + source +
                  " --agent " + agentName(m_options.kind) + " --state \"$state\" </dev/null\n",
              std::filesystem::perms::owner_all);
    return path.string();
}

void RealAgent::prepareClaude(const ScriptedModel &model)
{
    // Onboarding done, this folder trusted and the key approved: nothing stands before the prompt.
    writeFile(
        m_home / ".claude.json",
        JSONValue::object(
            {{"hasCompletedOnboarding", true},
             {"theme", "dark"},
             {"projects",
              JSONValue::object({{m_project.string(), JSONValue::object({{"hasTrustDialogAccepted", true},
                                                                         {"hasCompletedProjectOnboarding", true}})}})},
             {"customApiKeyResponses",
              JSONValue::object({{"approved", JSONValue::array({JSONValue(claudeKey.substr(claudeKey.size() - 20))})},
                                 {"rejected", JSONValue::array({})}})}})
            .serialized());
    writeFile(m_home / ".claude/settings.json",
              JSONValue::object({{"hooks", hookSettings(writeReporter("test-hooks"), true)}}).serialized());
    m_environment.insert({
        {"ANTHROPIC_BASE_URL", model.origin()},
        {"ANTHROPIC_API_KEY", claudeKey},
        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
        {"DISABLE_TELEMETRY", "1"},
        {"DISABLE_AUTOUPDATER", "1"},
        {"DISABLE_ERROR_REPORTING", "1"},
    });
    // Auto mode, its default now, asks nothing.
    m_command = {(m_install.binFolder() / "claude").string(), "--permission-mode", "default", m_options.prompt};
}

std::string RealAgent::mcpServerSettings() const
{
    if (m_options.mcpRecord.empty())
        return {};
    // Over stdio: the server is the agent's child and needs no network at all. Codex runs a
    // configured server's tools without asking unless told to ask. Required, so the first turn
    // waits for the server: otherwise a slow start leaves its tool out of the first request.
    return "\n[mcp_servers.notes]\n"
           "command = " +
           quoted(m_install.node()) + "\nargs = [" + quoted(agentsFolder + "/mcp-server.mjs") + ", \"--record\", " +
           quoted(m_options.mcpRecord.string()) +
           "]\n"
           "default_tools_approval_mode = \"prompt\"\n"
           "required = true\n"
           "startup_timeout_sec = 60\n";
}

void RealAgent::prepareCodex(const ScriptedModel &model)
{
    const std::filesystem::path codexHome = m_folder / "codex-home";
    std::filesystem::remove_all(codexHome);
    writeFile(codexHome / "config.toml", "model = \"scripted\"\n"
                                         "model_provider = \"scripted\"\n"
                                         "approval_policy = \"on-request\"\n"
                                         "sandbox_mode = \"read-only\"\n"
                                         "check_for_update_on_startup = false\n"
                                         "\n"
                                         "[model_providers.scripted]\n"
                                         "name = \"Scripted\"\n"
                                         "base_url = " +
                                             quoted(model.origin() + "/v1") +
                                             "\n"
                                             "wire_api = \"responses\"\n"
                                             "\n"
                                             "[analytics]\n"
                                             "enabled = false\n"
                                             "\n"
                                             // Its question tool outside Plan mode too.
                                             "[features]\n"
                                             "default_mode_request_user_input = true\n"
                                             "\n"
                                             "[projects." +
                                             quoted(m_project.string()) +
                                             "]\n"
                                             "trust_level = \"trusted\"\n" +
                                             mcpServerSettings());
    writeFile(codexHome / "hooks.json",
              JSONValue::object({{"hooks", hookSettings(writeReporter("test-hooks"), false)}}).serialized());
    m_environment.insert({{"CODEX_HOME", codexHome.string()}});
    // Without --no-daemon Codex leaves a background server running after it ends.
    m_command = {(m_install.binFolder() / "codex").string(), "--no-daemon", "--dangerously-bypass-hook-trust",
                 m_options.prompt};
}

void RealAgent::writePiAgentFolder(const std::filesystem::path &folder, const ScriptedModel &model, bool startedBefore)
{
    std::filesystem::remove_all(folder);
    writeFile(folder / "models.json",
              JSONValue::object(
                  {{"providers",
                    JSONValue::object({{"scripted", JSONValue::object({{"baseUrl", model.origin() + "/v1"},
                                                                       {"api", "openai-completions"},
                                                                       {"apiKey", "scripted-key"},
                                                                       {"models", JSONValue::array({JSONValue::object(
                                                                                      {{"id", "scripted"}})})}})}})}})
                  .serialized());
    JSONValue::Object settings{{"defaultProvider", "scripted"}, {"defaultModel", "scripted"}, {"theme", "dark"}};
    // pi marks its intro seen once it has played it on a first start.
    if (startedBefore)
        settings.emplace("radiusIntroShown", true);
    writeFile(folder / "settings.json", JSONValue(std::move(settings)).serialized());
}

void RealAgent::preparePi(const ScriptedModel &model)
{
    const std::filesystem::path agentFolder = m_folder / "pi-agent";
    writePiAgentFolder(agentFolder, model, m_options.piStartedBefore);
    if (m_options.velquinExtension) {
        std::filesystem::create_directories(agentFolder / "extensions");
        std::filesystem::copy_file(std::string(VELQUIN_TEST_DATA_DIR) + "/../VelquinPiExtension/velquin-signal.ts",
                                   agentFolder / "extensions/velquin-signal.ts");
    }
    m_piAgentFolder = agentFolder;
    m_environment.insert(
        {{"PI_CODING_AGENT_DIR", agentFolder.string()}, {"PI_OFFLINE", "1"}, {"PI_SKIP_VERSION_CHECK", "1"}});
    m_command = {(m_install.binFolder() / "pi").string(), "--extension", agentsFolder + "/pi-ask-extension.ts",
                 m_options.prompt};
}

void RealAgent::prepareOpenCode(const ScriptedModel &model)
{
    const int port = freeLoopbackPort();
    m_serverURL = "http://127.0.0.1:" + std::to_string(port);
    const std::filesystem::path config = m_folder / "opencode.json";
    writeFile(
        config,
        JSONValue::object(
            {{"$schema", "https://opencode.ai/config.json"},
             {"model", "scripted/scripted"},
             {"small_model", "scripted/scripted"},
             {"autoupdate", false},
             {"share", "disabled"},
             {"permission", JSONValue::object({{"bash", "ask"}, {"edit", "ask"}})},
             {"provider",
              JSONValue::object(
                  {{"scripted", JSONValue::object(
                                    {{"npm", "@ai-sdk/openai-compatible"},
                                     {"name", "Scripted"},
                                     {"options", JSONValue::object({{"baseURL", model.origin() + "/v1"},
                                                                    {"apiKey", "scripted-key"}})},
                                     {"models", JSONValue::object(
                                                    {{"scripted", JSONValue::object({{"name", "Scripted"}})}})}})}})}})
            .serialized());
    m_environment.insert({
        {"OPENCODE_CONFIG", config.string()},
        {"OPENCODE_DISABLE_AUTOUPDATE", "1"},
        {"OPENCODE_DISABLE_MODELS_FETCH", "1"},
        {"OPENCODE_DISABLE_LSP_DOWNLOAD", "1"},
        {"OPENCODE_DISABLE_DEFAULT_PLUGINS", "1"},
        {"OPENCODE_DISABLE_CLAUDE_CODE", "1"},
        {"OPENCODE_DISABLE_EXTERNAL_SKILLS", "1"},
        {"OPENCODE_DISABLE_PROJECT_CONFIG", "1"},
        {"OPENCODE_DISABLE_EMBEDDED_WEB_UI", "1"},
        {"OPENCODE_DISABLE_TERMINAL_TITLE", "1"},
    });
    // The reporter follows OpenCode's event stream from beside it; OpenCode is its parent.
    m_command = {"/bin/sh",
                 "-c",
                 "\"$1\" \"$2\" \"$3\" </dev/null >/dev/null 2>&1 & shift 3; exec \"$@\"",
                 "opencode-pane",
                 m_install.node(),
                 agentsFolder + "/opencode-reporter.mjs",
                 m_serverURL,
                 (m_install.binFolder() / "opencode").string(),
                 "--port",
                 std::to_string(port),
                 "--prompt",
                 m_options.prompt};
}

std::string RealAgent::screen() const { return m_herdr.screen(m_pane.paneID); }

std::string RealAgent::screenWithEscapes() const { return m_herdr.screenWithEscapes(m_pane.paneID); }

bool RealAgent::waitForScreen(const std::vector<std::string> &texts, std::chrono::milliseconds limit,
                              std::string &failure) const
{
    std::string last;
    std::string missing;
    const bool reached = TmuxHerdr::waitUntil(
        [&] {
            try {
                last = screen();
            } catch (const std::exception &error) {
                last = std::string("(no screen: ") + error.what() + ")";
                return false;
            }
            for (const std::string &text : texts)
                if (last.find(text) == std::string::npos) {
                    missing = text;
                    return false;
                }
            return true;
        },
        limit);
    if (!reached)
        failure = programName(m_options.kind) + " did not show \"" + missing + "\" within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " s; its last screen:\n" + last;
    return reached;
}

bool RealAgent::waitUntilReadingKeys(std::chrono::milliseconds limit, std::string &failure) const
{
    if (m_options.kind != Kind::codex)
        return true;
    const std::string mark = "Action Required";
    const std::string first = m_herdr.terminalTitle(m_pane.paneID);
    if (first.find(mark) == std::string::npos) {
        failure = "codex's title shows no \"" + mark + "\" with a prompt on its screen: \"" + first + "\"";
        return false;
    }
    std::string last = first;
    const bool turned = TmuxHerdr::waitUntil(
        [&] {
            try {
                last = m_herdr.terminalTitle(m_pane.paneID);
            } catch (const std::exception &) {
                return false;
            }
            return last != first;
        },
        limit);
    if (!turned)
        failure = "codex's title kept \"" + first + "\" for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " s, so it may still throw keys away";
    return turned;
}

void RealAgent::keepScreens(const std::filesystem::path &folder, const std::string &name) const
{
    std::filesystem::create_directories(folder);
    writeFile(folder / (name + ".txt"), screen());
    writeFile(folder / (name + ".ansi.txt"), screenWithEscapes());
}

std::string RealAgent::ownLogTail(std::size_t count) const
{
    if (m_options.kind != Kind::opencode)
        return {};
    std::error_code error;
    std::filesystem::path newest;
    for (const auto &entry : std::filesystem::directory_iterator(m_home / ".local/share/opencode/log", error))
        if (entry.path().extension() == ".log" && (newest.empty() || entry.path() > newest))
            newest = entry.path();
    if (newest.empty())
        return {};
    std::vector<std::string> lines;
    std::istringstream content(fileContent(newest));
    for (std::string line; std::getline(content, line);) {
        lines.push_back(std::move(line));
        if (lines.size() > count)
            lines.erase(lines.begin());
    }
    std::string tail;
    for (const std::string &line : lines)
        tail += "  " + line.substr(0, 300) + "\n";
    return tail;
}

} // namespace velquin::test
