/*
 * Resolves pi's folders in layers: the asks folder builds on the agent folder, which falls back to
 * the app home, so an override at one level moves what lies beneath it. The ForProcess variants
 * only feed the same functions this process's environment and home folder.
 */
#include "HerdrClient/State/PiAgentFolders.h"

#include "HerdrClient/Protocol/SocketPath.h"

namespace velquin::PiAgentFolders {

namespace {

// The pointer aims into `environment`, so it lasts only while that map entry does.
const std::string *nonEmpty(const Environment &environment, std::string_view name)
{
    const auto found = environment.find(name);
    return found != environment.end() && !found->second.empty() ? &found->second : nullptr;
}

} // namespace

std::filesystem::path appHome(const Environment &environment, const std::filesystem::path &homeFolder)
{
    const std::string *override = nonEmpty(environment, "VELQUIN_PI_HOME");
    return override ? std::filesystem::path(*override) : homeFolder;
}

std::filesystem::path agentDirectory(const Environment &environment, const std::filesystem::path &homeFolder)
{
    // Wins over VELQUIN_PI_HOME: with "/x" here, asks go to "/x/velquin/asks" whatever the app
    // home is.
    if (const std::string *own = nonEmpty(environment, "PI_CODING_AGENT_DIR"))
        return *own;
    return appHome(environment, homeFolder) / ".pi" / "agent";
}

std::filesystem::path asksDirectory(const Environment &environment, const std::filesystem::path &homeFolder)
{
    return agentDirectory(environment, homeFolder) / "velquin" / "asks";
}

std::filesystem::path appHomeForProcess()
{
    return appHome(SocketPath::processEnvironment(), SocketPath::homeFolder());
}

std::filesystem::path agentDirectoryForProcess()
{
    return agentDirectory(SocketPath::processEnvironment(), SocketPath::homeFolder());
}

std::filesystem::path asksDirectoryForProcess()
{
    return asksDirectory(SocketPath::processEnvironment(), SocketPath::homeFolder());
}

} // namespace velquin::PiAgentFolders
