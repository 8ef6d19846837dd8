#pragma once

#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Sessions/SessionDirectory.h"
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"
#include "VelquinApp/Runtime/ResolvedSession.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// The listings of a discovery round and the rules that turn them into wanted sessions. The two
// listings block while herdr or ssh runs, so they run on a pool and return their failure as text.
namespace SessionDiscovery {

// A listing's sessions, or the sentence saying why there are none.
template <typename Session>
struct Listing {
    std::optional<std::vector<Session>> sessions;
    std::string failure;
};

using LocalListing = Listing<ResolvedSession>;
using RemoteListing = Listing<SessionDescriptor>;

// The configured hosts by target, each group keeping its configurations in the given order.
using HostGroups = std::map<std::string, std::vector<RemoteHostConfiguration>>;

// The running local sessions, each reached at its own socket.
LocalListing discoverLocal(SessionDirectory directory);
// The running sessions of `target` that its configurations ask for: all of them when one
// configuration names no session, else those named exactly.
RemoteListing discoverRemote(std::string target, std::vector<RemoteHostConfiguration> configurations,
                             SessionDirectory directory);

HostGroups groupedByTarget(const std::vector<RemoteHostConfiguration> &hosts);
// Whether the configured hosts still ask for this remote session.
bool isWanted(const HostGroups &groups, const SessionDescriptor &descriptor);

// The user-facing sentence of a listing's failure.
std::string describe(const std::exception_ptr &error);
// Sorted, one per line; none when there are none.
std::optional<std::string> joinedMessages(std::vector<std::string> messages);

} // namespace SessionDiscovery

} // namespace velquin
