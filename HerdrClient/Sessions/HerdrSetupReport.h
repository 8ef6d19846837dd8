#pragma once

#include "HerdrClient/Sessions/HerdrPingInfo.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the setup probe found out about herdr on this machine.
struct HerdrSetupReport {
    enum class Outcome {
        ready,          // a supported server answered; at most one session runs
        notInstalled,   // nothing answered and no command-line tool was found
        notRunning,     // nothing answered, but the command-line tool was found
        tooOld,         // a server answered without a protocol number or with one below 16
        chooseSessions, // a supported server answered; two or more sessions run
    };

    std::optional<std::string> cliPath;
    std::string defaultSocketPath;
    // The running sessions in probe order; or only the default session's fallback description
    // when only the default socket answered; or empty.
    std::vector<SessionDescriptor> sessions;
    std::optional<HerdrPingInfo> ping; // the first answer received
    Outcome outcome = Outcome::notInstalled;

    // The decision rule every report follows.
    static Outcome outcomeFor(const std::optional<std::string> &cliPath, std::size_t runningSessions,
                              const std::optional<HerdrPingInfo> &ping);

    friend bool operator==(const HerdrSetupReport &, const HerdrSetupReport &) = default;
};

} // namespace velquin
