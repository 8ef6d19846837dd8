#pragma once

#include "HerdrClient/Sessions/CommandOutput.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// herdr's own account of a client and one session's server. Each field is absent when herdr's
// output does not carry it with the expected type.
struct HerdrStatusReport {
    std::optional<std::string> clientVersion;
    std::optional<std::int64_t> clientProtocol;
    std::optional<std::string> serverVersion;
    std::optional<std::int64_t> serverProtocol;
    std::optional<bool> serverRunning;
    std::optional<bool> compatible;
    std::optional<bool> restartNeeded;

    // "client 0.8.0 · server 0.7.4", "client 0.8.0", "server 0.7.4" or "version unavailable".
    std::string versionSummary() const;
    // "protocol 16", "protocol 16 / 15", "client protocol 16", "server protocol 15" or
    // "protocol unavailable".
    std::string protocolSummary() const;

    // From the standard output of "status --json". Throws JSONError when it is not JSON; JSON of
    // another shape just leaves fields absent.
    static HerdrStatusReport decode(const CommandOutput &output);

    friend bool operator==(const HerdrStatusReport &, const HerdrStatusReport &) = default;
};

} // namespace velquin
