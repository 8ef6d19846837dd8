#pragma once

#include "HerdrClient/Actions/TerminalActivator.h"

#include <memory>
#include <string>

namespace velquin {

class Sleeper;

// The terminal presenter of this desktop: X11 windows and detached launches, both on
// `displayName`, the display the app itself is on (the name its xcb connection was opened with;
// empty means $DISPLAY). A started terminal is given that display explicitly. Without a display no
// window runs (automatic: no supported terminal running; preferred: started, but never presented).
// A null `sleeper` means real time.
std::shared_ptr<TerminalPresenting> makeSystemTerminalPresenter(TerminalActivator::Selection selection,
                                                                std::string displayName = {},
                                                                std::shared_ptr<Sleeper> sleeper = nullptr);

} // namespace velquin
