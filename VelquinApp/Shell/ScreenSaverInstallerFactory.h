#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Shell/ResourceBundle.h"

#include <memory>

namespace velquin {

class ScreenSaverActivating;
class ScreenSaverInstaller;

// A new installer over the real files and programs: the program built or installed beside this
// executable, installed under the user's home (HOME, else the user database's), listed in its
// ~/.xscreensaver (made from xscreensaver's defaults in the system's app-defaults folders when the
// user has none); xscreensaver looked for on the environment's PATH; the settings program opened
// through `activator`, which outlives the installer.
// `programs` says where the program is looked for: the executable's folder (and its installed
// share/velquin), then a development build's output folder.
std::unique_ptr<ScreenSaverInstaller>
makeScreenSaverInstaller(const SocketPath::Environment &environment, std::shared_ptr<ScreenSaverActivating> activator,
                         const ResourceBundle::Locations &programs = ResourceBundle::Locations::current());

} // namespace velquin
