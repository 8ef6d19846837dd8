/*
 * Lists the herdr sessions to watch, here and on SSH hosts, and reduces them to the ones that run
 * and are wanted. Both discover functions catch whatever is thrown and return it as a message.
 * Their list is then absent, while an empty list means the lookup worked and found nothing.
 */
#include "VelquinApp/Runtime/SessionDiscovery.h"

#include "HerdrClient/Support/VelquinError.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace velquin::SessionDiscovery {

namespace {

// One entry without a session name is enough: "box" beside "box/work" selects every running
// session of box.
bool wantsEverySession(const std::vector<RemoteHostConfiguration> &configurations)
{
    return std::any_of(configurations.begin(), configurations.end(),
                       [](const RemoteHostConfiguration &configuration) { return !configuration.sessionName; });
}

bool names(const std::vector<RemoteHostConfiguration> &configurations, const std::string &sessionName)
{
    return std::any_of(configurations.begin(), configurations.end(), [&](const RemoteHostConfiguration &configuration) {
        return configuration.sessionName && *configuration.sessionName == sessionName;
    });
}

} // namespace

LocalListing discoverLocal(SessionDirectory directory)
{
    try {
        std::vector<ResolvedSession> running;
        for (SessionDescriptor &descriptor : directory.localSessions()) {
            if (!descriptor.isRunning)
                continue;
            // Made before the descriptor is moved away on the next line, since it reads the socket
            // path from it.
            HerdrEndpoint endpoint = HerdrEndpoint::unixSocket(descriptor.serverSocketPath);
            running.push_back(ResolvedSession{std::move(descriptor), std::move(endpoint)});
        }
        // herdr's own tools reach the session the environment names even when the listing does
        // not show it; so does the setup's check, so the app watches the same one.
        if (running.empty() && directory.fallbackSocketPath()) {
            const std::string &path = *directory.fallbackSocketPath();
            running.push_back(ResolvedSession{
                SessionDescriptor{SessionDescriptor::Kind::local(std::string(SessionDescriptor::defaultSessionName)),
                                  path, true, true},
                HerdrEndpoint::unixSocket(path)});
        }
        return LocalListing{std::move(running), {}};
    } catch (...) {
        return LocalListing{std::nullopt, describe(std::current_exception())};
    }
}

// The configurations are expected to belong to `target`; they are not checked against it here.
RemoteListing discoverRemote(std::string target, std::vector<RemoteHostConfiguration> configurations,
                             SessionDirectory directory)
{
    try {
        const bool everySession = wantsEverySession(configurations);
        std::vector<SessionDescriptor> wanted;
        for (SessionDescriptor &descriptor : directory.remoteSessions(target)) {
            if (descriptor.isRunning && (everySession || names(configurations, descriptor.name())))
                wanted.push_back(std::move(descriptor));
        }
        return RemoteListing{std::move(wanted), {}};
    } catch (...) {
        return RemoteListing{std::nullopt, describe(std::current_exception())};
    }
}

HostGroups groupedByTarget(const std::vector<RemoteHostConfiguration> &hosts)
{
    HostGroups groups;
    for (const RemoteHostConfiguration &host : hosts)
        groups[host.target].push_back(host);
    return groups;
}

// Applies the same choice as discoverRemote but ignores whether the session runs. A descriptor
// without an SSH target is not wanted, nor is one whose host has no group.
bool isWanted(const HostGroups &groups, const SessionDescriptor &descriptor)
{
    const std::optional<std::string> target = descriptor.sshTarget();
    if (!target)
        return false;
    const auto group = groups.find(*target);
    if (group == groups.end())
        return false;
    return wantsEverySession(group->second) || names(group->second, descriptor.name());
}

// Needs a non-null pointer, as rethrowing a null one is undefined. Anything not derived from
// std::exception becomes "Unknown error".
std::string describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return userMessage(failure);
    } catch (...) {
        return "Unknown error";
    }
}

// Sorting makes the text independent of the order in which the failures came in: "b", "a" gives
// "a" and "b" on two lines. Duplicates are kept, and no messages give no text instead of an empty
// one.
std::optional<std::string> joinedMessages(std::vector<std::string> messages)
{
    if (messages.empty())
        return std::nullopt;
    std::sort(messages.begin(), messages.end());
    std::string joined;
    for (const std::string &message : messages) {
        if (!joined.empty())
            joined += '\n';
        joined += message;
    }
    return joined;
}

} // namespace velquin::SessionDiscovery
