#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::test {

// A real child process on a pseudo-terminal of its own, the way a terminal pane runs a program:
// the terminal is its controlling terminal and its standard output and error (and, unless asked
// otherwise, its standard input). The test types on the master side and reads what the child
// draws there. Every wait has a limit; the destructor kills a child that is still running.
class PseudoTerminalProcess {
public:
    struct Options {
        // Standard input from /dev/null instead of the terminal: input that is at its end at once.
        bool inputFromNull = false;
    };

    // Starts `program` with `arguments` (without the program name) and exactly `environment`
    // ("NAME=value" entries). Throws std::runtime_error when the terminal or the child cannot be made.
    PseudoTerminalProcess(const std::string &program, const std::vector<std::string> &arguments,
                          const std::vector<std::string> &environment, Options options);
    PseudoTerminalProcess(const std::string &program, const std::vector<std::string> &arguments,
                          const std::vector<std::string> &environment)
        : PseudoTerminalProcess(program, arguments, environment, Options{})
    {
    }
    ~PseudoTerminalProcess();
    PseudoTerminalProcess(const PseudoTerminalProcess &) = delete;
    PseudoTerminalProcess &operator=(const PseudoTerminalProcess &) = delete;

    pid_t pid() const { return m_pid; }

    // Types `bytes` into the terminal.
    void type(std::string_view bytes);

    // Reads what the child writes until `text` has appeared in the transcript at or after byte
    // `from`; false when `limit` passes or the child ends first.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds limit, std::size_t from = 0);

    // Waits for the child to end, reading its output meanwhile. The status is the exit status, or
    // 128 + the signal number for a child ended by a signal; nothing when `limit` passed first.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

    // Everything the child wrote to the terminal so far.
    const std::string &transcript() const { return m_transcript; }

    // The terminal's current settings, as the child left them.
    termios terminalAttributes() const;

private:
    // Reads what is there, waiting at most `wait` for output or the child's end.
    void readAvailable(std::chrono::milliseconds wait);
    // Collects the child's status once it has ended; true when it has.
    bool reap(bool block);

    int m_master = -1;
    int m_slave = -1; // kept open so the terminal outlives the child and can be examined
    int m_pidFD = -1;
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_transcript;
};

} // namespace velquin::test
