#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace velquin {

// Where pi keeps its agent folder, and what Velquin finds there. Every reader and writer of pi's
// folders (the extension installer, the ask reader, the self-test prompt and every text that shows
// one of these paths) asks here, so the extension never publishes where Velquin does not look.
namespace PiAgentFolders {

using Environment = std::map<std::string, std::string, std::less<>>;

// The folder under which pi's and herdr's paths are found: VELQUIN_PI_HOME when set and not empty,
// else `homeFolder`.
std::filesystem::path appHome(const Environment &environment, const std::filesystem::path &homeFolder);

// pi's agent folder: PI_CODING_AGENT_DIR (pi's own variable) when set and not empty, else
// ".pi/agent" under appHome().
std::filesystem::path agentDirectory(const Environment &environment, const std::filesystem::path &homeFolder);

// The folder of explicit asks: "velquin/asks" in the agent folder.
std::filesystem::path asksDirectory(const Environment &environment, const std::filesystem::path &homeFolder);

// The same for this process's environment and the current user's home folder.
std::filesystem::path appHomeForProcess();
std::filesystem::path agentDirectoryForProcess();
std::filesystem::path asksDirectoryForProcess();

} // namespace PiAgentFolders

} // namespace velquin
