#include "agents/HeadlessVelquin.h"

#include "support/FileContent.h"

#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace velquin::test {

using namespace std::chrono_literals;

HeadlessVelquin::HeadlessVelquin(const std::filesystem::path &folder, const std::string &herdrSocket,
                                 const std::map<std::string, std::optional<std::string>> &environment,
                                 bool asDefaultSession)
    : m_folder(folder)
{
    const std::filesystem::path &home = m_home.path();
    for (const char *sub : {"config/velquin", "data", "cache", "state", "runtime", "hooks"})
        std::filesystem::create_directories(home / sub);
    for (const char *sub : {"runtime", "hooks"})
        std::filesystem::permissions(home / sub, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    // Set up before, and pointed at the stand-in.
    std::string socket = herdrSocket;
    if (asDefaultSession) {
        std::filesystem::create_directories(home / ".config/herdr");
        std::filesystem::create_symlink(herdrSocket, home / ".config/herdr/herdr.sock");
        socket = (home / ".config/herdr/herdr.sock").string();
    }
    std::ofstream(home / "config/velquin/defaults.json")
        << JSONValue::object({{"setupCompleted", true}, {"socketPathOverride", socket}}).serialized();
    m_dumpPath = home / "hooks/state.json";
    const std::string channel = (home / "hooks/ui.sock").string();
    const std::string root = home.string();
    std::map<std::string, std::optional<std::string>> changes{
        {"QT_QPA_PLATFORM", "offscreen"},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_DATA_HOME", root + "/data"},
        {"XDG_CACHE_HOME", root + "/cache"},
        {"XDG_STATE_HOME", root + "/state"},
        {"XDG_RUNTIME_DIR", root + "/runtime"},
        {"PATH", "/usr/bin:/bin"},
        {"HERDR_SOCKET_PATH", std::nullopt},
        // No desktop services: notifications and Do Not Disturb find nobody.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velquin-agents-bus"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
        {"VELQUIN_PI_UI_HOOKS", "1"},
        {"VELQUIN_PI_UI_HEADLESS", "1"},
        {"VELQUIN_PI_UI_CHANNEL", channel},
        {"VELQUIN_PI_UI_DUMP", m_dumpPath.string()},
    };
    for (const auto &[name, value] : environment)
        changes[name] = value;
    m_app.emplace(std::vector<std::string>{VELQUIN_EXECUTABLE_PATH}, LaunchedProgram::environmentWith(changes),
                  (m_folder / "velquin.stdout.txt").string(), (m_folder / "velquin.stderr.txt").string());
    try {
        m_channel = std::make_unique<UIChannelClient>(channel, 60s);
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("velquin's automation channel did not answer: ") + error.what() +
                                 output());
    }
}

HeadlessVelquin::~HeadlessVelquin()
{
    m_channel.reset();
    if (m_app) {
        m_app->signal(SIGTERM);
        if (!m_app->waitForEnd(10s))
            m_app->signal(SIGKILL);
    }
}

std::string HeadlessVelquin::output() const
{
    return "\nvelquin's standard error:\n" + fileContent((m_folder / "velquin.stderr.txt").string());
}

JSONValue HeadlessVelquin::command(const std::string &action, const std::string &argument)
{
    const std::string reply = m_channel->send(action, argument);
    if (JSONValue::parse(reply) != JSONValue::object({{"ok", true}}))
        throw std::runtime_error("velquin refused the command " + action + ": " + reply);
    m_lastDump = JSONValue::parse(fileContent(m_dumpPath.string()));
    return m_lastDump;
}

JSONValue HeadlessVelquin::freshDump()
{
    // A word that is no command changes nothing and is refused, but still writes a fresh dump.
    const std::string reply = m_channel->send("agents-wait", "");
    if (JSONValue::parse(reply) !=
        JSONValue::object({{"ok", false}, {"error", "There is no command \"agents-wait\"."}}))
        throw std::runtime_error("velquin answered a refresh of its dump with: " + reply);
    m_lastDump = JSONValue::parse(fileContent(m_dumpPath.string()));
    return m_lastDump;
}

bool HeadlessVelquin::dumpReaches(const std::function<bool(const JSONValue &)> &reached,
                                  std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (reached(freshDump()))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

void HeadlessVelquin::keepDump(const std::string &name) const
{
    std::ofstream(m_folder / (name + ".json")) << fileContent(m_dumpPath.string());
}

std::string HeadlessVelquin::text(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member && member->stringValue() ? *member->stringValue() : std::string();
}

std::vector<std::string> HeadlessVelquin::strings(const JSONValue *array)
{
    std::vector<std::string> values;
    if (array && array->arrayValue())
        for (const JSONValue &element : *array->arrayValue())
            values.push_back(element.stringValue() ? *element.stringValue() : element.serialized());
    return values;
}

} // namespace velquin::test
