#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Support/Async/Task.h"

#include <functional>

namespace velquin {

class SessionRuntime;
class VadozViewModel;

// A command on the selected agent's pane, run on its runtime once the gates let it through. It is
// called only then, so it must not start any work before it is called.
using ManualOperation = std::function<Task<>(SessionRuntime &runtime)>;

// Gates the command as a submission, stores or clears the agent's refusal notice, and runs it;
// nothing runs unless the selected agent still shows the ask drawn.
void runManualAction(VadozViewModel &model, DrawnPrompt drawn, ManualOperation operation);

} // namespace velquin
