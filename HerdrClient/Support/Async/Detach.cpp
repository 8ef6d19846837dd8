/*
 * Awaits a task inside a wrapper coroutine that logs whatever it throws and keeps it counted until
 * it ends.
 */
#include "HerdrClient/Support/Async/Detach.h"

#include <QtGlobal>

#include <atomic>
#include <exception>
#include <utility>

namespace velquin {
namespace {

// Read only at shut-down, to let stopped tasks finish before the process ends.
std::atomic<std::size_t> unfinished{0};

struct UnfinishedMark {
    UnfinishedMark() { ++unfinished; }
    ~UnfinishedMark() { --unfinished; }
    UnfinishedMark(const UnfinishedMark &) = delete;
    UnfinishedMark &operator=(const UnfinishedMark &) = delete;
};

Task<> runDetached(Task<> task, std::string what)
{
    // Lives in the coroutine frame, so the count stays raised across suspensions and drops however
    // the task ends.
    const UnfinishedMark mark;
    try {
        co_await task;
    } catch (const std::exception &error) {
        qWarning("%s failed: %s", what.c_str(), error.what());
    } catch (...) {
        qWarning("%s failed: unknown exception", what.c_str());
    }
}

} // namespace

// `what` goes by value because the wrapper can outlive this call.
void detach(Task<> task, std::string what) { (void)runDetached(std::move(task), std::move(what)); }

std::size_t unfinishedDetachedTasks() { return unfinished.load(); }

} // namespace velquin
