#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {

// A program a test starts as a person would, with an environment of the test's making and its
// standard output and error going to files the test keeps. Killed and reaped when the object goes,
// if it is still running.
class LaunchedProgram {
public:
    // How it ended.
    struct Ending {
        bool exited = false; // false: ended by a signal
        int status = 0;      // the exit status, or the signal
    };

    // This process's environment with `changes` laid over it: a value replaces or adds the variable,
    // nothing removes it.
    static std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>> &changes);

    // Standard input is /dev/null; the output files are created (0600) or truncated. Throws
    // std::runtime_error when the program cannot be started.
    LaunchedProgram(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                    const std::string &outputPath, const std::string &errorPath);
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram &) = delete;
    LaunchedProgram &operator=(const LaunchedProgram &) = delete;

    pid_t pid() const { return m_pid; }
    // Sends `signal` unless it has already been reaped.
    void signal(int signal);
    // Waits up to `limit` for it to end; nothing when it is still running then.
    std::optional<Ending> waitForEnd(std::chrono::milliseconds limit);
    // How it ended, once waitForEnd has seen it end.
    const std::optional<Ending> &ending() const { return m_ending; }

private:
    pid_t m_pid = -1;
    std::optional<Ending> m_ending;
};

} // namespace velquin::test
