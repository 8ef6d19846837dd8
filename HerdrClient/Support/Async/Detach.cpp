#include "HerdrClient/Support/Async/Detach.h"

#include <QtGlobal>

#include <exception>
#include <utility>

namespace velquin {
namespace {

Task<> runDetached(Task<> task, std::string what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qWarning("%s failed: %s", what.c_str(), error.what());
    } catch (...) {
        qWarning("%s failed: unknown exception", what.c_str());
    }
}

} // namespace

void detach(Task<> task, std::string what) { (void)runDetached(std::move(task), std::move(what)); }

} // namespace velquin
