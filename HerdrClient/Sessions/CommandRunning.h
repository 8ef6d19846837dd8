#pragma once

#include "HerdrClient/Sessions/CommandOutput.h"

#include <chrono>
#include <string>
#include <vector>

namespace velquin {

// Runs one outside program to completion. Injected wherever a child process is started, so tests
// can stand in for it. Implementations are called from pool threads, several calls at once.
class CommandRunning {
public:
    // The limits callers give their children.
    static constexpr std::chrono::milliseconds herdrTimeLimit{std::chrono::seconds(20)};
    static constexpr std::chrono::milliseconds sshTimeLimit{std::chrono::seconds(40)};

    virtual ~CommandRunning() = default;

    // Starts `executable` (a path, never looked up on PATH) with `arguments` (without the program
    // name), unchanged and in order, and blocks until it has ended and its output streams are
    // read (briefly past its exit, when something it started still holds them). A non-zero
    // status comes back in the output; each caller decides what it means. Throws CommandFailure
    // when the child cannot start, runs past `timeLimit`, or prints more than the runner keeps.
    virtual CommandOutput run(const std::string &executable, const std::vector<std::string> &arguments,
                              std::chrono::milliseconds timeLimit) = 0;
};

} // namespace velquin
