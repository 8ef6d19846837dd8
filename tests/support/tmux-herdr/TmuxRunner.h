#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velquin::tmuxherdr {

// What one tmux command printed, and how it ended.
struct TmuxOutput {
    int status = -1; // the exit status; -1 when it did not end normally or could not start
    std::string out;
    std::string err;

    bool ok() const { return status == 0; }
};

// Runs tmux commands against one private server (`tmux -L <name> -f /dev/null`), so whatever the
// user runs in tmux is never touched. Each call is one child process with an argument vector,
// standard input from /dev/null and a time limit; calls may run in parallel from any thread.
class TmuxRunner {
public:
    TmuxRunner(std::string tmuxPath, std::string serverName);

    // `clientPATH`, when given, is the PATH of the tmux client that runs the command: tmux starts a
    // new pane with the PATH of the client that asks for it, over any PATH given with -e.
    TmuxOutput run(const std::vector<std::string> &arguments, std::chrono::milliseconds limit = std::chrono::seconds(5),
                   const std::optional<std::string> &clientPATH = std::nullopt) const;

    const std::string &serverName() const { return m_serverName; }

private:
    std::string m_tmuxPath;
    std::string m_serverName;
};

} // namespace velquin::tmuxherdr
