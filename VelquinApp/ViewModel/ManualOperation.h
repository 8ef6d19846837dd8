#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <functional>

namespace velquin {

class SessionRuntime;

// A command on the selected agent's pane, run on its runtime once the gates let it through. It is
// called only then, so it must not start any work before it is called.
using ManualOperation = std::function<Task<>(SessionRuntime &runtime)>;

} // namespace velquin
