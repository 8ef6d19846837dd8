#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <cstddef>
#include <string>

namespace velquin {

// Starts a task nobody awaits. Dropping a task never cancels it; this is the one place where
// the exception of such a task is caught, so none is lost without a log line.
void detach(Task<> task, std::string what);

// Detached tasks that have not ended yet; shut-down lets stopped ones finish before the process ends.
std::size_t unfinishedDetachedTasks();

} // namespace velquin
