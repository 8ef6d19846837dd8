#pragma once

#include <QCoro/QCoroTask>

namespace velquin {

// Every asynchronous function of the project returns a Task; co_await is its only suspension point.
template <typename T = void>
using Task = QCoro::Task<T>;

} // namespace velquin
