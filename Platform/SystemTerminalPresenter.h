#pragma once

#include "HerdrClient/Actions/TerminalActivator.h"

#include <memory>
#include <string>

namespace velquin {

// The terminal presenter of this desktop: X11 windows and detached launches. An empty
// `displayName` means $DISPLAY; without a display no window runs (automatic: no supported terminal
// running; preferred: the app is started).
std::shared_ptr<TerminalPresenting> makeSystemTerminalPresenter(TerminalActivator::Selection selection,
                                                                std::string displayName = {});

} // namespace velquin
