#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <optional>
#include <string>

namespace velquin {

// One SSH host to watch, as the user configured it.
struct RemoteHostConfiguration {
    // Handed to ssh as typed: a host name, an alias of the user's ssh configuration, or user@host.
    std::string target;
    // The herdr session to watch there; absent means every running session of the host.
    std::optional<std::string> sessionName;

    // The target, or "<target>/<sessionName>".
    std::string id() const { return sessionName ? target + "/" + *sessionName : target; }

    // {"target":…} plus "sessionName" only when there is one.
    JSONValue encode() const;
    // "target" must be a string; "sessionName" missing or null reads as absent, any other
    // non-string fails; other members are ignored. Throws JSONError.
    static RemoteHostConfiguration decode(const JSONValue &value);

    friend bool operator==(const RemoteHostConfiguration &, const RemoteHostConfiguration &) = default;
};

} // namespace velquin
