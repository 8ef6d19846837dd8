#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"

#include <chrono>

namespace velquin {

// Runs a real child process: posix_spawn, never a shell. The child gets its own process group,
// standard input from /dev/null, the parent's environment and working folder, and no descriptor
// of ours but its two output pipes. One poll loop drains both pipes, so neither can fill up and
// stall the child. Past the time limit the whole group gets SIGTERM, then SIGKILL after
// `terminationGrace`, and the call throws CommandFailure::timedOut.
//
// Holds no state: calls from any thread may overlap freely.
class ProcessCommandRunner final : public CommandRunning {
public:
    static constexpr std::chrono::milliseconds defaultTerminationGrace{std::chrono::seconds(2)};

    ProcessCommandRunner() = default;
    explicit ProcessCommandRunner(std::chrono::milliseconds terminationGrace) : m_terminationGrace(terminationGrace) {}

    CommandOutput run(const std::string &executable, const std::vector<std::string> &arguments,
                      std::chrono::milliseconds timeLimit) override;

private:
    std::chrono::milliseconds m_terminationGrace = defaultTerminationGrace;
};

} // namespace velquin
