/*
 * Lists the names of running local herdr sessions other than the default one, sorted. The overload
 * without arguments builds a directory from the herdr and ssh executables located through the
 * process environment, then hands it to the other.
 */
#include "VelquinApp/SettingsWindow/LocalSessionDiscovery.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SessionDirectory.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace velquin {

std::optional<std::vector<std::string>> discoverLocalSessionNames(const SessionDirectory &directory)
{
    std::vector<SessionDescriptor> sessions;
    try {
        sessions = directory.localSessions();
    } catch (const std::exception &) {
        // A failed lookup is kept apart from an empty list, which means that the lookup worked and
        // no such session is running.
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const SessionDescriptor &session : sessions) {
        if (session.isRunning && !session.isDefault)
            names.push_back(session.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> discoverLocalSessionNames()
{
    const ExecutableLocator::Environment environment = SocketPath::processEnvironment();
    return discoverLocalSessionNames(SessionDirectory(std::make_shared<ProcessCommandRunner>(),
                                                      ExecutableLocator::locate("herdr", environment),
                                                      ExecutableLocator::locate("ssh", environment)));
}

} // namespace velquin
