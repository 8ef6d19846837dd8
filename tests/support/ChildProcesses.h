#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velquin::test {

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool processHasEnded(pid_t pid);

// A process and its arguments, as /proc/<pid>/cmdline lists them.
struct ProcessCommandLine {
    pid_t pid;
    std::vector<std::string> arguments;
};

// Every process that has not ended, with its arguments; processes that end during the scan are left out.
std::vector<ProcessCommandLine> runningProcesses();

// Every process that has not ended and whose environment holds `entry` ("NAME=value") exactly: what
// a program started with that entry, and everything it started in turn, left running.
std::vector<pid_t> processesWithEnvironmentEntry(const std::string &entry);

// The processes that have not ended and descend from `pid` (its children, theirs, and so on).
std::vector<pid_t> descendantsOf(pid_t pid);

// Asks a child of ours to end with SIGTERM and reaps it; SIGKILL when it is still there after `limit`.
void stopChildProcess(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace velquin::test
