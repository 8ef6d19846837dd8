#pragma once

#include <sys/types.h>

#include <chrono>

namespace velquin::test {

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool processHasEnded(pid_t pid);

// Asks a child of ours to end with SIGTERM and reaps it; SIGKILL when it is still there after `limit`.
void stopChildProcess(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace velquin::test
