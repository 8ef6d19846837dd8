#pragma once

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

    friend bool operator==(const RemoteHostConfiguration &, const RemoteHostConfiguration &) = default;
};

} // namespace velquin
