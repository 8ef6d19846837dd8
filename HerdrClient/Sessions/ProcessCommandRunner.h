#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"

#include <chrono>
#include <cstddef>

namespace velquin {

// Runs a real child process: posix_spawn, never a shell. The child gets its own process group,
// standard input from /dev/null, the parent's environment and working folder, and no descriptor
// of ours but its two output pipes. One poll loop drains both pipes, so neither can fill up and
// stall the child. Past the time limit the whole group gets SIGTERM, then SIGKILL after
// `terminationGrace`, and the call throws CommandFailure::timedOut; a stream carrying more than
// maximumOutputBytes ends the group the same way and throws CommandFailure::outputTooLarge.
// Once the child has exited, its streams are read for at most `outputGrace` more (something it
// left running may hold them open for good); then the call returns what came and the status, and
// leaves whatever still runs alone.
//
// Holds no state: calls from any thread may overlap freely.
class ProcessCommandRunner final : public CommandRunning {
public:
    static constexpr std::chrono::milliseconds defaultTerminationGrace{std::chrono::seconds(2)};
    static constexpr std::chrono::milliseconds defaultOutputGrace{500};
    // Per stream; nothing our callers run has a reason to print this much.
    static constexpr std::size_t maximumOutputBytes = 16 * 1024 * 1024;

    ProcessCommandRunner() = default;
    explicit ProcessCommandRunner(std::chrono::milliseconds terminationGrace,
                                  std::chrono::milliseconds outputGrace = defaultOutputGrace)
        : m_terminationGrace(terminationGrace), m_outputGrace(outputGrace)
    {
    }

    CommandOutput run(const std::string &executable, const std::vector<std::string> &arguments,
                      std::chrono::milliseconds timeLimit) override;

private:
    std::chrono::milliseconds m_terminationGrace = defaultTerminationGrace;
    std::chrono::milliseconds m_outputGrace = defaultOutputGrace;
};

} // namespace velquin
