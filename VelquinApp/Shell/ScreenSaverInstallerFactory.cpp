/*
 * Assembles the installer's services from the environment, the program locations and the build
 * constants. Paths and the version are worked out once, when the factory runs, while looking for
 * the host, signalling it and opening its settings are closures that run when called. Those
 * closures therefore own what they capture and hold no reference to the factory's parameters.
 */
#include "VelquinApp/Shell/ScreenSaverInstallerFactory.h"

#include "Platform/Desktop/DesktopScreenSaverActivator.h"
#include "Platform/Desktop/RunningProgramCopies.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "VelquinApp/UpdateFeed/AppVersion.h"
#include "VelquinBuildInfo.h"

#include <csignal>

namespace velquin {

namespace {

std::string lookup(const SocketPath::Environment &environment, std::string_view key)
{
    const auto found = environment.find(std::string(key));
    return found == environment.end() ? std::string() : found->second;
}

// The application's version, with the commit in development builds so that a rebuild shows as an
// update of the installed copy.
std::optional<std::string> buildVersion()
{
    const std::optional<AppVersion> version = AppVersion::current();
    if (!version)
        return std::nullopt;
    // A version "1.2" with revision "abc" gives "1.2+abc"; an empty revision leaves "1.2".
    std::string text = version->rawValue();
    if (*VelquinBuildInfo::revision != '\0')
        text += std::string("+") + VelquinBuildInfo::revision;
    return text;
}

} // namespace

std::unique_ptr<ScreenSaverInstaller> makeScreenSaverInstaller(const SocketPath::Environment &environment,
                                                               std::shared_ptr<ScreenSaverActivating> activator,
                                                               const ResourceBundle::Locations &programs)
{
    const std::string home = ScreenSaveSnapshotLocation::homeDirectory(environment).string();

    ScreenSaverInstaller::Services services;
    services.source = ScreenSaverInstaller::locateSource(programs.executableFolder, programs.developmentBuildFolder);
    services.sourceVersion = buildVersion();
    services.installed = ScreenSaverInstaller::defaultInstalledPath(home);
    services.preferences = std::filesystem::path(home) / ".xscreensaver";
    services.defaults = ScreenSaverInstaller::systemDefaults();
    // Copied into the closure below by value, since the environment is only a reference and may be
    // gone when the closure runs. An unset PATH becomes an empty string.
    const std::string searchPath = lookup(environment, "PATH");
    services.hostInstalled = [searchPath] {
        return DesktopScreenSaverActivator::findProgram("xscreensaver", searchPath).has_value();
    };
    services.reloadHosts = [](const std::filesystem::path &program) {
        return RunningProgramCopies::signal(program, SIGTERM);
    };
    // The captured shared pointer keeps the activator alive as long as the closure; a null
    // activator makes the call return false.
    services.openSettings = [activator] { return activator && activator->openSettings(); };
    return std::make_unique<ScreenSaverInstaller>(std::move(services));
}

} // namespace velquin
