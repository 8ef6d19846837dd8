#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Support/Async/Task.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QThreadPool;

namespace velquin {

// Runs `runner.run(...)` on `pool` (owned by the caller, which keeps it alive until the task has
// resumed) and resumes the awaiting main-thread coroutine with its output, or rethrows its error
// there. The runner is shared, so it lives as long as the blocking call.
[[nodiscard]] Task<CommandOutput> runCommandAsync(QThreadPool *pool, std::shared_ptr<CommandRunning> runner,
                                                  std::string executable, std::vector<std::string> arguments,
                                                  std::chrono::milliseconds timeLimit);

} // namespace velquin
