#pragma once

#include <filesystem>

namespace velquin {

// The running processes of one program file, found by what the kernel says each process executes
// (/proc/<pid>/exe), never by name, and only among the current user's own processes.
namespace RunningProgramCopies {

// Sends `signal` to every process of the current user, other than this one, whose executable is
// `program`, including copies still running a build that was replaced since they started. Returns
// how many signals were delivered.
int signal(const std::filesystem::path &program, int signal);

} // namespace RunningProgramCopies

} // namespace velquin
