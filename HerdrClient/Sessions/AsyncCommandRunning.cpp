/*
 * Moves a blocking command run onto a thread pool and brings its result back to the awaiting
 * coroutine. The pool function stores either the output or the caught exception in one outcome,
 * and the coroutine unpacks it after resuming.
 */
#include "HerdrClient/Sessions/AsyncCommandRunning.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <optional>
#include <utility>

namespace velquin {

namespace {

// What crosses back from the pool: the output, or the error to rethrow on the awaiting thread.
struct CommandOutcome {
    // Exactly one of the two is set once runBlocking returns.
    std::optional<CommandOutput> output;
    std::exception_ptr error;
};

CommandOutcome runBlocking(std::shared_ptr<CommandRunning> runner, std::string executable,
                           std::vector<std::string> arguments, std::chrono::milliseconds timeLimit)
{
    CommandOutcome outcome;
    try {
        outcome.output = runner->run(executable, arguments, timeLimit);
    } catch (...) {
        // Carried by hand so the original exception type survives; QtConcurrent would replace one
        // not derived from QException with QUnhandledException.
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace

Task<CommandOutput> runCommandAsync(QThreadPool *pool, std::shared_ptr<CommandRunning> runner, std::string executable,
                                    std::vector<std::string> arguments, std::chrono::milliseconds timeLimit)
{
    QFuture<CommandOutcome> pending = QtConcurrent::run(pool, &runBlocking, std::move(runner), std::move(executable),
                                                        std::move(arguments), timeLimit);
    CommandOutcome outcome = co_await pending;
    // Must precede the dereference below, because output is empty when an error was caught.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.output);
}

} // namespace velquin
