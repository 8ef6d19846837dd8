#pragma once

#include "VelquinApp/Shell/AppLaunchMode.h"

namespace velquin {

// Runs the application launch modes: picks the display, takes the one-instance lock, builds the
// application delegate and runs the event loop until Quit or SIGTERM, SIGINT or SIGHUP. Returns
// the process exit status.
int runApplication(int argc, char **argv, const AppLaunchMode &launchMode);

} // namespace velquin
