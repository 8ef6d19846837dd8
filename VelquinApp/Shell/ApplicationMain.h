#pragma once

#include "VelquinApp/Shell/AppLaunchMode.h"
#include "VelquinApp/Shell/UITestHooking.h"

namespace velquin {

// Runs the application launch modes: picks the display, takes the one-instance lock, builds the
// application delegate and runs the event loop until Quit or SIGTERM, SIGINT or SIGHUP. Returns
// the process exit status. `uiTestHooks` is set only by a build with the UI-automation hooks.
int runApplication(int argc, char **argv, const AppLaunchMode &launchMode, UITestHooksFactory uiTestHooks = {});

} // namespace velquin
